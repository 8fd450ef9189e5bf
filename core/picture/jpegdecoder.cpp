#include "core/picture/jpegdecoder.h"
#include "core/picture/exiforientation.h"
#include "core/picture/orientedrows.h"
#include "core/picture/picturelimits.h"
#include "core/picture/picturememory.h"
#include "core/picture/picturefailure.h"

#include <QList>
#include <QRgb>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

// Everything between setjmp and a possible longjmp below is plain C data:
// a longjmp out of libjpeg must never skip a C++ destructor. C++ objects (the
// image, the row table) live in the callers' frames, outside the jumps.

namespace {

// The most memory libjpeg may take for the pictures that it must hold whole
// while decoding: the coefficients of a progressive file (or of a sequential
// one whose components come in scans of their own), 2 bytes for each of the
// 64 of a block, that is 2 to 6 bytes a pixel; and, for a colour picture on
// a palette display, the RGB picture its two-pass quantizer reads twice,
// 3 bytes a pixel. Enough for a 170-megapixel progressive photograph with
// subsampled colour, or 89 megapixels without; beyond it a picture is too
// large to show, as it would need twice its own memory or more.
constexpr qint64 WholePictureBudget = qint64(512) << 20;

// The limit handed to libjpeg's memory manager, which has no backing store:
// whole-picture buffers beyond it stop the decoding with
// JERR_NO_BACKING_STORE. The budget above is checked first; this margin
// leaves the rest of the library's working memory out of that check.
constexpr qint64 LibraryMemoryLimit = WholePictureBudget + (qint64(64) << 20);

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
};

extern "C" void errorExit(j_common_ptr cinfo)
{
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    manager->code = manager->pub.msg_code;
    std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are not shown, nor written to stderr.
extern "C" void emitMessage(j_common_ptr, int) { }
extern "C" void outputMessage(j_common_ptr) { }

// One decompressor with its error manager. The C++ side owns it; the
// protected stages below use it.
struct Decompressor
{
    jpeg_decompress_struct cinfo;
    ErrorManager error;

    Decompressor()
    {
        std::memset(&cinfo, 0, sizeof cinfo);
        cinfo.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = errorExit;
        error.pub.emit_message = emitMessage;
        error.pub.output_message = outputMessage;
        error.code = 0;
    }
    // Also right after a failed creation: libjpeg then left no memory pool.
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

// The JPEG error for a code of the library; its out-of-memory error is the
// program's own out-of-memory error.
[[noreturn]] void throwJpegError(int code)
{
    if (code == JERR_OUT_OF_MEMORY)
        throw std::bad_alloc();
    throw PictureFailure::jpeg(code);
}

// Each stage returns true when it ran through, false after a fatal error of
// the library, whose message code is then in error.code.

bool protectedCreate(Decompressor *d)
{
    if (setjmp(d->error.jump))
        return false;
    jpeg_create_decompress(&d->cinfo); // fails only when its first pool cannot be had
    return true;
}

// Reads the header, keeping the APP1 segments (the Exif block is one).
bool protectedReadHeader(Decompressor *d, const uchar *data, size_t size, bool *multipleScans)
{
    if (setjmp(d->error.jump))
        return false;
    jpeg_mem_src(&d->cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&d->cinfo, TRUE);
    *multipleScans = jpeg_has_multiple_scans(&d->cinfo);
    return true;
}

// scaleEighths: the output scale in eighths of the stored size, 1 to 8
// (libjpeg's reduced decodings, 8 being full size).
bool protectedStart(Decompressor *d, bool palette, int scaleEighths)
{
    if (setjmp(d->error.jump))
        return false;
    jpeg_decompress_struct *cinfo = &d->cinfo;
    cinfo->scale_num = unsigned(scaleEighths);
    cinfo->scale_denom = 8;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->do_block_smoothing = TRUE;
    cinfo->mem->max_memory_to_use = long(LibraryMemoryLimit);
    const bool grayscale = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    // CMYK and YCCK pictures come out as C, M, Y, K bytes (libjpeg turns
    // YCCK into CMYK): RGB is made of them on their way into the picture.
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    if (grayscale || palette) {
        // libjpeg quantizes gray and CMYK in one pass, with fixed levels of
        // each component (192 CMYK colours), RGB in two.
        cinfo->out_color_space = grayscale ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = Jpeg::PaletteColours;
        cinfo->two_pass_quantize = TRUE;
        cinfo->dither_mode = JDITHER_FS;
    } else if (cmyk) {
        cinfo->out_color_space = JCS_CMYK;
        cinfo->quantize_colors = FALSE;
    } else {
        // The byte order of QImage::Format_RGB32 (0xffRRGGBB as a native
        // 32-bit word), the fourth byte set to 0xff by the library.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        cinfo->out_color_space = JCS_EXT_BGRA;
#else
        cinfo->out_color_space = JCS_EXT_ARGB;
#endif
        cinfo->quantize_colors = FALSE;
    }
    jpeg_start_decompress(cinfo);
    return true;
}

// Reads the next `count` rows (fewer only when the library gives none).
bool protectedReadRows(Decompressor *d, JSAMPROW *rows, JDIMENSION count, JDIMENSION *read)
{
    if (setjmp(d->error.jump))
        return false;
    jpeg_decompress_struct *cinfo = &d->cinfo;
    *read = 0;
    while (*read < count && cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows + *read, count - *read);
        if (got == 0)
            break; // cannot happen with a memory source; never loop for ever
        *read += got;
    }
    // jpeg_finish_decompress is left out on purpose: it would only read on to
    // the end marker, and nothing after the last row changes the picture.
    return true;
}

// The Exif orientation of the first APP1 segment that is an Exif block.
int orientationOf(const jpeg_decompress_struct &cinfo)
{
    static const char exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= sizeof exifHeader
            && std::memcmp(m->data, exifHeader, sizeof exifHeader) == 0)
            return ExifOrientation::fromApp1(m->data, m->data_length);
    }
    return ExifOrientation::AsStored;
}

