#include "core/thumbnail/thumbnailscheduler.h"
#include "core/thumbnail/thumbnailjob.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace {

struct ByteArrayHash
{
    size_t operator()(const QByteArray &b) const { return qHash(b); }
};

// What an entry of the memory cache counts beyond its image.
constexpr qint64 EntryOverhead = 128;

} // namespace

// The state the workers share with the scheduler, under one mutex.
struct ThumbnailScheduler::Shared
{
    QMutex mutex;
    std::deque<QByteArray> pending; // most wanted first
    // The paths being made, each with the generation of the worker making it.
    std::unordered_map<QByteArray, quint64, ByteArrayHash> running;
    // The paths made for this generation whose results are on their way to
    // the scheduler's thread: they come, and are not queued again meanwhile.
    std::unordered_set<QByteArray, ByteArrayHash> posted;
    quint64 generation = 0;         // the scheduler's, as the workers see it
    int workers = 0;                // workers of this generation not yet ended
    // Thumbnails delivered whose cache files are still to be written, oldest
    // first, and how many are being written now.
    std::deque<Thumbnails::CacheWrite> writes;
    int writing = 0;
};

namespace {

struct Making
{
    std::optional<ThumbnailCache> cache;
    int longSide;
    int displaySide;
    size_t writesHeld;
    VideoThumbnailer::Options videos;
};

// Writes one thumbnail's cache file, counted as being written meanwhile.
void writeCounted(ThumbnailScheduler::Shared &shared, const ThumbnailCache &cache, const Thumbnails::CacheWrite &write)
{
    Thumbnails::writeToCache(cache, write);
    QMutexLocker lock(&shared.mutex);
    --shared.writing;
}

// One worker: takes the most wanted pending path, makes its thumbnail and adds
// it as a result, until nothing is pending or its generation has ended. The
// cache files of what it made are written when nothing is pending (after the
// entries in view and the next screen are shown), or first when more than
// `writesHeld` wait, so that the memory they hold stays bounded.
void makeThumbnails(QPromise<ThumbnailScheduler::Delivery> &promise, std::shared_ptr<ThumbnailScheduler::Shared> shared,
                    quint64 generation, Making making, std::shared_ptr<const ThumbnailScheduler::Observer> observer)
{
    for (;;) {
        QByteArray path;
        std::optional<Thumbnails::CacheWrite> write;
        {
            QMutexLocker lock(&shared->mutex);
            if (generation != shared->generation || promise.isCanceled())
                return; // the folder was left: its pending work is gone
            if (!shared->writes.empty() && (shared->pending.empty() || shared->writes.size() > making.writesHeld)) {
                write = std::move(shared->writes.front());
                shared->writes.pop_front();
                ++shared->writing;
            } else if (shared->pending.empty()) {
                --shared->workers;
                return;
            } else {
                path = shared->pending.front();
                shared->pending.pop_front();
                shared->running[path] = generation;
            }
        }
        if (write) {
            writeCounted(*shared, *making.cache, *write);
            continue;
        }
        if (observer && observer->beforeMaking)
            observer->beforeMaking(path);
        std::optional<Thumbnails::CacheWrite> later;
        Thumbnails::Made made = Thumbnails::makeCached(path, making.cache ? &*making.cache : nullptr, making.longSide,
                                                       &making.videos, &later);
        if (observer && observer->made)
            observer->made(path, made);
        if (making.displaySide > 0 && !made.image.isNull()) {
            const QSize shown = Thumbnails::fitted(made.image.size(), making.displaySide);
            if (shown != made.image.size())
                made.image = made.image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        {
            QMutexLocker lock(&shared->mutex);
            if (generation == shared->generation)
                shared->posted.insert(path);
        }
        // A cancelled future keeps no result: what a left folder's worker
        // makes is not delivered.
        promise.addResult(ThumbnailScheduler::Delivery{path, std::move(made)});
        QMutexLocker lock(&shared->mutex);
        if (later && generation == shared->generation) {
            shared->writes.push_back(std::move(*later));
            later.reset();
        } else if (later) {
            ++shared->writing;
        }
        const auto found = shared->running.find(path);
        if (found != shared->running.end() && found->second == generation)
            shared->running.erase(found);
        if (later) {
            // The folder was left while this one was made: the job ends as
            // it began, its cache file written, and so does the worker.
            lock.unlock();
            writeCounted(*shared, *making.cache, *later);
            return;
        }
    }
}

} // namespace

ThumbnailScheduler::ThumbnailScheduler(QObject *parent) : ThumbnailScheduler(Options(), parent) { }

ThumbnailScheduler::ThumbnailScheduler(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_shared(std::make_shared<Shared>())
{
    if (m_options.threads <= 0)
        m_options.threads = qMax(1, QThread::idealThreadCount());
    m_pool.setMaxThreadCount(m_options.threads);
    m_memory.setMaxCost(qMax<qint64>(m_options.memoryBudget, 1));
}

ThumbnailScheduler::~ThumbnailScheduler()
{
    {
        // Going away: what is not yet written stays unwritten (it is made
        // again next time), rather than keep the program from ending.
        QMutexLocker lock(&m_shared->mutex);
        m_shared->writes.clear();
    }
    cancel();
    m_pool.waitForDone();
}

const ThumbnailScheduler::Result *ThumbnailScheduler::cached(const QByteArray &path)
{
    return m_memory.object(path);
}

void ThumbnailScheduler::want(const std::vector<QByteArray> &paths)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->pending.clear();
        std::unordered_set<QByteArray, ByteArrayHash> queued;
        for (const QByteArray &path : paths) {
            // Being made for this generation: it comes. Being made for one
            // that was cancelled: its result is dropped, so it is made again.
            const auto running = m_shared->running.find(path);
            if (m_memory.contains(path) || (running != m_shared->running.end() && running->second == m_generation)
                || m_shared->posted.count(path)
                || !queued.insert(path).second)
                continue;
            m_shared->pending.push_back(path);
        }
    }
    startWorkers();
}

