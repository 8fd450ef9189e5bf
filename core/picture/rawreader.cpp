#include "core/picture/rawreader.h"
#include "core/picture/bytesource.h"
#include "core/picture/jpegdecoder.h"
#include "core/picture/picturefailure.h"
#include "core/picture/picturelimits.h"

#include <libraw/libraw.h>

#include <QTransform>

#include <memory>
#include <new>

namespace Raw {

namespace {

void check(int result)
{
    if (result == LIBRAW_UNSUFFICIENT_MEMORY)
        throw std::bad_alloc();
    if (result != LIBRAW_SUCCESS)
        throw PictureFailure::raw(result);
}

// A LibRaw reader (large: kept on the heap) opened on the caller's bytes,
// which it only reads and which outlive it.
std::unique_ptr<LibRaw> open(const QByteArray &data)
{
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    check(raw->open_buffer(const_cast<char *>(data.constData()), size_t(data.size())));
    return raw;
}

QImage turned(const QImage &stored, int orientation)
{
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
Embedded embedded(LibRaw &raw)
{
    Embedded preview;
    const int result = raw.unpack_thumb();
    if (result == LIBRAW_UNSUFFICIENT_MEMORY)
        throw std::bad_alloc();
    if (result != LIBRAW_SUCCESS)
        return preview;
    const libraw_thumbnail_t &thumbnail = raw.imgdata.thumbnail;
    if (!thumbnail.thumb || thumbnail.tlength == 0)
        return preview;
    if (thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG) {
        preview.jpeg = QByteArray(thumbnail.thumb, qsizetype(thumbnail.tlength));
    } else if (thumbnail.tformat == LIBRAW_THUMBNAIL_BITMAP && thumbnail.tcolors == 3) {
        const int w = thumbnail.twidth, h = thumbnail.theight;
        if (w <= 0 || h <= 0)
            throw PictureFailure::raw(LIBRAW_DATA_ERROR);
        if (!PictureLimits::fits(w, h))
            throw PictureLimits::tooLarge(w, h);
        if (qint64(thumbnail.tlength) < qint64(w) * h * 3)
            throw PictureFailure::raw(LIBRAW_DATA_ERROR);
        QImage bitmap(w, h, QImage::Format_RGB32);
        if (bitmap.isNull())
            throw std::bad_alloc();
        const uchar *in = reinterpret_cast<const uchar *>(thumbnail.thumb);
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
int turnFor(const LibRaw &raw, int jpegOrientation)
{
    return jpegOrientation == 1 ? orientationOfFlip(raw.imgdata.sizes.flip) : 1;
}

QImage developed(LibRaw &raw)
{
    const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
    if (!PictureLimits::fits(sizes.raw_width, sizes.raw_height))
        throw PictureLimits::tooLarge(sizes.raw_width, sizes.raw_height);
    raw.imgdata.params.half_size = 1;
    raw.imgdata.params.use_camera_wb = 1;
    raw.imgdata.params.output_bps = 8;
    check(raw.unpack());
    check(raw.dcraw_process());
    int error = LIBRAW_SUCCESS;
    libraw_processed_image_t *image = raw.dcraw_make_mem_image(&error);
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)> held(image, LibRaw::dcraw_clear_mem);
    check(error);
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
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

QImage decode(const QByteArray &data)
{
    const std::unique_ptr<LibRaw> raw = open(data);
    const Embedded preview = embedded(*raw);
    if (!preview.jpeg.isEmpty()) {
        const Jpeg::Header header = Jpeg::readHeader(preview.jpeg);
        return turned(Jpeg::decode(preview.jpeg), turnFor(*raw, header.orientation));
    }
    if (!preview.bitmap.isNull())
        return turned(preview.bitmap, turnFor(*raw, 1));
    return developed(*raw);
}

namespace {

QImage thumbnailOf(LibRaw &opened, int longSide, QSize *full)
{
    LibRaw *raw = &opened;
    const Embedded preview = embedded(*raw);
    QImage picture;
    if (!preview.jpeg.isEmpty()) {
        Jpeg::Header header;
        picture = Jpeg::decodeReduced(reinterpret_cast<const uchar *>(preview.jpeg.constData()),
                                      size_t(preview.jpeg.size()), longSide, &header);
        const int turn = turnFor(*raw, header.orientation);
        QSize size(header.width, header.height);
        if (turn == 6 || turn == 8)
            size.transpose();
        if (full)
            *full = size;
        return turned(picture, turn);
    }
    if (preview.bitmap.isNull())
        throw PictureFailure::raw(LIBRAW_NO_THUMBNAIL);
    picture = turned(preview.bitmap, turnFor(*raw, 1));
    if (full)
        *full = picture.size();
    return picture;
}

} // namespace

QImage decodeForThumbnail(const QByteArray &data, int longSide, QSize *full)
{
    return thumbnailOf(*open(data), longSide, full);
}

QImage decodeFileForThumbnail(const QByteArray &path, int longSide, QSize *full)
{
    // Opened by us first: only a regular file (never a FIFO LibRaw would wait
    // on), and the same file LibRaw then reads.
    FileSource file(path);
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    check(raw->open_file(file.procPath().constData()));
    return thumbnailOf(*raw, longSide, full);
}

} // namespace Raw
