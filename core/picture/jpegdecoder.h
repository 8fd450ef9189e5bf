#pragma once
#include <QByteArray>
#include <QImage>

// JPEG decoding through libjpeg (libjpeg-turbo's jpeg62 API), called directly.
// libjpeg's fatal errors come back through its error manager (setjmp/longjmp)
// and are then thrown as PictureFailure::jpeg with the library's message code; no
// C++ exception ever passes through the library. Warnings (a damaged data
// segment, a missing end marker) are ignored: the picture is what decoded.
// Both functions work on bytes in memory, so they can be fed from a file read
// whole or from a test or fuzzer's buffer.
namespace Jpeg {

// The picture as it is shown: width and height upright, after the Exif
// orientation (values 5 to 8 swap the stored sides).
struct Header
{
    int width = 0;
    int height = 0;
    bool grayscale = false;
    bool progressive = false;
    int orientation = 1; // the Exif orientation, 1 (as stored) to 8
};

// Reads the header only (and the Exif orientation). Throws the JPEG error when
// it cannot be read, and the too-large error beyond
// PictureLimits::MaxPicturePixels or when libjpeg would hold the picture's
// coefficients whole (a progressive file) beyond its memory budget.
Header readHeader(const uchar *data, size_t size);
Header readHeader(const QByteArray &data);

// Decodes at full scale with libjpeg's defaults: the accurate integer
// transform, fancy upsampling and block smoothing, then stands the picture
// upright as its Exif orientation says (the file is only read). Colour
// pictures come out as RGB32 (written by libjpeg straight into the image's
// rows when upright as stored); CMYK and YCCK ones too, converted from CMYK
// (stored inverted when the file has Adobe's segment). Grayscale pictures,
// and every picture when `palette` is set (a display of 256 colours or
// fewer), come out as Indexed8 with a palette of at most 236 colours made by
// libjpeg's own quantizer (in one pass with fixed levels of each ink for CMYK
// pictures, 192 colours). Throws the JPEG error for a fatal error of the
// library, std::bad_alloc when memory runs out, the too-large error like
// readHeader and, on a palette display, when the quantizer would hold the
// whole RGB picture beyond the budget.
QImage decode(const uchar *data, size_t size, bool palette = false);
QImage decode(const QByteArray &data, bool palette = false);

// Decodes with libjpeg's reduced scaling: at the smallest scale of M/8 (M 1
// to 8) whose longer side is still at least `longSide` (full size when the
// picture is smaller), so that a camera picture meant for a thumbnail is
// never decoded whole. Otherwise as decode() without a palette: upright by
// the Exif orientation, RGB32 (or Indexed8 for grayscale), the same errors and
// limits. The header read on the way is given in `header` when asked for.
QImage decodeReduced(const uchar *data, size_t size, int longSide, Header *header = nullptr);

// The number of colours of the palette decodings.
inline constexpr int PaletteColours = 236;

} // namespace Jpeg
