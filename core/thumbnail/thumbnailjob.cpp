/*
 * Gives one file's thumbnail through the disk cache. Non-pictures are rejected by extension alone;
 * otherwise the file's modification time keys a cache lookup that yields a stored thumbnail or a
 * recorded failure. Failing that, the thumbnail is made at the cache's flavour size and either
 * stored at once or left in `later` for writeToCache(), which stores a null image as a failure
 * record.
 */
#include "core/thumbnail/thumbnailjob.h"
#include "core/picture/picturekind.h"
#include "platform/paths.h"

namespace Thumbnails {

Made makeCached(const QByteArray &path, const ThumbnailCache *cache, int longSide,
                const VideoThumbnailer::Options *videos, std::optional<CacheWrite> *later)
{
    // Cleared first, so a reused `later` never carries an earlier file's write when this file has
    // nothing to store.
    if (later)
        later->reset();
    if (PictureKinds::kindOf(Paths::extension(path)) == PictureKinds::Kind::None) {
        Made made;
        made.outcome = Outcome::NotPicture;
        return made;
    }
    if (!cache)
        return make(path, longSide, videos);

    const std::optional<Paths::FileStamp> stamp = Paths::stampOf(path);
    if (!stamp)
        return Made(); // gone, or not to be reached: broken, nothing recorded
    const QByteArray canonical = ThumbnailCache::canonicalPath(path);
    if (canonical.isEmpty() || cache->holds(canonical))
        return make(path, longSide, videos);
    const int side = ThumbnailCache::flavorSide(longSide);
    const qint64 mtime = stamp->modifiedSeconds;

    ThumbnailCache::Entry entry = cache->find(canonical, mtime, side);
    if (entry.found == ThumbnailCache::Found::Thumbnail) {
        Made made;
        made.outcome = Outcome::Made;
        made.image = entry.image;
        made.pictureSize = entry.pictureSize;
        made.fromCache = true;
        return made;
    }
    if (entry.found == ThumbnailCache::Found::Failed) {
        Made made;
        made.fromCache = true;
        return made;
    }

    // Made at the flavour's side, not longSide, so the stored entry matches what find() looks up
    // by `side`.
    Made made = make(path, side, videos);
    // NotPicture, a video no thumbnailer made, records nothing, so it is tried again next time.
    if (made.outcome != Outcome::Made && made.outcome != Outcome::Broken)
        return made;
    // Keyed by the stamp taken before decoding: the file as it was when read.
    CacheWrite write{canonical, mtime, stamp->size, side, QImage(), QSize()};
    if (made.outcome == Outcome::Made) {
        write.image = made.image;
        write.pictureSize = made.pictureSize;
    }
    if (later)
        *later = std::move(write);
    else
        writeToCache(*cache, write);
    return made;
}

FileOutcome writeToCache(const ThumbnailCache &cache, const CacheWrite &write)
{
    if (write.image.isNull())
        return cache.storeFailure(write.canonical, write.mtime);
    return cache.store(write.canonical, write.mtime, write.fileSize, write.image, write.pictureSize, write.side);
}

} // namespace Thumbnails
