#pragma once
#include "app/mainwindow/mainwindow.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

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

// Clicks Add and, every `pollMs` while it runs, calls `during` until it
// answers true (it has done what it waited for); then waits for the Add's end.
inline void clickAddWhile(const std::function<bool()> &during, int pollMs = 2)
{
    QTimer poll;
    poll.setInterval(pollMs);
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, mainWindow, [&] {
        if (!done && mainWindow->isAddRunning())
            done = during();
    });
    poll.start();
    QTest::mouseClick(mainWindow->addButton(), Qt::LeftButton);
    QVERIFY(waitForAdd());
}
