/*
 * Runs the two insight jobs for the current folders and source list, and turns their results into
 * signals on the thread that owns the object. Each start bumps a generation and replaces the
 * watcher's future. takeMarks and takeShots drop results of an older generation, or of work that
 * was stopped. Marks are kept per source name in m_places. Names reported during a run, by the job
 * or by noteFiled, are collected so that finishMarks can drop the ones no longer found.
 */
#include "core/filedmarks/sourceinsights.h"

#include "platform/collation.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

SourceInsights::SourceInsights(QObject *parent) : SourceInsights(Options(), parent) { }

SourceInsights::SourceInsights(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_cache(std::make_shared<InsightCache>(options.cacheFolder))
{
    // Zero or below means one thread for each core, at least one.
    if (m_options.threads <= 0)
        m_options.threads = qMax(1, QThread::idealThreadCount());
    // Old jobs may still be ending when new ones start.
    m_jobs.setMaxThreadCount(4);
    // The job's own thread reads too, so the helpers are one fewer than the threads, matching how
    // many runParallel asks for.
    m_helpers.setMaxThreadCount(qMax(1, m_options.threads - 1));
    connect(&m_marksWatcher, &QFutureWatcherBase::resultsReadyAt, this, &SourceInsights::takeMarks);
    connect(&m_marksWatcher, &QFutureWatcherBase::finished, this, &SourceInsights::marksEnded);
    connect(&m_shotsWatcher, &QFutureWatcherBase::resultsReadyAt, this, &SourceInsights::takeShots);
    connect(&m_shotsWatcher, &QFutureWatcherBase::finished, this, &SourceInsights::shotsEnded);
}

SourceInsights::~SourceInsights()
{
    // Disconnected first, so no slot runs while the jobs wind down. The pools are then waited for,
    // since the requests point at m_helpers.
    m_marksWatcher.disconnect(this);
    m_shotsWatcher.disconnect(this);
    m_marksWatcher.future().cancel();
    m_shotsWatcher.future().cancel();
    m_jobs.waitForDone();
    m_helpers.waitForDone();
}

void SourceInsights::setFolders(const QByteArray &baseFolder, const QByteArray &sourceFolder,
                                const std::vector<QByteArray> &sourceNames)
{
    m_baseFolder = baseFolder;
    m_sourceFolder = sourceFolder;
    m_sourceNames = sourceNames;
    stopMarks();
    stopShotTimes();
    // Shot times belong to the old list and are dropped without a signal. Marks are dropped with
    // marksCleared only when there were some.
    m_shotTimes.clear();
    if (!m_places.isEmpty()) {
        m_places.clear();
        emit marksCleared();
    }
    if (m_marksShown)
        startMarks();
    if (m_shotTimesWanted)
        startShotTimes();
}

void SourceInsights::setMarksShown(bool shown)
{
    if (shown == m_marksShown)
        return;
    m_marksShown = shown;
    if (shown) {
        startMarks();
        return;
    }
    stopMarks();
    // Hiding the marks clears them and emits marksCleared even when there were none.
    m_places.clear();
    emit marksCleared();
}

void SourceInsights::setShotTimesWanted(bool wanted)
{
    if (wanted == m_shotTimesWanted)
        return;
    m_shotTimesWanted = wanted;
    if (wanted)
        startShotTimes();
    else
        stopShotTimes();
}

void SourceInsights::refreshMarks()
{
    if (m_marksShown)
        startMarks();
}

void SourceInsights::noteFiled(const QByteArray &sourceName, const QByteArray &place)
{
    if (!m_marksShown)
        return;
    // A name without places gets an entry here.
    QList<QByteArray> &places = m_places[sourceName];
    if (!places.contains(place)) {
        places.append(place);
        std::sort(places.begin(), places.end(),
                  [](const QByteArray &a, const QByteArray &b) { return NameCollation::instance().less(a, b); });
    }
    // Counted as reported, so finishMarks keeps it and takeMarks merges it into what the job
    // finds.
    if (m_marksRunning)
        m_reportedThisRun.insert(sourceName);
    // Emitted even when the place was already listed.
    emit marksFound(sourceName, places);
}

std::optional<qint64> SourceInsights::shotTimeOf(const QByteArray &sourceName) const
{
    const auto found = m_shotTimes.constFind(sourceName);
    if (found == m_shotTimes.constEnd())
        return std::nullopt;
    return *found;
}

InsightJobs::Request SourceInsights::request(quint64 generation) const
{
    InsightJobs::Request request;
    request.generation = generation;
    request.baseFolder = m_baseFolder;
    request.sourceFolder = m_sourceFolder;
    request.sourceNames = m_sourceNames;
    request.cache = m_cache;
    request.helpers = &m_helpers;
    request.threads = m_options.threads;
    request.readChunk = m_options.readChunk;
    request.beforeReading = m_options.beforeReading;
    return request;
}

void SourceInsights::stopMarks()
{
    // setFuture() below drops the results the old work had posted and not
    // yet delivered; the generation drops any that come later.
    m_marksWatcher.future().cancel();
    m_marksRunning = false;
}

void SourceInsights::startMarks()
{
    stopMarks();
    ++m_marksGeneration;
    m_reportedThisRun.clear();
    m_marksRunning = true;
    // With nothing to look for the run ends at once: m_reportedThisRun is empty, so finishMarks
    // drops every kept mark and then emits marksDone.
    if (m_baseFolder.isEmpty() || m_sourceFolder.isEmpty() || m_sourceNames.empty()) {
        finishMarks(); // nothing to look for
        return;
    }
    m_marksWatcher.setFuture(QtConcurrent::run(&m_jobs, &InsightJobs::findMarks, request(m_marksGeneration)));
}

void SourceInsights::stopShotTimes()
{
    m_shotsWatcher.future().cancel();
    m_shotsRunning = false;
}

void SourceInsights::startShotTimes()
{
    stopShotTimes();
    ++m_shotsGeneration;
    // With nothing to read no job starts, and shotTimesDone is not emitted.
    if (m_sourceFolder.isEmpty() || m_sourceNames.empty())
        return;
    m_shotsRunning = true;
    m_shotsWatcher.setFuture(QtConcurrent::run(&m_jobs, &InsightJobs::findShotTimes, request(m_shotsGeneration)));
}

void SourceInsights::takeMarks(int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        const InsightJobs::Mark mark = m_marksWatcher.resultAt(i);
        // Every result of one future carries the same generation, so one stale result means the
        // whole range is stale.
        if (mark.generation != m_marksGeneration || !m_marksRunning)
            return;
        QList<QByteArray> places = mark.places;
        // An Add during the work may have copied the file after the base
        // folder was listed: keep what it noted.
        if (m_reportedThisRun.contains(mark.sourceName)) {
            for (const QByteArray &noted : m_places.value(mark.sourceName))
                if (!places.contains(noted))
                    places.append(noted);
            std::sort(places.begin(), places.end(),
                      [](const QByteArray &a, const QByteArray &b) { return NameCollation::instance().less(a, b); });
        }
        m_reportedThisRun.insert(mark.sourceName);
        // A list that has not changed emits nothing.
        if (m_places.value(mark.sourceName) == places)
            continue;
        m_places.insert(mark.sourceName, places);
        emit marksFound(mark.sourceName, places);
    }
}

