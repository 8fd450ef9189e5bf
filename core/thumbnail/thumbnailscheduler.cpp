#include "core/thumbnail/thumbnailscheduler.h"
#include "core/thumbnail/thumbnailjob.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <deque>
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
    std::deque<QByteArray> pending;  // most wanted first
    std::unordered_set<QByteArray, ByteArrayHash> running;
    quint64 generation = 0;          // the scheduler's, as the workers see it
    int workers = 0;                 // worker loops started and not ended
};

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
        QMutexLocker lock(&m_shared->mutex);
        m_shared->pending.clear();
        ++m_shared->generation;
    }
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
            if (m_memory.contains(path) || m_shared->running.count(path) || !queued.insert(path).second)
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
    m_generation = ++m_shared->generation;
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

void ThumbnailScheduler::waitForIdle()
{
    m_pool.waitForDone();
}

// Each worker takes the most wanted pending path, makes its thumbnail and
// posts the result, until nothing is pending. Workers are started as long as
// fewer run than the pool's threads and work is waiting.
void ThumbnailScheduler::startWorkers()
{
    std::shared_ptr<Shared> shared = m_shared;
    const std::optional<ThumbnailCache> cache = m_options.diskCache;
    const int longSide = m_options.longSide;
    const int displaySide = m_options.displaySide;
    const auto beforeMaking = m_options.beforeMaking;
    const VideoThumbnailer::Options videos = m_options.videos;
    QPointer<ThumbnailScheduler> self(this);

    QMutexLocker lock(&shared->mutex);
    while (shared->workers < m_options.threads && size_t(shared->workers) < shared->pending.size()) {
        ++shared->workers;
        m_pool.start([shared, cache, longSide, displaySide, beforeMaking, videos, self]() {
            for (;;) {
                QByteArray path;
                quint64 generation;
                {
                    QMutexLocker lock(&shared->mutex);
                    if (shared->pending.empty()) {
                        --shared->workers;
                        return;
                    }
                    path = shared->pending.front();
                    shared->pending.pop_front();
                    shared->running.insert(path);
                    generation = shared->generation;
                }
                if (beforeMaking)
                    beforeMaking(path);
                Thumbnails::Made made = Thumbnails::makeCached(path, cache ? &*cache : nullptr, longSide, &videos);
                if (displaySide > 0 && !made.image.isNull()) {
                    const QSize shown = Thumbnails::fitted(made.image.size(), displaySide);
                    if (shown != made.image.size())
                        made.image = made.image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }
                {
                    QMutexLocker lock(&shared->mutex);
                    shared->running.erase(path);
                    if (generation != shared->generation)
                        continue; // the folder was left meanwhile
                }
                // Delivered on the scheduler's thread; dropped there when
                // the generation changed before it arrives. The scheduler
                // waits for its workers when it goes, so it outlives this call.
                QMetaObject::invokeMethod(
                    self.data(), [self, path, generation, made]() {
                        if (self)
                            self->deliver(path, generation, made);
                    },
                    Qt::QueuedConnection);
            }
        });
    }
}

void ThumbnailScheduler::deliver(const QByteArray &path, quint64 generation, const Thumbnails::Made &made)
{
    if (generation != m_generation)
        return;
    auto *result = new Result{made.outcome, made.image};
    m_memory.insert(path, result, qint64(made.image.sizeInBytes()) + path.size() + EntryOverhead);
    emit thumbnailReady(path, made.outcome);
}
