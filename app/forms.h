#pragma once
#include "app/desktop/desktopgeometry.h"
#include "app/common/secondarywindows.h"
#include "core/themelisting.h"

#include <memory>

class MainWindow;
class FolderNameDialog;
class AboutBox;
class PreviewWindow;

// The four windows of the program, alive until it ends. The main window is
// made at once (its creation fills the theme list) and is given this as its
// secondary windows: the folder-name dialog and the about box (both owned by
// the main window) and the preview window are made the first time they are
// asked for, by the command that opens them or by a test.
class Forms : public SecondaryWindows
{
public:
    // `desktop` is what the preview window fits itself to; `themes`, when
    // started, the theme list of the folder the main window starts in.
    explicit Forms(std::shared_ptr<const DesktopGeometry> desktop = DesktopGeometry::screens(),
                   ThemeListing themes = {});
    ~Forms() override;
    Forms(const Forms &) = delete;
    Forms &operator=(const Forms &) = delete;

    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    FolderNameDialog *folderNameDialog() override;
    AboutBox *aboutBox() override;
    PreviewWindow *previewWindow() override;

    // Whether each has been made yet.
    bool hasFolderNameDialog() const { return m_folderNameDialog; }
    bool hasAboutBox() const { return m_aboutBox; }
    bool hasPreviewWindow() const { return bool(m_previewWindow); }

private:
    std::shared_ptr<const DesktopGeometry> m_desktop;
    std::unique_ptr<MainWindow> m_mainWindow;
    FolderNameDialog *m_folderNameDialog = nullptr;
    AboutBox *m_aboutBox = nullptr;
    std::unique_ptr<PreviewWindow> m_previewWindow;
};
