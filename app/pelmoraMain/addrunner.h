#pragma once
#include "core/picturestock.h"

#include <QObject>

class QLabel;
class QStatusBar;
class QToolButton;
class QTimer;

// Runs an Add of the picture stock on a worker thread and returns when it is
// over, while the window stays alive: the event loop goes on (the windows
// repaint), the status bar shows the files and bytes done and the rate, and
// other input to the program's windows is held off. Esc, or the stop button
// beside the progress, stops the Add within the file being copied, which
// leaves nothing behind; the copies made before it stay.
class AddRunner : public QObject
{
    Q_OBJECT
public:
    // The progress label ("AddProgress") and the stop button ("AddStop") go
    // into the status bar, hidden until an Add runs.
    explicit AddRunner(QStatusBar *statusBar);

    PictureStock::AddResult run(const PictureStock &stock, const QByteArray &theme, std::int64_t lastSerial,
                                const std::vector<QByteArray> &sourceNames);

    bool isRunning() const { return m_progress != nullptr; }
    // The running Add's progress; null when none runs.
    const PictureStock::AddProgress *progress() const { return m_progress; }
    void requestStop();

    QLabel *progressLabel() const { return m_label; }
    QToolButton *stopButton() const { return m_stopButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showProgress();

    QLabel *m_label;
    QToolButton *m_stopButton;
    QTimer *m_timer;
    PictureStock::AddProgress *m_progress = nullptr;
    int m_fileCount = 0;
    const class QElapsedTimer *m_elapsed = nullptr;
};
