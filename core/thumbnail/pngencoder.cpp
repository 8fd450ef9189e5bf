#include "core/thumbnail/pngencoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>

namespace Png {

namespace {

// libpng's errors end the encoding (through the jump set in encode()),
// silently: the caller is told by an empty result.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) { }

void append(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<QByteArray *>(png_get_io_ptr(png));
    try {
        out->append(reinterpret_cast<const char *>(data), qsizetype(length));
    } catch (const std::bad_alloc &) {
        png_error(png, "out of memory");
    }
}

void flush(png_structp) { }

// Writes the rows (RGB888 or RGBA8888) with the text chunks to `out`; false
// on an error of libpng. Only plain values live across its jump point.
bool write(QByteArray &out, const QImage &rows, bool alpha, png_text *chunks, int chunkCount)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    // Runs only, no search for earlier matches: a photograph's filtered rows
    // hardly repeat, and this halves the time for some 6 % more bytes.
    png_set_compression_strategy(png, Z_RLE);
    if (chunkCount > 0)
        png_set_text(png, info, chunks, chunkCount);
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y)
        png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

QByteArray encode(const QImage &picture, const Texts &texts)
{
    if (picture.isNull())
        return QByteArray();
    const bool alpha = picture.hasAlphaChannel();
    const QImage rows = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (rows.isNull())
        return QByteArray();
    std::vector<png_text> chunks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char *>(texts[i].first.constData());
        chunks[i].text = const_cast<char *>(texts[i].second.constData());
        chunks[i].text_length = size_t(texts[i].second.size());
    }
    QByteArray out;
    out.reserve(qsizetype(rows.sizeInBytes() / 2));
    if (!write(out, rows, alpha, chunks.data(), int(chunks.size())))
        return QByteArray();
    return out;
}

} // namespace Png