// The bytes of libjpeg's whole-picture coefficient buffer: one block of 64
// two-byte coefficients for each 8 x 8 pixels of each component, the rows
// and columns of blocks rounded up to whole groups of the sampling factors.
qint64 coefficientBytes(const jpeg_decompress_struct &cinfo)
{
    qint64 bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info &c = cinfo.comp_info[i];
        const qint64 h = qMax(c.h_samp_factor, 1), v = qMax(c.v_samp_factor, 1);
        const qint64 columns = (qint64(c.width_in_blocks) + h - 1) / h * h;
        const qint64 rows = (qint64(c.height_in_blocks) + v - 1) / v * v;
        bytes += columns * rows * qint64(sizeof(JBLOCK));
    }
    return bytes;
}

// Creates the decompressor and reads the header; throws on failure, and
// with the too-large error for a picture beyond the pixel bound or one whose
// coefficients libjpeg would hold whole beyond the budget. Gives the bytes
// of those coefficients in `wholePicture`.
Jpeg::Header begin(Decompressor &d, const uchar *data, size_t size, qint64 *wholePicture = nullptr)
{
    bool multipleScans = false;
    if (!protectedCreate(&d) || !protectedReadHeader(&d, data, size, &multipleScans))
        throwJpegError(d.error.code);
    const jpeg_decompress_struct &cinfo = d.cinfo;
    Jpeg::Header header;
    header.orientation = orientationOf(cinfo);
    // (A JPEG frame's sides are at most 65535.)
    const QSize upright = ExifOrientation::upright(int(cinfo.image_width), int(cinfo.image_height),
                                                   header.orientation);
    header.width = upright.width();
    header.height = upright.height();
    header.grayscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    header.progressive = cinfo.progressive_mode;
    if (!PictureLimits::fits(cinfo.image_width, cinfo.image_height))
        throw PictureLimits::tooLarge(header.width, header.height);
    const qint64 coefficients = multipleScans ? coefficientBytes(cinfo) : 0;
    if (coefficients > WholePictureBudget)
        throw PictureLimits::tooLarge(header.width, header.height);
    if (wholePicture)
        *wholePicture = coefficients;
    return header;
}

