#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

// HEIF pictures (HEIC, AVIF) through libheif, read from bytes in memory. The
// primary image is the picture; libheif applies its rotation, mirroring and
// cropping, so every size here is the upright one. libheif's errors are thrown
// as PictureFailure::heif with its error and detail codes; a picture larger
// than PictureLimits allow is refused (PictureLimits::tooLarge) before any of
// it is decoded.
namespace Heif {

// The primary image's upright size. Throws like decode().
QSize readSize(const QByteArray &data);

// The primary image, upright, as RGBX8888 (RGBA8888 with an alpha channel):
// libheif's own rows, not copied.
QImage decode(const QByteArray &data);

// For a thumbnail of `longSide`: the stored thumbnail of the primary image
// when one is at least as large as the thumbnail asked for (the smallest such
// one), otherwise the primary image decoded whole. Both upright. `full` gets
// the primary image's upright size; `fromStored` tells which was decoded.
QImage decodeForThumbnail(const QByteArray &data, int longSide, QSize *full, bool *fromStored = nullptr);

} // namespace Heif
