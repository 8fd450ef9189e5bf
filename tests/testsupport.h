#pragma once
#include "app/common/messageboxes.h"
#include "app/desktop/desktopgeometry.h"
#include "tempfolder.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

// Records every message box instead of showing it, answering with the given
// results in turn (Ok, or Cancel for a warning, when the queue is empty).
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    QList<MessageBoxes::Request> requests;
    QList<int> answers;
    QStringList texts() const;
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
