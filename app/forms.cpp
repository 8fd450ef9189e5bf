#include "app/forms.h"

#include "app/imageform/previewwindow.h"
#include "app/newfolder/foldernamedialog.h"
#include "app/pelmoraMain/mainwindow.h"
#include "app/verinfo/aboutbox.h"

Forms::Forms(std::shared_ptr<const DesktopGeometry> desktop)
    : m_mainWindow(std::make_unique<MainWindow>())
{
    m_folderNameDialog = new FolderNameDialog(m_mainWindow.get());
    m_aboutBox = new AboutBox(m_mainWindow.get());
    m_previewWindow = std::make_unique<PreviewWindow>(nullptr, std::move(desktop));
    m_mainWindow->setWindows(m_folderNameDialog, m_aboutBox, m_previewWindow.get());
}

Forms::~Forms()
{
    m_previewWindow.reset();
    m_mainWindow.reset(); // owns the two dialogs
}
