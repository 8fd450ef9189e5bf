/*
 * Runs one Add on a std::thread of its own and reports back through the event loop of the thread
 * that called start(). The worker writes only the counters, the result or error, and its end time.
 * The queued workerOver() then joins it, stops the progress timer and emits finished() once.
 * waitForWorker() and the destructor join the same thread; whichever comes first joins, and a
 * later one finds the thread no longer joinable.
 */
#include "app/pelmoraMain/addjob.h"

#include <QTimer>

AddJob::AddJob(PictureStock stock, QByteArray theme, std::int64_t lastSerial, std::vector<QByteArray> sourceNames,
               QObject *parent)
    : QObject(parent)
    , m_stock(std::move(stock))
    , m_theme(std::move(theme))
    , m_lastSerial(lastSerial)
    , m_sourceNames(std::move(sourceNames))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] { emit progressed(progress()); });
}

AddJob::~AddJob()
{
    requestStop();
    waitForWorker();
}

void AddJob::start()
{
    // A job runs at most once: a second start(), or one after the job is over, does nothing.
    if (m_worker.joinable() || m_over)
        return;
    m_clock.start();
    m_timer->start();
    m_worker = std::thread([this] {
        try {
            m_result = m_stock.add(m_theme, m_lastSerial, m_sourceNames, &m_counters);
        } catch (...) {
            m_error = std::current_exception();
        }
        m_workerEndedMs = m_clock.elapsed();
        // Handed to the thread that started the job; dropped with the job
        // when it is destroyed before its event loop gets there.
        QMetaObject::invokeMethod(this, &AddJob::workerOver, Qt::QueuedConnection);
    });
}

void AddJob::requestStop()
{
    m_counters.stop = true;
}

void AddJob::waitForWorker()
{
    if (m_worker.joinable())
        m_worker.join();
    // A job never started has an invalid clock, so it is not marked over here.
    if (!m_over && m_clock.isValid()) {
        m_over = true;
        m_timer->stop();
    }
}

void AddJob::workerOver()
{
    waitForWorker();
    // waitForWorker() may already have marked the job over, so this flag alone keeps finished() to
    // a single emission.
    if (m_finishedSent)
        return;
    m_finishedSent = true;
    emit progressed(progress());
    emit finished();
}

AddJob::Progress AddJob::progress() const
{
    Progress now;
    now.filesDone = m_counters.filesDone.load();
    now.fileCount = fileCount();
    now.bytesDone = m_counters.bytesDone.load();
    now.bytesTotal = m_counters.bytesTotal.load();
    now.elapsedMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    return now;
}

PictureStock::AddResult AddJob::result() const
{
    if (m_error)
        std::rethrow_exception(m_error);
    return m_result;
}
