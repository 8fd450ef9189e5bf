#pragma once
#include <QByteArray>
#include <QImage>
#include <QRgb>

// Small picture files made by the tests themselves.
namespace TestPictures {

// A 24-bit bottom-up Windows bitmap of one colour (info header).
QByteArray bmp24(int width, int height, QRgb colour);

enum class JpegKind {
    Colour,
    Gray,
    Progressive,
    Cmyk,             // four components, with Adobe's segment as libjpeg writes it
    ScanPerComponent, // sequential, each component in a scan of its own
    MissingTable      // the first component names a quantization table the file lacks
};

// A JPEG written by libjpeg: gradients and edges, of any size (not only
// multiples of the 16-pixel blocks). MissingTable reads as a header, but its
// decoding fails with libjpeg's JERR_NO_QUANT_TABLE.
QByteArray jpeg(JpegKind kind, int width, int height, int quality = 90);

// How jpegOf() stores a picture: RGB (as YCbCr), CMYK without Adobe's segment
// (0 no ink), or, as Adobe's writers do, inverted CMYK (255 no ink) marked
// with Adobe's segment, stored as CMYK or as YCCK.
enum class JpegInk { Rgb, Cmyk, AdobeCmyk, AdobeYcck };

// The picture's pixels as a JPEG written by libjpeg at quality 100 without
// colour subsampling. A non-empty `app1` (the segment's bytes after its
// length, as "Exif\0\0...") is written as an APP1 segment, and the JFIF
// segment left out, as cameras do.
QByteArray jpegOf(const QImage &picture, JpegInk ink = JpegInk::Rgb, const QByteArray &app1 = QByteArray());

// An Exif block for an APP1 segment: "Exif\0\0", a TIFF header in the given
// byte order and a first image directory holding only the orientation tag
// (SHORT, one value).
QByteArray exifOrientation(int value, bool bigEndian = false);

} // namespace TestPictures
