/*
 * Connects the tests to the program's windows and message boxes. MessageRecorder installs an
 * interceptor for its lifetime and takes it away when destroyed; createWindows() builds the
 * program's Forms once and copies the four window pointers into globals that destroyWindows()
 * clears again.
 */
#include "testsupport.h"

#include "app/forms.h"

MessageRecorder::MessageRecorder()
{
    MessageBoxes::setInterceptor([this](const MessageBoxes::Request &request) {
        requests.append(request);
        // Queued answers are used in order; once they run out a warning gets Cancel and every
        // other kind Ok.
        if (!answers.isEmpty())
            return answers.takeFirst();
        return request.kind == MessageBoxes::Kind::Warning ? int(DialogResult::Cancel)
                                                           : int(DialogResult::Ok);
    });
}

MessageRecorder::~MessageRecorder()
{
    MessageBoxes::setInterceptor({});
}

QStringList MessageRecorder::texts() const
{
    QStringList list;
    for (const auto &r : requests)
        list << r.text;
    return list;
}

MainWindow *mainWindow = nullptr;
FolderNameDialog *folderNameDialog = nullptr;
AboutBox *aboutBox = nullptr;
PreviewWindow *previewWindow = nullptr;

namespace {
std::unique_ptr<Forms> &windows()
{
    // The Forms live in this one slot, so a second createWindows() replaces the first set.
    static std::unique_ptr<Forms> instance;
    return instance;
}
} // namespace

void createWindows(std::shared_ptr<const DesktopGeometry> desktop)
{
    // A null desktop falls back to the session's screens.
    windows() = std::make_unique<Forms>(desktop ? std::move(desktop) : DesktopGeometry::screens());
    mainWindow = windows()->mainWindow();
    folderNameDialog = windows()->folderNameDialog();
    aboutBox = windows()->aboutBox();
    previewWindow = windows()->previewWindow();
}

void destroyWindows()
{
    windows().reset();
    mainWindow = nullptr;
    folderNameDialog = nullptr;
    aboutBox = nullptr;
    previewWindow = nullptr;
}
