#include "app/startup.h"
#include "app/commandlinereply.h"
#include "app/common/application.h"
#include "app/common/failuretext.h"
#include "app/common/terminationsignals.h"
#include "app/common/toolkittranslations.h"
#include "app/forms.h"
#include "app/mainwindow/mainwindow.h"
#include "core/themelisting.h"
#include "platform/paths.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace Startup {

int fromCommandLine(int argc, char **argv, const AfterShow &afterShow)
{
    const CommandLineReply reply = CommandLineReply::answer(CommandLine::parse(argc, argv));
    if (reply.exitStatus)
        return *reply.exitStatus;
    // The command line is the program's own: a folder named "-style" given
    // after "--" must not reach the toolkit as one of its options.
    int toolkitArgc = std::min(argc, 1);
    return run(toolkitArgc, argv, afterShow, reply.sourceFolder);
}

int run(int &argc, char **argv, const AfterShow &afterShow, const QByteArray &sourceFolder)
{
    // The themes of the folder the program starts in are read and sorted on a
    // thread of their own from the first moment, while the toolkit starts and
    // the main window is built; the window shows them when it is ready.
    ThemeListing themes = ThemeListing::start(Paths::currentDirectory());
    PelmoraApplication app(argc, argv);
    installToolkitTranslations(app);
    // A kill, a shutdown or the end of the session ends the program as closing the main window does.
    TerminationSignals::quitOnTermination(app);
    std::unique_ptr<Forms> forms;
    try {
        forms = std::make_unique<Forms>(DesktopGeometry::screens(), std::move(themes));
        if (!sourceFolder.isEmpty())
            forms->mainWindow()->openSourceFolder(sourceFolder);
        forms->mainWindow()->show();
        app.giveIconOnceShown(forms->mainWindow());
        if (afterShow)
            afterShow(app);
        app.exec();
    } catch (const std::exception &error) {
        // An error that escapes window creation ends the program.
        showFailure(error);
    }
    forms.reset();
    return 0;
}

} // namespace Startup
