/*
 * Builds the PictureFailure values thrown when a picture's claimed size, or a whole file, exceeds
 * the limits.
 */
#include "core/picture/picturelimits.h"

namespace PictureLimits {

PictureFailure tooLarge(qint64 width, qint64 height)
{
    return PictureFailure(PictureFailure::Kind::TooLarge, {}, width, height);
}

PictureFailure fileTooLarge(const QByteArray &path)
{
    return PictureFailure(PictureFailure::Kind::FileTooLarge, path);
}

} // namespace PictureLimits
