#pragma once
#include "core/filedmarks/insightcache.h"
#include "core/filedmarks/insightjobs.h"
#include "platform/privatefiles.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the program knows of the source list's files beyond their names:
// which are filed already (their bytes stand as a file of a theme of the base
// folder, under any name) and when each was shot. The windows own one, tell
// it the folders and the names they list, and show what it reports; it
// never blocks them: the work runs on worker threads and each result comes
// back on the owner's thread by a signal, as soon as it is known.
//
// Marks: on by default. setFolders() or setMarksShown(true) starts the work;
// another setFolders() cancels what runs and drops its results. After an Add,
// noteFiled() marks what was copied at once; after a theme was created or
// renamed, refreshMarks() works the marks out again (the marks shown stay
// until the new ones are known). Off, nothing of the base folder is read.
//
// Shot times: off by default; setShotTimesWanted(true) reads them (the first
// bytes of each source file) for the current names.
class SourceInsights : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Where digests and shot times are kept between runs; empty: not kept.
        QByteArray cacheFolder = PrivateFiles::cacheFolder();
        int threads = 0;            // files read at once; 0: as many as the machine has cores
        qint64 readChunk = 1 << 20; // the most bytes one read asks for
        // Test seam: called on a worker thread before a file's content is read.
        std::function<void(const QByteArray &path)> beforeReading;
    };

    explicit SourceInsights(QObject *parent = nullptr);
    explicit SourceInsights(const Options &options, QObject *parent = nullptr);
    // Cancels the work and waits for the worker threads.
    ~SourceInsights() override;

    // The folders and the source list's names (bytes as listed). Drops every
    // mark and shot time known and starts again.
    void setFolders(const QByteArray &baseFolder, const QByteArray &sourceFolder,
                    const std::vector<QByteArray> &sourceNames);

    void setMarksShown(bool shown);
    bool marksShown() const { return m_marksShown; }
    void setShotTimesWanted(bool wanted);
    bool shotTimesWanted() const { return m_shotTimesWanted; }

    // The themes changed (created, renamed): works the marks out again.
    void refreshMarks();
    // An Add copied the source file as `place` ("theme/name").
    void noteFiled(const QByteArray &sourceName, const QByteArray &place);

    // Where the source file's bytes stand ("theme/name", name order); empty
    // when it is not known to be filed.
    QList<QByteArray> placesOf(const QByteArray &sourceName) const { return m_places.value(sourceName); }
    bool isFiled(const QByteArray &sourceName) const { return m_places.contains(sourceName); }
    // When the source file was shot (ns since 1970 UTC), when known.
    std::optional<qint64> shotTimeOf(const QByteArray &sourceName) const;

    bool marksBusy() const { return m_marksRunning; }
    bool shotTimesBusy() const { return m_shotsRunning; }

    // Tests and benchmarks: waits until the running work has ended and its
    // results have been delivered.
    void waitForIdle();

signals:
    // A source file's places changed: filed at `places`, or (empty) no
    // longer known to be filed.
    void marksFound(const QByteArray &sourceName, const QList<QByteArray> &places);
    // Every mark was dropped (other folders, marks switched off).
    void marksCleared();
    // The marks of the current folders are all known.
    void marksDone();
    void shotTimeFound(const QByteArray &sourceName, qint64 shotNs);
    void shotTimesDone();

private:
    InsightJobs::Request request(quint64 generation) const;
    void startMarks();
    void stopMarks();
    void startShotTimes();
    void stopShotTimes();
    void takeMarks(int begin, int end);
    void marksEnded();
    void finishMarks();
    void takeShots(int begin, int end);
    void shotsEnded();

    Options m_options;
    std::shared_ptr<InsightCache> m_cache;
    QThreadPool m_jobs;    // the job functions
    mutable QThreadPool m_helpers; // the threads that read beside them (lent to each job)

    QByteArray m_baseFolder;
    QByteArray m_sourceFolder;
    std::vector<QByteArray> m_sourceNames;
    bool m_marksShown = true;
    bool m_shotTimesWanted = false;

    quint64 m_marksGeneration = 0;
    quint64 m_shotsGeneration = 0;
    QFutureWatcher<InsightJobs::Mark> m_marksWatcher;
    QFutureWatcher<InsightJobs::Shot> m_shotsWatcher;
    bool m_marksRunning = false;
    bool m_shotsRunning = false;

    QHash<QByteArray, QList<QByteArray>> m_places;
    QSet<QByteArray> m_reportedThisRun; // names the running marks work reported or an Add noted
    QHash<QByteArray, qint64> m_shotTimes;
};
