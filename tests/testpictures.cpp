/*
 * Builds small picture files in memory for tests: an uncompressed bitmap by hand, JPEGs through
 * libjpeg, and an Exif block holding only an orientation. Both JPEG builders go through
 * MemoryJpeg, which sets up a compressor writing into a malloc'd buffer; the caller adjusts cinfo,
 * starts compression, hands over one scanline at a time and takes the bytes from finish().
 * exifOrientation() gives the bytes that jpegOf() can write as its APP1 segment.
 */
#include "testpictures.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace TestPictures {

namespace {

// Little-endian, as the bitmap header needs: 54 goes out as 36 00 00 00.
void put32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A JPEG written into memory: the compressor set up with the size and the
// colour space, the data taken as a QByteArray at the end.
class MemoryJpeg
{
public:
    MemoryJpeg(int width, int height, int components, J_COLOR_SPACE space)
    {
        // The error manager must be in place before jpeg_create_compress, and jpeg_set_defaults
        // must follow in_color_space because the defaults it picks depend on that colour space.
        cinfo.err = jpeg_std_error(&m_err);
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &m_buffer, &m_size);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = components;
        cinfo.in_color_space = space;
        jpeg_set_defaults(&cinfo);
    }
    ~MemoryJpeg()
    {
        jpeg_destroy_compress(&cinfo);
        // The buffer is the one jpeg_mem_dest allocated, so it is freed only after the compressor
        // is destroyed.
        std::free(m_buffer);
    }
    MemoryJpeg(const MemoryJpeg &) = delete;
    MemoryJpeg &operator=(const MemoryJpeg &) = delete;

    void writeRow(unsigned char *row)
    {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }

    QByteArray finish()
    {
        jpeg_finish_compress(&cinfo);
        // The bytes are copied, so the returned array outlives the buffer freed by the destructor.
        return QByteArray(reinterpret_cast<const char *>(m_buffer), qsizetype(m_size));
    }

    jpeg_compress_struct cinfo;

private:
    jpeg_error_mgr m_err;
    unsigned char *m_buffer = nullptr;
    unsigned long m_size = 0;
};

} // namespace

QByteArray bmp24(int width, int height, QRgb colour)
{
    // Each row is padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    QByteArray b("BM");
    // File size: the 14-byte file header plus the 40-byte info header, then the rows.
    put32(b, quint32(54 + rowBytes * height));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, quint32(width));
    put32(b, quint32(height));
    // Planes (1) in the low 16 bits and bits per pixel (24) in the high 16, which little-endian
    // order writes as two consecutive fields.
    put32(b, 1 | (24 << 16));
    // Compression, image size, two resolutions and the two colour counts, all zero.
    for (int i = 0; i < 6; ++i)
        put32(b, 0);
    QByteArray row(rowBytes, '\0');
    for (int x = 0; x < width; ++x) {
        // Pixels are stored blue, green, red; the height is positive, so the rows run bottom-up,
        // which here makes no difference since every row is the same.
        row[3 * x] = char(qBlue(colour));
        row[3 * x + 1] = char(qGreen(colour));
        row[3 * x + 2] = char(qRed(colour));
    }
    for (int y = 0; y < height; ++y)
        b += row;
    return b;
}