// Decodes at scaleEighths / 8 of the stored size (1 to 8), or, when
// scaleEighths is 0, at the smallest such scale whose longer side is still at
// least `longSide` pixels (each side then at least its share of `longSide`).
QImage decodeAt(const uchar *data, size_t size, bool palette, int scaleEighths, int longSide, Jpeg::Header *headerOut)
{
    Decompressor d;
    qint64 wholePicture = 0;
    const Jpeg::Header header = begin(d, data, size, &wholePicture);
    if (headerOut)
        *headerOut = header;
    if (scaleEighths == 0) {
        const qint64 longer = qMax(d.cinfo.image_width, d.cinfo.image_height);
        scaleEighths = 8;
        while (scaleEighths > 1 && (scaleEighths - 1) * longer >= 8 * qint64(longSide))
            --scaleEighths;
    }
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    // The two-pass quantizer of a colour picture on a palette display holds
    // the whole RGB picture too (output size: the full scale asked for below).
    if (palette && !cmyk && !header.grayscale)
        wholePicture += qint64(d.cinfo.image_width) * d.cinfo.image_height * 3;
    if (wholePicture > WholePictureBudget)
        throw PictureLimits::tooLarge(header.width, header.height);
    if (!protectedStart(&d, palette, scaleEighths)) {
        if (d.error.code == JERR_NO_BACKING_STORE)
            throw PictureLimits::tooLarge(header.width, header.height);
        throwJpegError(d.error.code);
    }

    const jpeg_decompress_struct &cinfo = d.cinfo;
    const bool indexed = cinfo.quantize_colors;
    if (!PictureLimits::fits(cinfo.output_width, cinfo.output_height))
        throw PictureLimits::tooLarge(cinfo.output_width, cinfo.output_height);
    const QSize upright = ExifOrientation::upright(int(cinfo.output_width), int(cinfo.output_height),
                                                   header.orientation);
    QImage image = PictureMemory::allocate(upright.width(), upright.height(),
                                           indexed ? QImage::Format_Indexed8 : QImage::Format_RGB32);

    // libjpeg writes every row straight into the image, or into a strip of
    // rows that the orientation turns into columns of it. Adobe's writers
    // store CMYK inverted and mark their files with their own segment.
    const bool invertedInk = cmyk && cinfo.saw_Adobe_marker;
    const OrientedRows::Ink ink = !cmyk || indexed ? OrientedRows::Ink::AsIs
                                  : invertedInk    ? OrientedRows::Ink::InvertedCmyk
                                                   : OrientedRows::Ink::Cmyk;
    OrientedRows rows(image, int(cinfo.output_width), int(cinfo.output_height), header.orientation, ink);
    while (!rows.done()) {
        int count = 0;
        JSAMPROW *into = rows.next(&count);
        JDIMENSION read = 0;
        if (!protectedReadRows(&d, into, JDIMENSION(count), &read))
            throwJpegError(d.error.code);
        rows.written(int(read));
        if (read < JDIMENSION(count))
            break;
    }
    rows.finish();

    if (indexed) {
        // The quantizer's colour map, padded with black so that every index
        // an 8-bit pixel can hold names a colour.
        QList<QRgb> colours(256, qRgb(0, 0, 0));
        const int count = qMin(cinfo.actual_number_of_colors, 256);
        for (int i = 0; i < count; ++i) {
            if (cinfo.out_color_components == 1) {
                const int v = cinfo.colormap[0][i];
                colours[i] = qRgb(v, v, v);
            } else if (cinfo.out_color_components == 4) {
                colours[i] = OrientedRows::rgbOfInk(cinfo.colormap[0][i], cinfo.colormap[1][i],
                                                    cinfo.colormap[2][i], cinfo.colormap[3][i], invertedInk);
            } else {
                colours[i] = qRgb(cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i]);
            }
        }
        image.setColorTable(colours);
    }
    return image;
}

} // namespace

namespace Jpeg {

Header readHeader(const uchar *data, size_t size)
{
    Decompressor d;
    return begin(d, data, size);
}

Header readHeader(const QByteArray &data)
{
    return readHeader(reinterpret_cast<const uchar *>(data.constData()), size_t(data.size()));
}

QImage decode(const uchar *data, size_t size, bool palette)
{
    return decodeAt(data, size, palette, 8, 0, nullptr);
}

QImage decodeReduced(const uchar *data, size_t size, int longSide, Header *header)
{
    return decodeAt(data, size, false, 0, qMax(longSide, 1), header);
}

QImage decode(const QByteArray &data, bool palette)
{
    return decode(reinterpret_cast<const uchar *>(data.constData()), size_t(data.size()), palette);
}

} // namespace Jpeg
