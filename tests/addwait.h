#pragma once
#include "app/mainwindow/mainwindow.h"
#include "testsupport.h"

#include <QSignalSpy>

// Add runs as a job the main window watches: a click on Add, or a drop once
// it is handed back, returns as soon as the job has started. This waits until
// the window has shown the end of the Add it runs (notices, errors, the theme
// file list listed again) and given its commands back; true at once when no
// Add runs, false when it is still running after timeoutMs.
inline bool waitForAdd(int timeoutMs = 120000)
{
    if (!mainWindow || !mainWindow->isAddRunning())
        return true;
    QSignalSpy ended(mainWindow, &MainWindow::addEnded);
    return ended.wait(timeoutMs);
}
