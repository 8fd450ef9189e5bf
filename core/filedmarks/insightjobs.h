#pragma once
#include "core/filedmarks/insightcache.h"

#include <QByteArray>
#include <QList>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <vector>

// The two long pieces of work behind the source list's marks and shot order,
// as job functions for QtConcurrent::run. Both read files only on the
// threads they run on and report each source name's result as soon as it is
// known.
namespace InsightJobs {

struct Request
{
    quint64 generation = 0;
    QByteArray baseFolder;
    QByteArray sourceFolder;
    std::vector<QByteArray> sourceNames;
    std::shared_ptr<InsightCache> cache;
    QThreadPool *helpers = nullptr; // threads beyond the job's own
    int threads = 1;                // threads reading at once, the job's included
    qint64 readChunk = 1 << 20;     // the most bytes one read asks for
    // Test seam: called on a worker thread before a file's content is read.
    std::function<void(const QByteArray &path)> beforeReading;
};

// A source file whose bytes stand in the base folder: the places
// "theme/name" where they stand, in name order.
struct Mark
{
    quint64 generation = 0;
    QByteArray sourceName;
    QList<QByteArray> places;
};

// Finds every source file whose content stands as a file of a theme. Only
// files whose size is that of a source file (and not empty) are read, and of
// those only what the cache does not know. A file that cannot be read or
// changes while read counts as no match. A source file is not matched with
// itself (the same device and inode), should the source folder be a theme.
void findMarks(QPromise<Mark> &promise, const Request &request);

// The shot time of a source file.
struct Shot
{
    quint64 generation = 0;
    QByteArray sourceName;
    qint64 shotNs = 0;
};

// Reads the shot time of every source file (its first bytes only), or takes
// it from the cache.
void findShotTimes(QPromise<Shot> &promise, const Request &request);

} // namespace InsightJobs
