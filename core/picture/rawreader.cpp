/*
 * Reads camera RAW files through the lazily loaded LibRaw. A reader is opened on bytes or on a
 * file, its embedded preview unpacked as JPEG bytes or an RGB bitmap, and the preview decoded and
 * turned upright. decode falls back to a half-size development when there is no preview; the
 * thumbnail paths never develop. Each reader is closed through Reader's RawClose, and check turns
 * LibRaw's codes into std::bad_alloc or PictureFailure::raw.
 */
#include "core/picture/rawreader.h"
#include "core/picture/bytesource.h"
#include "core/picture/jpegdecoder.h"
#include "core/picture/picturefailure.h"
#include "core/picture/picturelimits.h"
#include "core/picture/rawlibrary.h"

#include <QTransform>

#include <memory>
#include <new>

namespace Raw {

namespace {

// LibRaw's out-of-memory code becomes std::bad_alloc, like any other failed allocation; every
// other code except success becomes PictureFailure::raw carrying it.
void check(int result)
{
    if (result == LIBRAW_UNSUFFICIENT_MEMORY)
        throw std::bad_alloc();
    if (result != LIBRAW_SUCCESS)
        throw PictureFailure::raw(result);
}

// LibRaw, loaded on the first picture; without it (not installed) a RAW
// picture cannot be read, as with a file LibRaw does not know.
const RawLibrary &libraw()
{
    const RawLibrary *library = RawLibrary::get();
    if (!library)
        throw PictureFailure::raw(LIBRAW_FILE_UNSUPPORTED);
    return *library;
}

struct RawClose
{
    // A Reader only exists after newReader got LibRaw, so this lookup finds the library already
    // loaded.
    void operator()(libraw_data_t *raw) const { libraw().libraw_close(raw); }
};
// A LibRaw reader (large: LibRaw keeps it on the heap).
using Reader = std::unique_ptr<libraw_data_t, RawClose>;

Reader newReader()
{
    // A null reader from libraw_init is taken as memory running out.
    Reader raw(libraw().libraw_init(LIBRAW_OPTIONS_NONE));
    if (!raw)
        throw std::bad_alloc();
    return raw;
}

// A reader opened on the caller's bytes, which it only reads and which
// outlive it.
Reader open(const QByteArray &data)
{
    Reader raw = newReader();
    // LibRaw's interface takes a non-const pointer; the bytes are only read, and the caller's data
    // must stay alive as long as the reader.
    check(libraw().libraw_open_buffer(raw.get(), const_cast<char *>(data.constData()), size_t(data.size())));
    return raw;
}

QImage turned(const QImage &stored, int orientation)
{
    // turnFor only hands this 1, 3, 6 or 8; 3 is a half turn done as a mirror both ways, and the
    // default leaves the picture as stored.
    switch (orientation) {
    case 3: return stored.mirrored(true, true);
    case 6: return stored.transformed(QTransform().rotate(90));
    case 8: return stored.transformed(QTransform().rotate(270));
    default: return stored;
    }
}

struct Embedded
{
    QByteArray jpeg; // a JPEG preview's bytes
    QImage bitmap;   // or a bitmap preview, as stored
};

// The embedded preview, if there is one LibRaw can give.
Embedded embedded(libraw_data_t &raw)
{
    Embedded preview;
    // A failure other than memory just means no preview: decode then develops, while the thumbnail
    // paths throw.
    const int result = libraw().libraw_unpack_thumb(&raw);
    if (result == LIBRAW_UNSUFFICIENT_MEMORY)
        throw std::bad_alloc();
    if (result != LIBRAW_SUCCESS)
        return preview;
    const libraw_thumbnail_t &thumbnail = raw.thumbnail;
    if (!thumbnail.thumb || thumbnail.tlength == 0)
        return preview;
    if (thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG) {
        // The JPEG bytes are copied out of LibRaw's buffer into the preview.
        preview.jpeg = QByteArray(thumbnail.thumb, qsizetype(thumbnail.tlength));
    } else if (thumbnail.tformat == LIBRAW_THUMBNAIL_BITMAP && thumbnail.tcolors == 3) {
        const int w = thumbnail.twidth, h = thumbnail.theight;
        if (w <= 0 || h <= 0)
            throw PictureFailure::raw(LIBRAW_DATA_ERROR);
        if (!PictureLimits::fits(w, h))
            throw PictureLimits::tooLarge(w, h);
        // The buffer must hold packed RGB for every pixel before it is read: 160 x 120 needs
        // 57,600 bytes. The product is computed in qint64 so it cannot overflow.
        if (qint64(thumbnail.tlength) < qint64(w) * h * 3)
            throw PictureFailure::raw(LIBRAW_DATA_ERROR);
        QImage bitmap(w, h, QImage::Format_RGB32);
        if (bitmap.isNull())
            throw std::bad_alloc();
        const uchar *in = reinterpret_cast<const uchar *>(thumbnail.thumb);
        // The bitmap's rows are packed with no padding, three bytes a pixel, so in simply runs on
        // across rows.
        for (int y = 0; y < h; ++y) {
            QRgb *out = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
            for (int x = 0; x < w; ++x, in += 3)
                out[x] = qRgb(in[0], in[1], in[2]);
        }
        preview.bitmap = bitmap;
    }
    return preview;
}

// The camera's turn, unless a JPEG preview carries one of its own (which our
// decoder has applied already).
int turnFor(const libraw_data_t &raw, int jpegOrientation)
{
    // With flip 6 and a JPEG orientation of 1 the turn is 6; a JPEG orientation of 8 gives 1,
    // since the decoder has already turned it.
    return jpegOrientation == 1 ? orientationOfFlip(raw.sizes.flip) : 1;
}

QImage developed(libraw_data_t &raw)
{
    const libraw_image_sizes_t &sizes = raw.sizes;
    // The sensor's size is checked before unpack allocates for it.
    if (!PictureLimits::fits(sizes.raw_width, sizes.raw_height))
        throw PictureLimits::tooLarge(sizes.raw_width, sizes.raw_height);
    // Half size halves each side, so the development needs a quarter of the pixels.
    raw.params.half_size = 1;
    raw.params.use_camera_wb = 1;
    raw.params.output_bps = 8;
    check(libraw().libraw_unpack(&raw));
    check(libraw().libraw_dcraw_process(&raw));
    int error = LIBRAW_SUCCESS;
    libraw_processed_image_t *image = libraw().libraw_dcraw_make_mem_image(&raw, &error);
    // Held before the error is checked, so an image returned together with an error code is still
    // freed by libraw_dcraw_clear_mem.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)> held(image, libraw().libraw_dcraw_clear_mem);
    check(error);
    // Only an 8-bit, three-colour bitmap whose data covers width x height x 3 bytes is copied.
    if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || image->colors != 3
        || qint64(image->data_size) < qint64(image->width) * image->height * 3)
        throw PictureFailure::raw(LIBRAW_DATA_ERROR);
    if (!PictureLimits::fits(image->width, image->height))
        throw PictureLimits::tooLarge(image->width, image->height);
    // LibRaw's development is already turned upright.
    QImage picture(image->width, image->height, QImage::Format_RGB32);
    if (picture.isNull())
        throw std::bad_alloc();
    const uchar *in = image->data;
    for (int y = 0; y < image->height; ++y) {
        QRgb *out = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < image->width; ++x, in += 3)
            out[x] = qRgb(in[0], in[1], in[2]);
    }
    return picture;
}

} // namespace

