#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

// Camera RAW files through LibRaw, read from bytes in memory. What is shown
// of a RAW file is the preview its camera embedded in it (the largest one
// LibRaw finds): a JPEG preview goes through our JPEG decoder, a bitmap one is
// taken as it is; both are stood upright by the camera's orientation (a JPEG
// preview with an Exif orientation of its own by that one). LibRaw's errors
// are thrown as PictureFailure::raw with its error code; the size limits of
// PictureLimits hold for the preview and for any development.
namespace Raw {

// For the preview window: the largest embedded preview, upright; where the
// file has none, LibRaw's development at half size (still upright).
QImage decode(const QByteArray &data);

// For a thumbnail: the embedded preview only (a JPEG one decoded reduced to
// no less than `longSide`), never a development; a file without a preview
// throws PictureFailure::raw. `full` gets the preview's upright size.
QImage decodeForThumbnail(const QByteArray &data, int longSide, QSize *full);
// The same for a file: LibRaw reads its directories and the preview's bytes
// only, not the raw data that makes up most of the file.
QImage decodeFileForThumbnail(const QByteArray &path, int longSide, QSize *full);

// The Exif orientation (1 to 8) of LibRaw's flip value.
int orientationOfFlip(int flip);

} // namespace Raw