void SourceInsights::marksEnded()
{
    // A canceled run is not finished here: names it did not report keep their marks.
    if (m_marksRunning && !m_marksWatcher.isCanceled())
        finishMarks();
}

void SourceInsights::finishMarks()
{
    m_marksRunning = false;
    // What the work did not find is no longer filed (a theme renamed, a
    // filed copy removed).
    const QList<QByteArray> known = m_places.keys();
    // For example, with places kept for a, b and c and only a and c reported this run, b is
    // removed and signalled with an empty list.
    for (const QByteArray &name : known) {
        if (m_reportedThisRun.contains(name))
            continue;
        m_places.remove(name);
        emit marksFound(name, {});
    }
    m_reportedThisRun.clear();
    emit marksDone();
}

void SourceInsights::takeShots(int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        const InsightJobs::Shot shot = m_shotsWatcher.resultAt(i);
        if (shot.generation != m_shotsGeneration || !m_shotsRunning)
            return;
        m_shotTimes.insert(shot.sourceName, shot.shotNs);
        emit shotTimeFound(shot.sourceName, shot.shotNs);
    }
}

void SourceInsights::shotsEnded()
{
    // A run that was stopped or replaced emits no shotTimesDone.
    if (!m_shotsRunning || m_shotsWatcher.isCanceled())
        return;
    m_shotsRunning = false;
    emit shotTimesDone();
}

void SourceInsights::waitForIdle()
{
    m_jobs.waitForDone();
    m_helpers.waitForDone();
    // Delivers the events posted while the jobs ran, such as the watchers' result notifications,
    // so their slots run before this returns.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
