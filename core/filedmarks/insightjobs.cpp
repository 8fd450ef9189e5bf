/*
 * Works out, on worker threads, which source files have their bytes elsewhere in the base folder,
 * and when each source picture was shot. findMarks stats the sources and groups them by size, then
 * lists the base index and keeps only the files whose size matches a group. It lays each group's
 * sources and theme files side by side in one item list, which runParallel hashes, taking digests
 * from the shared cache where it can. A group is matched as soon as its last item is hashed, so
 * marks are reported while other groups are still being read. Both jobs load the cache before
 * their work and save it after.
 */
#include "core/filedmarks/insightjobs.h"

#include "core/filedmarks/baseindex.h"
#include "core/filedmarks/contentdigest.h"
#include "core/filedmarks/parallelwork.h"
#include "core/filedmarks/shottime.h"
#include "platform/collation.h"
#include "platform/paths.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>

namespace InsightJobs {

namespace {

// Files of one size: the source files and the theme files that may hold
// the same bytes.
struct SizeGroup
{
    std::vector<std::uint32_t> sources; // positions in the request's names
    std::vector<std::uint32_t> files;   // positions in the base index
    size_t firstItem = 0;               // where its files start in the items to hash
    std::atomic<size_t> left{0};        // items not hashed yet
};

// One file to hash. `source` tells whether `index` is a position in the request's names or in the
// base index, and `group` is the SizeGroup it was laid out for.
struct Item
{
    std::uint32_t group;
    bool source;
    std::uint32_t index;
};

} // namespace

void findMarks(QPromise<Mark> &promise, const Request &request)
{
    const auto canceled = [&promise]() { return promise.isCanceled(); };
    const size_t count = request.sourceNames.size();

    std::vector<FileStamp> sourceStamps(count);
    std::vector<QByteArray> sourcePaths(count);
    std::unordered_map<qint64, std::uint32_t> groupOfSize;
    std::vector<std::unique_ptr<SizeGroup>> groups;
    for (size_t i = 0; i < count; ++i) {
        if (canceled())
            return;
        sourcePaths[i] = Paths::join(request.sourceFolder, request.sourceNames[i]);
        sourceStamps[i] = FileStamps::of(sourcePaths[i]);
        // A size of zero or below joins no group, so an empty source file is never marked.
        if (sourceStamps[i].size <= 0)
            continue;
        // emplace leaves the map alone when the size is already there, so `at` names the existing
        // group and only a new size adds one.
        auto [at, added] = groupOfSize.emplace(sourceStamps[i].size, std::uint32_t(groups.size()));
        if (added)
            groups.push_back(std::make_unique<SizeGroup>());
        groups[at->second]->sources.push_back(std::uint32_t(i));
    }
    if (groups.empty())
        return;

    const BaseIndex index = BaseIndex::ofBaseFolder(request.baseFolder, canceled);
    // An index that is not complete gives no marks at all, rather than partial ones.
    if (!index.complete())
        return;
    for (size_t f = 0; f < index.size(); ++f) {
        const auto found = groupOfSize.find(index.file(f).size);
        if (found != groupOfSize.end())
            groups[found->second]->files.push_back(std::uint32_t(f));
    }

    // Groups in the order of their first source name, so the list's first
    // entries get their marks first.
    std::vector<Item> items;
    for (std::uint32_t g = 0; g < groups.size(); ++g) {
        SizeGroup &group = *groups[g];
        // A size that no base file has needs no hashing, so its sources are left out of the items.
        if (group.files.empty())
            continue;
        group.firstItem = items.size();
        for (std::uint32_t s : group.sources)
            items.push_back(Item{g, true, s});
        for (std::uint32_t f : group.files)
            items.push_back(Item{g, false, f});
        // Counts both halves: for example, 2 sources and 3 theme files give 5. The item that
        // brings the count to zero runs finishGroup.
        group.left = group.sources.size() + group.files.size();
    }
    if (items.empty())
        return;

    request.cache->load();
    // One slot for each item. Only the thread that hashes the item writes its slot, and
    // finishGroup reads the slots after the group's count has reached zero.
    std::vector<std::optional<ContentDigest>> digests(items.size());

    auto finishGroup = [&](const SizeGroup &group) {
        // Within a group's run of items the sources come first, then the theme files: firstItem 10
        // with 2 sources puts the files at 12.
        const size_t filesAt = group.firstItem + group.sources.size();
        for (size_t s = 0; s < group.sources.size(); ++s) {
            const std::optional<ContentDigest> &wanted = digests[group.firstItem + s];
            if (!wanted)
                continue;
            const FileStamp &own = sourceStamps[group.sources[s]];
            std::vector<QByteArray> places;
            for (size_t f = 0; f < group.files.size(); ++f) {
                const BaseIndex::File &file = index.file(group.files[f]);
                // wanted is set here, so a file whose digest could not be worked out (nullopt)
                // never compares equal to it.
                if (digests[filesAt + f] == wanted && !(file.device == own.device && file.inode == own.inode))
                    places.push_back(index.place(group.files[f]));
            }
            if (places.empty())
                continue;
            NameCollation::instance().sort(places);
            promise.addResult(Mark{request.generation, request.sourceNames[group.sources[s]],
                                   QList<QByteArray>(places.begin(), places.end())});
        }
    };

    runParallel(*request.helpers, request.threads, items.size(), canceled, [&](size_t k) {
        const Item &item = items[k];
        const QByteArray path = item.source ? sourcePaths[item.index] : index.path(item.index);
        const FileStamp stamp = item.source ? sourceStamps[item.index] : index.stamp(item.index);
        // A stamp the cache knows needs no reading, and beforeReading is called only for files
        // that are actually read.
        std::optional<ContentDigest> digest = request.cache->digest(stamp);
        if (!digest) {
            if (request.beforeReading)
                request.beforeReading(path);
            digest = ContentDigests::ofFile(path, stamp, request.readChunk, canceled);
            // Only a digest that was worked out is kept, so a failed or canceled read is tried
            // again on the next run.
            if (digest)
                request.cache->putDigest(stamp, *digest);
        }
        digests[k] = digest;
        SizeGroup &group = *groups[item.group];
        // The thread that hashes a group's last file matches the group.
        if (group.left.fetch_sub(1) == 1 && !canceled())
            finishGroup(group);
    });
    // Saved after a cancel as well, so the digests worked out before it are kept.
    request.cache->save();
}

void findShotTimes(QPromise<Shot> &promise, const Request &request)
{
    const auto canceled = [&promise]() { return promise.isCanceled(); };
    // Loaded before the threads start, so every lookup sees what the file held.
    request.cache->load();
    runParallel(*request.helpers, request.threads, request.sourceNames.size(), canceled, [&](size_t i) {
        const QByteArray &name = request.sourceNames[i];
        const QByteArray path = Paths::join(request.sourceFolder, name);
        bool read = false;
        // The callback gets the stamp the file was opened with. `read` records whether the cache
        // lacked that stamp, and it also decides whether the result is put back.
        const ShotTimes::OfFile shot = ShotTimes::ofFile(path, [&](const FileStamp &stamp) {
            const std::optional<qint64> known = request.cache->shotTime(stamp);
            if (!known && request.beforeReading)
                request.beforeReading(path);
            read = !known;
            return known;
        });
        // A file whose stamp is not valid reports no shot.
        if (!shot.stamp.valid())
            return;
        // The time put is the one ofFile settled on, which is the modification time when there was
        // no Exif date, so such a file is not read again either.
        if (read)
            request.cache->putShotTime(shot.stamp, shot.shotNs);
        promise.addResult(Shot{request.generation, name, shot.shotNs});
    });
    request.cache->save();
}

} // namespace InsightJobs
