#pragma once
#include "app/imageform/desktopgeometry.h"

#include <memory>

class MainWindow;
class FolderNameDialog;
class AboutBox;
class PreviewWindow;

// The four windows of the program, created in this order and alive until it
// ends: the main window (whose creation fills the theme list), the
// folder-name dialog and the about box (both owned by the main window), and
// the preview window. The main window is handed the other three.
class Forms
{
public:
    // `desktop` is what the preview window fits itself to.
    explicit Forms(std::shared_ptr<const DesktopGeometry> desktop = DesktopGeometry::screens());
    ~Forms();
    Forms(const Forms &) = delete;
    Forms &operator=(const Forms &) = delete;

    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    FolderNameDialog *folderNameDialog() const { return m_folderNameDialog; }
    AboutBox *aboutBox() const { return m_aboutBox; }
    PreviewWindow *previewWindow() const { return m_previewWindow.get(); }

private:
    std::unique_ptr<MainWindow> m_mainWindow;
    FolderNameDialog *m_folderNameDialog = nullptr;
    AboutBox *m_aboutBox = nullptr;
    std::unique_ptr<PreviewWindow> m_previewWindow;
};
