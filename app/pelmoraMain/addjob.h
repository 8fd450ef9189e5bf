#pragma once
#include "core/picturestock.h"

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

class QTimer;

// One Add of the picture stock, run on a worker thread of its own. It takes
// everything it works on by value (the stock's folders and copy options, the
// theme, the serial to number after, the source names), so nothing done in
// the windows while it runs changes what it copies. It tells how far it has
// come every tenth of a second and that it is over through signals, in the
// thread that started it; it shows nothing itself.
class AddJob : public QObject
{
    Q_OBJECT
public:
    struct Progress
    {
        int filesDone = 0;
        int fileCount = 0;
        std::int64_t bytesDone = 0;
        std::int64_t bytesTotal = 0;
        std::int64_t elapsedMs = 0;
    };

    AddJob(PictureStock stock, QByteArray theme, std::int64_t lastSerial, std::vector<QByteArray> sourceNames,
           QObject *parent = nullptr);
    // A job still running is stopped, and its worker waited for: the copies
    // made stay, the file being copied leaves nothing.
    ~AddJob() override;

    const QByteArray &theme() const { return m_theme; }
    int fileCount() const { return int(m_sourceNames.size()); }

    // Starts the worker; progressed() follows every tenth of a second, and
    // finished() once when the worker is over.
    void start();
    // Asks the worker to stop: the file being copied stops within a fraction
    // of a second and leaves nothing; the files after it are not tried.
    void requestStop();
    bool stopRequested() const { return m_counters.stop.load(); }
    // Waits here until the worker is over (for a program that is quitting);
    // finished() is still emitted by the event loop, unless the job is
    // destroyed first.
    void waitForWorker();
    // The worker is over and its result can be read.
    bool isOver() const { return m_over; }
    // When the worker ended, in milliseconds from the start (as progress()'s
    // elapsedMs counts them); -1 while it runs.
    std::int64_t workerEndedMs() const { return m_workerEndedMs.load(); }

    Progress progress() const;
    // The worker's own counters, read while it runs (tests wait on the bytes
    // copied).
    const PictureStock::AddProgress &counters() const { return m_counters; }

    // What became of the Add, once it is over; rethrows an error that ended
    // the worker.
    PictureStock::AddResult result() const;

signals:
    void progressed(const AddJob::Progress &progress);
    void finished();

private:
    void workerOver();

    const PictureStock m_stock;
    const QByteArray m_theme;
    const std::int64_t m_lastSerial;
    const std::vector<QByteArray> m_sourceNames;

    PictureStock::AddProgress m_counters;
    QElapsedTimer m_clock;
    QTimer *m_timer;
    std::thread m_worker;
    bool m_over = false;
    std::atomic<std::int64_t> m_workerEndedMs{-1};
    bool m_finishedSent = false;
    // Written by the worker before it ends; read once it is joined.
    PictureStock::AddResult m_result;
    std::exception_ptr m_error;
};
