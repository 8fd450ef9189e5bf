#pragma once
#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <vector>

// Picture files of today's kinds, made by the tests themselves: HEIC by
// libheif's encoder, GIF by a few lines here (Qt writes none), a DNG holding
// an embedded preview, and the headers of each changed to claim a huge
// picture.
namespace ModernPictures {

// A picture of two colours: the left half `left`, the right half `right`.
QImage halves(int width, int height, QRgb left, QRgb right);

// `picture` as a HEIC file (HEVC by x265). The orientation (1 to 8, as
// Exif's) is stored as the file's rotation and mirroring; with a
// `thumbnailBox` above 0 a thumbnail fitting that square is stored too.
QByteArray heic(const QImage &picture, int orientation = 1, int thumbnailBox = 0);

// A GIF89a of the given frames, each of one colour, all width x height.
QByteArray gif(int width, int height, const std::vector<QRgb> &frames);

// A DNG (little-endian TIFF): a tiny raw picture (rawWidth x rawHeight CFA
// samples, 16 bits; LibRaw takes none below 22 x 22) and, unless `preview` is empty, that JPEG as the preview
// in the first directory (previewWidth x previewHeight), with the camera's
// orientation tag.
QByteArray dng(const QByteArray &preview, int previewWidth, int previewHeight, int orientation = 1,
               int rawWidth = 32, int rawHeight = 32);

// The file with every box of type `type` (4 letters) overwritten at
// `offset` bytes into its payload by the 32-bit big-endian values given.
QByteArray patchBox(QByteArray file, const char *type, int offset, const std::vector<quint32> &values);

// A PNG whose header claims width x height (its CRC made right again).
QByteArray pngClaiming(const QByteArray &png, quint32 width, quint32 height);

// A WebP (as Qt writes it) made an animation whose canvas claims
// width x height (at most 2^24 each), the picture its one frame.
QByteArray webpClaiming(const QByteArray &webp, quint32 width, quint32 height);

// A little-endian TIFF whose directory claims width x height (at most 65535
// each where the tags are 16-bit).
QByteArray tiffClaiming(QByteArray tiff, quint32 width, quint32 height);

// A JPEG whose frame header claims width x height.
QByteArray jpegClaiming(QByteArray jpeg, quint16 width, quint16 height);

} // namespace ModernPictures