QByteArray jpeg(JpegKind kind, int width, int height, int quality)
{
    MemoryJpeg writer(width, height, kind == JpegKind::Gray ? 1 : kind == JpegKind::Cmyk ? 4 : 3,
                      kind == JpegKind::Gray ? JCS_GRAYSCALE : kind == JpegKind::Cmyk ? JCS_CMYK : JCS_RGB);
    jpeg_compress_struct &cinfo = writer.cinfo;
    // TRUE keeps the quantization values within baseline limits.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (kind == JpegKind::Progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_scan_info scans[MAX_COMPONENTS];
    if (kind == JpegKind::ScanPerComponent) {
        for (int i = 0; i < cinfo.num_components; ++i)
            scans[i] = jpeg_scan_info{1, {i, 0, 0, 0}, 0, 63, 0, 0};
        cinfo.scan_info = scans;
        cinfo.num_scans = cinfo.num_components;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(width) * size_t(cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < cinfo.input_components; ++c)
                row[size_t(x * cinfo.input_components + c)] = static_cast<unsigned char>(
                    c == 0 ? x * 255 / width : c == 1 ? y * 255 / height : ((x / 8 + y / 8) % 2) * 200 + c);
        writer.writeRow(row.data());
    }
    QByteArray data = writer.finish();
    if (kind == JpegKind::MissingTable) {
        // SOF0: marker, length, precision, height, width, component count,
        // then per component its id, sampling factors and table number.
        const qsizetype sof = data.indexOf("\xFF\xC0");
        // Offset 12 past the marker is the first component's table number (marker 2 bytes, length
        // 2, precision 1, height 2, width 2, count 1, id 1, sampling 1), pointed here at table 3,
        // which the file does not contain.
        data[sof + 12] = char(3);
    }
    return data;
}

QByteArray jpegOf(const QImage &picture, JpegInk ink, const QByteArray &app1)
{
    // RGB32 makes every scanline an array of QRgb whatever the source format.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    const bool cmyk = ink != JpegInk::Rgb;
    MemoryJpeg writer(width, height, cmyk ? 4 : 3, cmyk ? JCS_CMYK : JCS_RGB); // CMYK: with Adobe's segment
    jpeg_compress_struct &cinfo = writer.cinfo;
    if (ink == JpegInk::AdobeYcck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    // The CMYK defaults write Adobe's segment; plain CMYK turns it off.
    if (ink == JpegInk::Cmyk)
        cinfo.write_Adobe_marker = FALSE;
    if (!app1.isEmpty())
        cinfo.write_JFIF_header = FALSE;
    // Sampling factors of 1 in every component mean no colour subsampling; this comes after the
    // colour space is set, since setting it resets these factors.
    for (int i = 0; i < cinfo.num_components; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The segment can only be written between jpeg_start_compress and the first scanline.
    if (!app1.isEmpty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(app1.constData()),
                          unsigned(app1.size()));
    std::vector<unsigned char> row(size_t(width) * size_t(cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(int(cinfo.next_scanline)));
        for (int x = 0; x < width; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            unsigned char *p = row.data() + size_t(x) * size_t(cinfo.input_components);
            if (!cmyk) {
                p[0] = static_cast<unsigned char>(r);
                p[1] = static_cast<unsigned char>(g);
                p[2] = static_cast<unsigned char>(b);
                continue;
            }
            // The black ink takes what the three colours share.
            const int k = 255 - qMax(r, qMax(g, b));
            int ink4[4] = {0, 0, 0, k};
            if (k < 255)
                for (int c = 0; c < 3; ++c)
                    ink4[c] = ((255 - (c == 0 ? r : c == 1 ? g : b) - k) * 255 + (255 - k) / 2) / (255 - k);
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<unsigned char>(ink == JpegInk::Cmyk ? ink4[c] : 255 - ink4[c]);
        }
        writer.writeRow(row.data());
    }
    return writer.finish();
}

QByteArray exifOrientation(int value, bool bigEndian)
{
    // The Exif identifier and its two zero bytes; the TIFF offsets below count from after them.
    QByteArray b("Exif", 4);
    b.append('\0').append('\0');
    auto put16 = [&](quint32 v) {
        if (bigEndian)
            b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
        else
            b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    };
    auto put32 = [&](quint32 v) {
        if (bigEndian) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    };
    // The byte order mark, then 42, which identifies a TIFF header in that order.
    b.append(bigEndian ? "MM" : "II");
    put16(42);
    put32(8);       // the first directory, counted from the TIFF header
    put16(1);       // one entry:
    put16(0x0112);  //   orientation
    put16(3);       //   SHORT
    put32(1);       //   one value
    // A SHORT fills the first half of the four-byte value field, whatever the byte order.
    put16(quint32(value));
    put16(0);       //   (the value field's other half)
    put32(0);       // no next directory
    return b;
}

} // namespace TestPictures
