#pragma once
#include "core/picturestock.h"
#include "core/workfailure.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

// One Add of the picture stock, run on a worker thread (see
// PictureStock::add). It takes everything it works on by value (the stock's
// folders and copy options, the theme, the serial to number after, the
// source names), so nothing done in the windows while it runs changes what it
// copies. It tells how far it has come every tenth of a second and that it is
// over through signals, in the thread that made it; it shows nothing itself.
//
// Like every long work of the program, the worker is a function run by
// QtConcurrent::run with a QPromise, watched by a QFutureWatcher this object
// owns; a stop is QFuture::cancel(), which the worker sees between two pieces
// of a copy.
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

    // What a test or a benchmark watches of a job, passed in by its caller.
    struct Observer
    {
        // On the worker thread, as it ends, with the job's clock (as
        // Progress::elapsedMs counts).
        std::function<void(std::int64_t elapsedMs)> workerEnded;
    };

    AddJob(PictureStock stock, QByteArray theme, std::int64_t lastSerial, std::vector<QByteArray> sourceNames,
           QObject *parent = nullptr);
    // A job still running is stopped, and its worker waited for: the copies
    // made stay, the file being copied leaves nothing.
    ~AddJob() override;

    void setObserver(std::shared_ptr<const Observer> observer) { m_observer = std::move(observer); }

    const QByteArray &theme() const { return m_theme; }
    int fileCount() const { return int(m_sourceNames.size()); }

    // Starts the worker; progressed() follows every tenth of a second, and
    // finished() once when the worker is over.
    void start();
    // Asks the worker to stop: the file being copied stops within a fraction
    // of a second and leaves nothing; the files after it are not tried.
    void requestStop();
    bool stopRequested() const { return m_future.isCanceled(); }
    // Waits here until the worker is over (for a program that is quitting);
    // finished() is still emitted by the event loop, unless the job is
    // destroyed first.
    void waitForWorker();
    // The worker is over and its result can be read.
    bool isOver() const { return m_over; }

    // How far the worker has come, read while it runs.
    Progress progress() const;

    // What became of the Add, once it is over, unless an error ended the
    // worker: then failure() tells it.
    PictureStock::AddResult result() const;
    std::optional<WorkFailure> failure() const;

signals:
    void progressed(const AddJob::Progress &progress);
    // The copies named since the last signal, each once its data is on the
    // disk; sent with the progress, and once more before finished().
    void copiesNamed(const std::vector<PictureStock::AddedFile> &files);
    void finished();

public:
    // What the worker shares with the job (addjob.cpp).
    struct Shared;

private:
    void workerOver();
    void tell();

    const PictureStock m_stock;
    const QByteArray m_theme;
    const std::int64_t m_lastSerial;
    const std::vector<QByteArray> m_sourceNames;

    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<const Observer> m_observer;
    QElapsedTimer m_clock;
    QTimer *m_timer;
    QThreadPool m_pool;
    QFuture<PictureStock::AddResult> m_future;
    QFutureWatcher<PictureStock::AddResult> m_watcher;
    bool m_over = false;
    bool m_finishedSent = false;
};
