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
    quint64 generation = 0;         // the scheduler's, as the workers see it
    int workers = 0;                // workers of this generation not yet ended
};

namespace {

struct Making
{
    std::optional<ThumbnailCache> cache;
    int longSide;
    int displaySide;
    VideoThumbnailer::Options videos;
};

// One worker: takes the most wanted pending path, makes its thumbnail and adds
// it as a result, until nothing is pending or its generation has ended.
void makeThumbnails(QPromise<ThumbnailScheduler::Delivery> &promise, std::shared_ptr<ThumbnailScheduler::Shared> shared,
                    quint64 generation, Making making, std::shared_ptr<const ThumbnailScheduler::Observer> observer)
{
    for (;;) {
        QByteArray path;
        {
            QMutexLocker lock(&shared->mutex);
            if (generation != shared->generation || promise.isCanceled())
                return; // the folder was left: its pending work is gone
            if (shared->pending.empty()) {
                --shared->workers;
                return;
            }
            path = shared->pending.front();
            shared->pending.pop_front();
            shared->running[path] = generation;
        }
        if (observer && observer->beforeMaking)
            observer->beforeMaking(path);
        Thumbnails::Made made =
            Thumbnails::makeCached(path, making.cache ? &*making.cache : nullptr, making.longSide, &making.videos);
        if (observer && observer->made)
            observer->made(path, made);
        if (making.displaySide > 0 && !made.image.isNull()) {
            const QSize shown = Thumbnails::fitted(made.image.size(), making.displaySide);
            if (shown != made.image.size())
                made.image = made.image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // A cancelled future keeps no result: what a left folder's worker
        // makes is not delivered.
        promise.addResult(ThumbnailScheduler::Delivery{path, std::move(made)});
        QMutexLocker lock(&shared->mutex);
        const auto found = shared->running.find(path);
        if (found != shared->running.end() && found->second == generation)
            shared->running.erase(found);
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
                || !queued.insert(path).second)
                continue;
            m_shared->pending.push_back(path);
        }
    }
    startWorkers();
}

void ThumbnailScheduler::cancel()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->pending.clear();
    m_shared->workers = 0;
    m_generation = ++m_shared->generation;
    for (QFutureWatcher<Delivery> *worker : m_workers)
        worker->future().cancel();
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

// Workers are started as long as fewer of this generation run than the
// pool's threads and work is waiting.
void ThumbnailScheduler::startWorkers()
{
    const Making making{m_options.diskCache, m_options.longSide, m_options.displaySide, m_options.videos};
    const quint64 generation = m_generation;
    QMutexLocker lock(&m_shared->mutex);
    while (m_shared->workers < m_options.threads && size_t(m_shared->workers) < m_shared->pending.size()) {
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
    const Thumbnails::Made &made = delivery.made;
    auto *result = new Result{made.outcome, made.image};
    m_memory.insert(delivery.path, result, qint64(made.image.sizeInBytes()) + delivery.path.size() + EntryOverhead);
    emit thumbnailReady(delivery.path, made.outcome);
}
