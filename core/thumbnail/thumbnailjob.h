#pragma once
#include "core/thumbnail/thumbnailcache.h"
#include "core/thumbnail/thumbnailmaker.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

// One file's thumbnail through the shared cache, as every worker makes it.
namespace Thumbnails {

// What is to be written to the cache for one file, keyed by the file as it
// was when it was read: its thumbnail, or (a null image) its failure record.
struct CacheWrite
{
    QByteArray canonical;
    qint64 mtime = 0;
    qint64 fileSize = 0;
    int side = 0;
    QImage image;
    QSize pictureSize;
};

// Files that are no picture give NotPicture at once, without a look at the
// disk. Otherwise, with a cache: a valid cached thumbnail is read; a valid
// failure record gives Broken without decoding; else the thumbnail is made
// (thumbnail size of the cache's flavour) and stored, or the failure is
// recorded. Files inside the cache, and files the cache cannot name, are made
// without it. Without a cache (nullptr) the thumbnail is only made. Never
// throws. Videos go to the thumbnailers `videos` names (the desktop's when
// null).
//
// With `later`, what would be stored is put there instead, for the caller to
// write with writeToCache() when it has time (PNG encoding costs a fair part
// of a decoding); `later` stays empty when there is nothing to write.
Made makeCached(const QByteArray &path, const ThumbnailCache *cache, int longSide,
                const VideoThumbnailer::Options *videos = nullptr, std::optional<CacheWrite> *later = nullptr);

// Writes what makeCached() left to be written.
FileOutcome writeToCache(const ThumbnailCache &cache, const CacheWrite &write);

} // namespace Thumbnails
