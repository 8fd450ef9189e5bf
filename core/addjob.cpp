/*
 * Runs one Add of the picture stock on a pool of its own and reports it in the job's thread.
 * start() gives the worker copies of the stock, theme, serial and names, with a Shared block that
 * both sides hold. The worker turns a cancel of its future into the stock's stop flag from inside
 * the copy callbacks, pushes each named copy into Shared under its mutex, and leaves its result in
 * the future or, once cancelled, in Shared. A 100 ms timer calls tell(), which drains the named
 * copies and emits progress; the watcher's finished() leads to workerOver(), which sends
 * finished() once.
 */
#include "core/addjob.h"

#include <QMutex>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>


// What the worker and the job both reach: the worker's counters, read while
// it runs, and what a stopped worker leaves (a cancelled future keeps no
// result) or the error that ended it.
struct AddJob::Shared
{
    // Written by the worker and read with load() by progress() on the job's thread while the
    // worker runs.
    PictureStock::AddProgress counters;
    // The copies named and not yet told, filled by the worker.
    QMutex namedMutex;
    std::vector<PictureStock::AddedFile> named;
    // Filled only when the future was cancelled, since a cancelled promise keeps no result;
    // result() falls back to it.
    PictureStock::AddResult stoppedResult;
    // Set when add() threw; then neither the future nor stoppedResult holds a result, and result()
    // gives a default one.
    std::optional<WorkFailure> failure;
};

namespace {

// The worker's own copies, so nothing of the job's members is read on the worker thread.
struct AddWork
{
    PictureStock stock;
    QByteArray theme;
    std::int64_t lastSerial;
    std::vector<QByteArray> sourceNames;
};

// The worker. A cancel of its future becomes the stock's stop request at the
// next piece of data copied (or the next file begun).
void addPictures(QPromise<PictureStock::AddResult> &promise, AddWork work, std::shared_ptr<AddJob::Shared> shared,
                 std::shared_ptr<const AddJob::Observer> observer, QElapsedTimer clock)
{
    PictureStock::AddProgress &counters = shared->counters;
    FileCopy::CopyOptions options = work.stock.copyOptions();
    const auto seeCancel = [&promise, &counters] {
        if (promise.isCanceled())
            counters.stop = true;
    };
    // The stock's own callbacks still run first; the cancel check follows each file begun and each
    // chunk written.
    options.beforeCopy = [seeCancel, before = options.beforeCopy](const QByteArray &source, const QByteArray &to) {
        if (before)
            before(source, to);
        seeCancel();
    };
    options.afterChunk = [seeCancel, after = options.afterChunk](std::int64_t written) {
        if (after)
            after(written);
        seeCancel();
    };
    work.stock.setCopyOptions(std::move(options));
    // The raw pointer stays valid for the whole call, as the worker's shared_ptr parameter keeps
    // Shared alive.
    counters.named = [shared = shared.get()](const PictureStock::AddedFile &file) {
        QMutexLocker lock(&shared->namedMutex);
        shared->named.push_back(file);
    };
    // A cancel that came before the worker began stops the add before its first file.
    seeCancel();

    try {
        PictureStock::AddResult result = work.stock.add(work.theme, work.lastSerial, work.sourceNames, &counters);
        // Checked after add(): a cancel that came late still sends the result to stoppedResult
        // rather than to the promise.
        if (promise.isCanceled())
            shared->stoppedResult = std::move(result);
        else
            promise.addResult(std::move(result));
    } catch (...) {
        shared->failure = WorkFailure::of(std::current_exception());
    }
    if (observer && observer->workerEnded)
        observer->workerEnded(clock.elapsed());
}

} // namespace

AddJob::AddJob(PictureStock stock, QByteArray theme, std::int64_t lastSerial, std::vector<QByteArray> sourceNames,
               QObject *parent)
    : QObject(parent)
    , m_stock(std::move(stock))
    , m_theme(std::move(theme))
    , m_lastSerial(lastSerial)
    , m_sourceNames(std::move(sourceNames))
    , m_shared(std::make_shared<Shared>())
    , m_timer(new QTimer(this))
{
    // A single thread serves this job's worker alone.
    m_pool.setMaxThreadCount(1);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &AddJob::tell);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &AddJob::workerOver);
}

AddJob::~AddJob()
{
    // Stop first, then wait, so the destructor returns only once the worker has left its files.
    requestStop();
    waitForWorker();
}

void AddJob::start()
{
    // A valid clock marks the job as started; a second start() does nothing.
    if (m_clock.isValid())
        return;
    m_clock.start();
    m_timer->start();
    m_future = QtConcurrent::run(&m_pool, addPictures, AddWork{m_stock, m_theme, m_lastSerial, m_sourceNames},
                                 m_shared, m_observer, m_clock);
    m_watcher.setFuture(m_future);
}

void AddJob::requestStop()
{
    m_future.cancel();
}

void AddJob::waitForWorker()
{
    if (!m_clock.isValid())
        return; // never started
    m_future.waitForFinished();
    if (!m_over) {
        m_over = true;
        m_timer->stop();
    }
}

// The future is finished here, so waitForWorker() returns at once, only setting m_over and
// stopping the timer.
void AddJob::workerOver()
{
    waitForWorker();
    if (m_finishedSent)
        return;
    m_finishedSent = true;
    // A last tell() carries the copies named after the last tick before finished().
    tell();
    emit finished();
}

void AddJob::tell()
{
    std::vector<PictureStock::AddedFile> named;
    {
        QMutexLocker lock(&m_shared->namedMutex);
        // The swap empties the worker's list under the lock; the signals go out after it is
        // released, so the worker never waits on a slot.
        named.swap(m_shared->named);
    }
    emit progressed(progress());
    if (!named.empty())
        emit copiesNamed(named);
}

AddJob::Progress AddJob::progress() const
{
    Progress now;
    now.filesDone = m_shared->counters.filesDone.load();
    now.fileCount = fileCount();
    now.bytesDone = m_shared->counters.bytesDone.load();
    now.bytesTotal = m_shared->counters.bytesTotal.load();
    now.elapsedMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    return now;
}

std::optional<WorkFailure> AddJob::failure() const
{
    return m_shared->failure;
}

PictureStock::AddResult AddJob::result() const
{
    // A worker that ended uncancelled leaves its result in the future; otherwise stoppedResult,
    // which stays default after a failure.
    return m_future.resultCount() > 0 ? m_future.result() : m_shared->stoppedResult;
}
