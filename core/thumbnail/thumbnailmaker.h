#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

#include "core/thumbnail/videothumbnailer.h"

class ByteSource;

// Making one thumbnail: a small upright picture of a file, its longer side at
// most `longSide` pixels (a picture already smaller keeps its size). Only the
// picture kinds of PictureKinds are decoded, each the cheap way:
//   JPEG   the thumbnail stored in its Exif block when it has the picture's
//          proportions and is at least as large as the thumbnail asked for
//          (only the head of the file is read then), otherwise libjpeg's
//          reduced decoding at the smallest of 1/8 .. 8/8 that is still large
//          enough; then a smooth scaling to the size, upright by the Exif
//          orientation of the picture.
//   bitmap only the rows and columns needed are read (RLE pictures whole).
//   HEIF   the stored thumbnail of the primary image when it is at least as
//          large as the thumbnail asked for, otherwise the picture decoded
//          whole; upright by its own rotation and mirroring.
//   PNG, WebP, TIFF, GIF  Qt's readers asked for the scaled size (a GIF's
//          first frame), upright by the Exif orientation where the format has
//          one.
//   RAW    the embedded preview (a JPEG one through the reduced decoding
//          above), upright by the camera's orientation; never a development:
//          a RAW file without a preview is Broken.
//   video  a frame by the desktop's thumbnailers (VideoThumbnailer); none
//          installed, or none that succeeds within its time limit, gives
//          NotPicture: the type icon.
// The size limits of the picture decoders hold: what the preview refuses as
// too large is broken here too. Nothing throws out of make(): a file that
// cannot be read or decoded is Broken.
namespace Thumbnails {

enum class Outcome {
    Made,       // the thumbnail is in `image`
    Broken,     // a picture file that cannot be read or decoded
    NotPicture  // no picture kind (nothing was read), or a video no thumbnailer made
};

struct Made
{
    Outcome outcome = Outcome::Broken;
    QImage image;        // RGB32 (or ARGB32 from a cached PNG with alpha), upright
    QSize pictureSize;   // the picture's own size, upright (when known)
    bool fromExif = false;  // taken from the JPEG's Exif thumbnail
    bool fromCache = false; // read from the thumbnail cache
};

// The size of a thumbnail of a picture of `size` in a box of longSide x
// longSide: proportions kept, each side at least 1, never enlarged.
QSize fitted(const QSize &size, int longSide);

// The picture turned upright as the Exif orientation (1 to 8) says.
QImage upright(const QImage &stored, int orientation);

// By the file's extension (PictureKinds); never throws. Videos are given to
// the thumbnailers `videos` names (the desktop's when null).
Made make(const QByteArray &path, int longSide, const VideoThumbnailer::Options *videos = nullptr);

// The makers of each kind; they throw the decoders' errors (PictureFailure,
// std::bad_alloc).
Made fromJpegFile(const QByteArray &path, int longSide);
Made fromJpegData(const QByteArray &data, int longSide);
Made fromBitmap(ByteSource &source, int longSide);
Made fromHeif(const QByteArray &data, int longSide);
Made fromQtImage(const QByteArray &data, const QByteArray &format, int longSide);
Made fromRaw(const QByteArray &data, int longSide);
Made fromRawFile(const QByteArray &path, int longSide);
Made fromVideo(const QByteArray &path, int longSide, const VideoThumbnailer::Options &options);

} // namespace Thumbnails