void ThumbnailScheduler::cancel()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->pending.clear();
        m_shared->posted.clear(); // their results are dropped on arrival
        m_shared->workers = 0;
        m_generation = ++m_shared->generation;
        for (QFutureWatcher<Delivery> *worker : m_workers)
            worker->future().cancel();
    }
    // The cache files of what was shown are still written: the thumbnails
    // are whole, and the folder's next visit reads them.
    startWorkers();
}

int ThumbnailScheduler::pendingCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return int(m_shared->pending.size());
}

int ThumbnailScheduler::runningCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return int(m_shared->running.size());
}

int ThumbnailScheduler::writingCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return int(m_shared->writes.size()) + m_shared->writing;
}

// Workers are started as long as fewer of this generation run than the
// pool's threads and work is waiting: thumbnails to make or cache files to
// write.
void ThumbnailScheduler::startWorkers()
{
    const Making making{m_options.diskCache, m_options.longSide, m_options.displaySide,
                        size_t(qMax(m_options.writesHeld, 0)), m_options.videos};
    const quint64 generation = m_generation;
    QMutexLocker lock(&m_shared->mutex);
    while (m_shared->workers < m_options.threads
           && size_t(m_shared->workers) < m_shared->pending.size() + m_shared->writes.size()) {
        ++m_shared->workers;
        auto *worker = new QFutureWatcher<Delivery>(this);
        connect(worker, &QFutureWatcherBase::resultReadyAt, this,
                [this, worker, generation](int index) { deliver(worker->resultAt(index), generation); });
        connect(worker, &QFutureWatcherBase::finished, this, [this, worker] {
            m_workers.erase(std::find(m_workers.begin(), m_workers.end(), worker));
            worker->deleteLater();
        });
        m_workers.push_back(worker);
        worker->setFuture(QtConcurrent::run(&m_pool, makeThumbnails, m_shared, generation, making, m_observer));
    }
}

void ThumbnailScheduler::deliver(const Delivery &delivery, quint64 generation)
{
    if (generation != m_generation)
        return;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->posted.erase(delivery.path);
    }
    const Thumbnails::Made &made = delivery.made;
    auto *result = new Result{made.outcome, made.image};
    m_memory.insert(delivery.path, result, qint64(made.image.sizeInBytes()) + delivery.path.size() + EntryOverhead);
    emit thumbnailReady(delivery.path, made.outcome);
}
