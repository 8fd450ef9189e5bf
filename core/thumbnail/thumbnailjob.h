#pragma once
#include "core/thumbnail/thumbnailcache.h"
#include "core/thumbnail/thumbnailmaker.h"

#include <QByteArray>


// One file's thumbnail through the shared cache, as every worker makes it.
namespace Thumbnails {

// Files that are no picture give NotPicture at once, without a look at the
// disk. Otherwise, with a cache: a valid cached thumbnail is read; a valid
// failure record gives Broken without decoding; else the thumbnail is made
// (thumbnail size of the cache's flavour) and stored, or the failure is
// recorded. Files inside the cache, and files the cache cannot name, are made
// without it. Without a cache (nullptr) the thumbnail is only made. Never
// throws. Videos go to the thumbnailers `videos` names (the desktop's when
// null).
Made makeCached(const QByteArray &path, const ThumbnailCache *cache, int longSide,
                const VideoThumbnailer::Options *videos = nullptr);

} // namespace Thumbnails
