/*
 * Makes the main window at once and the others on first request: the dialogs as children of the
 * main window, which deletes them, and the preview window as a top-level window owned here.
 */
#include "app/forms.h"

#include "app/previewwindow/previewwindow.h"
#include "app/foldernamedialog/foldernamedialog.h"
#include "app/mainwindow/mainwindow.h"
#include "app/aboutbox/aboutbox.h"

Forms::Forms(std::shared_ptr<const DesktopGeometry> desktop, ThemeListing themes)
    : m_desktop(std::move(desktop)), m_mainWindow(std::make_unique<MainWindow>(*this, std::move(themes)))
{
}

Forms::~Forms()
{
    // The preview goes first; the main window's reset then deletes both dialogs.
    m_previewWindow.reset();
    m_mainWindow.reset(); // owns the two dialogs
}

FolderNameDialog *Forms::folderNameDialog()
{
    if (!m_folderNameDialog)
        m_folderNameDialog = new FolderNameDialog(m_mainWindow.get());
    return m_folderNameDialog;
}

AboutBox *Forms::aboutBox()
{
    if (!m_aboutBox)
        m_aboutBox = new AboutBox(m_mainWindow.get());
    return m_aboutBox;
}

PreviewWindow *Forms::previewWindow()
{
    if (!m_previewWindow)
        m_previewWindow = std::make_unique<PreviewWindow>(nullptr, m_desktop);
    return m_previewWindow.get();
}
