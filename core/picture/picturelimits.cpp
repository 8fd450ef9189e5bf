#include "core/picture/picturelimits.h"

namespace PictureLimits {

Failure tooLarge(qint64 width, qint64 height)
{
    return Failure(Failure::Kind::PictureTooLarge, {}, width, height);
}

Failure fileTooLarge(const QByteArray &path)
{
    return Failure(Failure::Kind::PictureFileTooLarge, path);
}

} // namespace PictureLimits
