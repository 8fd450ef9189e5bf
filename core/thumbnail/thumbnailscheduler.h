#pragma once
#include "core/thumbnail/thumbnailcache.h"
#include "core/thumbnail/thumbnailmaker.h"

#include <QByteArray>
#include <QCache>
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
// memory cache or being made are not queued again.
//
// Leaving a folder: cancel() drops all pending work and starts a new
// generation. Jobs already running finish (a decoder is not interrupted), but
// their results belong to the old generation and are thrown away.
//
// Receiving: thumbnailReady() is emitted on the scheduler's own thread (a
// queued call from the worker), for the current generation only, after the
// result went into the memory cache.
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
        qint64 memoryBudget = 64ll << 20; // bytes of decoded thumbnails kept
        std::optional<ThumbnailCache> diskCache = ThumbnailCache(); // none: made every time
        VideoThumbnailer::Options videos; // the thumbnailers videos are given to
        // Test seam: called on the worker thread before each thumbnail is made.
        std::function<void(const QByteArray &path)> beforeMaking;
    };

    explicit ThumbnailScheduler(QObject *parent = nullptr);
    explicit ThumbnailScheduler(const Options &options, QObject *parent = nullptr);
    // Drops the pending work and waits for the running jobs.
    ~ThumbnailScheduler() override;

    const Options &options() const { return m_options; }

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
    int runningCount() const;
    qint64 memoryUsed() const { return m_memory.totalCost(); }
    qint64 memoryBudget() const { return m_memory.maxCost(); }

    // Waits until no job is pending or running (tests, benchmarks); results
    // are delivered once the event loop runs.
    void waitForIdle();

signals:
    void thumbnailReady(const QByteArray &path, Thumbnails::Outcome outcome);

private:
    struct Shared;
    void startWorkers();
    void deliver(const QByteArray &path, quint64 generation, const Thumbnails::Made &made);

    Options m_options;
    quint64 m_generation = 0;
    QCache<QByteArray, Result> m_memory;
    std::shared_ptr<Shared> m_shared;
    QThreadPool m_pool;
};
