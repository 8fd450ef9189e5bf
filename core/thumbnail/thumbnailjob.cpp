#include "core/thumbnail/thumbnailjob.h"
#include "core/picture/picturekind.h"
#include "platform/paths.h"

#include <QThreadPool>

#include <atomic>

#include <sys/stat.h>

namespace Thumbnails {

Made makeCached(const QByteArray &path, const ThumbnailCache *cache, int longSide,
                const VideoThumbnailer::Options *videos)
{
    if (PictureKinds::kindOf(Paths::extension(path)) == PictureKinds::Kind::None) {
        Made made;
        made.outcome = Outcome::NotPicture;
        return made;
    }
    if (!cache)
        return make(path, longSide, videos);

    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return Made(); // gone, or not to be reached: broken, nothing recorded
    const QByteArray canonical = ThumbnailCache::canonicalPath(path);
    if (canonical.isEmpty() || cache->holds(canonical))
        return make(path, longSide, videos);
    const int side = ThumbnailCache::flavorSide(longSide);
    const qint64 mtime = qint64(st.st_mtim.tv_sec);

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

    Made made = make(path, side, videos);
    if (made.outcome == Outcome::Made)
        cache->store(canonical, mtime, qint64(st.st_size), made.image, made.pictureSize, side);
    else if (made.outcome == Outcome::Broken)
        cache->storeFailure(canonical, mtime);
    return made;
}

std::vector<Made> makeMany(const std::vector<QByteArray> &paths, int threads, const ThumbnailCache *cache,
                           int longSide)
{
    std::vector<Made> results(paths.size());
    std::atomic<size_t> next{0};
    QThreadPool pool;
    pool.setMaxThreadCount(qMax(threads, 1));
    for (int t = 0; t < qMax(threads, 1); ++t) {
        pool.start([&]() {
            for (size_t i = next++; i < paths.size(); i = next++)
                results[i] = makeCached(paths[i], cache, longSide);
        });
    }
    pool.waitForDone();
    return results;
}

} // namespace Thumbnails
