#pragma once
#include "core/thumbnail/thumbnailcache.h"
#include "core/thumbnail/thumbnailmaker.h"

#include <QByteArray>
#include <QCache>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

// Makes thumbnails on worker threads for the user-interface thread, which
// only asks and receives: nothing here blocks it on a file.
//
// Asking: want() takes the paths whose thumbnails are wanted now, most wanted
// first (the view gives the entries it shows, then the next screen ahead).
// It replaces the list of pending work: whatever was pending and is no longer
// wanted (scrolled past) is dropped before it starts. Paths already in the
// memory cache, being made, or made and on their way to this thread are not
// queued again.
//
// Leaving a folder: cancel() drops all pending work and starts a new
// generation. Jobs already running finish (a decoder is not interrupted), but
// their results belong to the old generation and are thrown away; a path
// wanted again meanwhile is made again for the new one.
//
// Receiving: thumbnailReady() is emitted on the scheduler's own thread, for
// the current generation only, after the result went into the memory cache.
//
// The work runs as all the program's long work does: each worker is a
// function run by QtConcurrent::run with a QPromise, taking the most wanted
// pending path until none is left and adding each thumbnail as a result; the
// scheduler watches each worker's future with a QFutureWatcher, and leaving a
// folder cancels them.
//
// Writing: the cache file of a thumbnail made is written after it is
// delivered, by the same workers once nothing is pending (so the entries in
// view and the next screen are shown first; PNG encoding costs a fair part of
// a decoding), or before more is made when over `writesHeld` wait, which
// bounds the memory they hold (some 45 KB each). Leaving a folder keeps them:
// they are whole, and are written after the next folder's wanted thumbnails;
// a job running when the folder was left writes its own at once. Destroying
// the scheduler drops those not yet begun (they are made again next time).
// The workers are as many as the cores: the window's thread takes little
// (some 4 % of one core while a folder is scrolled through), a decoder fewer
// would take half the speed on two cores.
//
// Memory: decoded thumbnails are kept in a cache bounded in bytes (the
// image's bytes and the path's; a broken or non-picture entry counts a
// little), the least recently used dropped first. cached() counts as a use.
class ThumbnailScheduler : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        int longSide = 128;              // the thumbnails' longer side as made (and cached on disk)
        int displaySide = 0;             // scaled down to this for keeping and showing (0: as made)
        int threads = 0;                 // 0: as many as the machine has cores
        int writesHeld = 128;            // thumbnails made and waiting for their cache files, at most
        qint64 memoryBudget = 64ll << 20; // bytes of decoded thumbnails kept
        std::optional<ThumbnailCache> diskCache = ThumbnailCache(); // none: made every time
        VideoThumbnailer::Options videos; // the thumbnailers videos are given to
    };

    // What a test or a benchmark watches of the work, passed in by its owner.
    struct Observer
    {
        // On the worker thread, before each thumbnail is made.
        std::function<void(const QByteArray &path)> beforeMaking;
        // On the worker thread, with what was made (before it is scaled for
        // showing).
        std::function<void(const QByteArray &path, const Thumbnails::Made &made)> made;
    };

    explicit ThumbnailScheduler(QObject *parent = nullptr);
    explicit ThumbnailScheduler(const Options &options, QObject *parent = nullptr);
    // Drops the pending work and waits for the running jobs.
    ~ThumbnailScheduler() override;

    const Options &options() const { return m_options; }
    // Watches the workers started from now on.
    void setObserver(std::shared_ptr<const Observer> observer) { m_observer = std::move(observer); }

    // The kept result for the path, or nullptr; marks it as just used. The
    // pointer is good until the next result arrives.
    struct Result
    {
        Thumbnails::Outcome outcome = Thumbnails::Outcome::Broken;
        QImage image;
    };
    const Result *cached(const QByteArray &path);

    void want(const std::vector<QByteArray> &paths);
    void cancel();

    quint64 generation() const { return m_generation; }
    int pendingCount() const;
    // The paths being made, of this generation and of those cancelled.
    int runningCount() const;
    // The cache files waiting to be written or being written.
    int writingCount() const;
    qint64 memoryUsed() const { return m_memory.totalCost(); }
    qint64 memoryBudget() const { return m_memory.maxCost(); }

    // What a worker hands back: a path and what was made of it.
    struct Delivery
    {
        QByteArray path;
        Thumbnails::Made made;
    };
    // What the workers share with the scheduler (thumbnailscheduler.cpp).
    struct Shared;

signals:
    void thumbnailReady(const QByteArray &path, Thumbnails::Outcome outcome);

private:
    void startWorkers();
    void deliver(const Delivery &delivery, quint64 generation);

    Options m_options;
    std::shared_ptr<const Observer> m_observer;
    quint64 m_generation = 0;
    QCache<QByteArray, Result> m_memory;
    std::shared_ptr<Shared> m_shared;
    QThreadPool m_pool;
    // The workers' futures, each with its watcher, until they finish.
    std::vector<QFutureWatcher<Delivery> *> m_workers;
};