int orientationOfFlip(int flip)
{
    // LibRaw's flip 3 is a half turn, 5 the counter-clockwise quarter (Exif 8) and 6 the clockwise
    // one; 0 and any other value count as upright.
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

// The preview is tried first (the JPEG one before the bitmap); the development runs only when the
// file has neither.
QImage decode(const QByteArray &data)
{
    const Reader raw = open(data);
    const Embedded preview = embedded(*raw);
    if (!preview.jpeg.isEmpty()) {
        // Only the header's orientation is used, so that turnFor knows whether Jpeg::decode turns
        // the picture itself.
        const Jpeg::Header header = Jpeg::readHeader(preview.jpeg);
        return turned(Jpeg::decode(preview.jpeg), turnFor(*raw, header.orientation));
    }
    if (!preview.bitmap.isNull())
        return turned(preview.bitmap, turnFor(*raw, 1));
    return developed(*raw);
}

namespace {

QImage thumbnailOf(libraw_data_t &opened, int longSide, QSize *full)
{
    libraw_data_t *raw = &opened;
    const Embedded preview = embedded(*raw);
    QImage picture;
    if (!preview.jpeg.isEmpty()) {
        Jpeg::Header header;
        // The header is filled in by the decoder and supplies both the orientation and the stored
        // size used below.
        picture = Jpeg::decodeReduced(reinterpret_cast<const uchar *>(preview.jpeg.constData()),
                                      size_t(preview.jpeg.size()), longSide, &header);
        const int turn = turnFor(*raw, header.orientation);
        // The header's size, swapped for a quarter turn (6 or 8), so full is upright.
        QSize size(header.width, header.height);
        if (turn == 6 || turn == 8)
            size.transpose();
        if (full)
            *full = size;
        return turned(picture, turn);
    }
    // A thumbnail never develops: a file without a preview fails here.
    if (preview.bitmap.isNull())
        throw PictureFailure::raw(LIBRAW_NO_THUMBNAIL);
    picture = turned(preview.bitmap, turnFor(*raw, 1));
    // The bitmap is not scaled, so its turned size is already the full upright size.
    if (full)
        *full = picture.size();
    return picture;
}

} // namespace

QImage decodeForThumbnail(const QByteArray &data, int longSide, QSize *full)
{
    // The temporary reader lives to the end of this statement, so it stays open through
    // thumbnailOf and is closed afterwards.
    return thumbnailOf(*open(data), longSide, full);
}

QImage decodeFileForThumbnail(const QByteArray &path, int longSide, QSize *full)
{
    // Opened by us first: only a regular file (never a FIFO LibRaw would wait
    // on), and the same file LibRaw then reads.
    FileSource file(path);
    // Declared after file, so the reader is closed before the file is.
    const Reader raw = newReader();
    check(libraw().libraw_open_file(raw.get(), file.procPath().constData()));
    return thumbnailOf(*raw, longSide, full);
}

} // namespace Raw
