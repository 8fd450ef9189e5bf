#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

class QIODevice;

// PNG, WebP, TIFF and GIF pictures through Qt's image readers (the WebP and
// TIFF ones are Debian's image-format plugins). Each extension is read only
// by its own format's reader, never by whatever reader the bytes look like.
// The size the file claims is checked against PictureLimits before any pixel
// is allocated. Errors are thrown as PictureFailure: too large, or
// imageReader with QImageReader's error.
namespace QtImageFile {

// The reader's format for an extension (".png" gives "png"; ".tif" and
// ".tiff" give "tiff"); empty for any other extension.
QByteArray formatOf(const QByteArray &extension);

// The picture's upright size (after its Exif orientation).
QSize readSize(QIODevice *device, const QByteArray &format);

// The picture (a GIF's first frame), upright, RGB32 or ARGB32. With a
// `longSide` above 0, a picture larger than that is read scaled down to fit it
// (by the reader, where it can), its full upright size given in `full`.
QImage read(QIODevice *device, const QByteArray &format, int longSide = 0, QSize *full = nullptr);
QImage read(const QByteArray &data, const QByteArray &format, int longSide = 0, QSize *full = nullptr);

} // namespace QtImageFile
