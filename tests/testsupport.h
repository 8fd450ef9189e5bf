#pragma once
#include "app/common/messageboxes.h"
#include "app/imageform/desktopgeometry.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

// Whether what a test needs of this machine (a RAM file system it may mount,
// /dev/full, a program) must be here: under CI (CI=true) and `make test`
// (PELMORA_REQUIRE_A11Y=1), the switch the accessibility walk reads too. There
// a missing one fails the test instead of skipping it.
bool requiredHere();

// Skips the current test for `why`, or fails it where requiredHere().
#define SKIP_UNLESS_REQUIRED(why)                                                                                    \
    do {                                                                                                               \
        if (requiredHere())                                                                                            \
            QFAIL(why);                                                                                                \
        QSKIP(why);                                                                                                    \
    } while (false)

// A temporary folder tree for one test.
class TempTree
{
public:
    TempTree();
    QByteArray path() const; // absolute, no trailing "/"
    QByteArray at(const QByteArray &relative) const;
    // Creates a file (and its folders) with the given bytes; returns its path.
    QByteArray file(const QByteArray &relative, const QByteArray &content = QByteArray("x"));
    QByteArray dir(const QByteArray &relative);
    static QByteArray read(const QByteArray &path);

private:
    QTemporaryDir m_dir;
};

// Records every message box instead of showing it, answering with the given
// results in turn (IdOk, or IdCancel for a warning, when the queue is empty).
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    QList<MessageBoxes::Request> requests;
    QList<int> answers;
    QStringList texts() const;
};

// Makes the process's current directory the given folder while it lives.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const QByteArray &path);
    ~CurrentDirectory();

private:
    QByteArray m_previous;
};

class MainWindow;
class FolderNameDialog;
class AboutBox;
class PreviewWindow;

// A desktop of a chosen size for the preview window, read at each showing;
// the frame around the window is the window manager's unless `frame` tells it.
class TestDesktop : public DesktopGeometry
{
public:
    explicit TestDesktop(QSize size = QSize(4000, 3000)) : desktop(size) { }
    QSize size() const override { return desktop; }
    std::optional<QMargins> frameExtents(QWidget *window, bool shown) const override
    {
        return frame ? frame(shown) : DesktopGeometry::screens()->frameExtents(window, shown);
    }

    QSize desktop;
    std::function<std::optional<QMargins>(bool shown)> frame;
};

// The program's four windows for a window test, created by createWindows()
// and reached under their own names. The program makes the folder-name
// dialog, the about box and the preview on first use; createWindows() asks
// for all three at once, so that a test can reach them before a command
// opens them.
extern MainWindow *mainWindow;
extern FolderNameDialog *folderNameDialog;
extern AboutBox *aboutBox;
extern PreviewWindow *previewWindow;
// `desktop`: what the preview fits itself to; the session's screens when null.
void createWindows(std::shared_ptr<const DesktopGeometry> desktop = nullptr);
void destroyWindows();
