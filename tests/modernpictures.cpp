/*
 * Builds small picture files in memory for tests and fuzz seeds: HEIF through libheif's encoder,
 * and GIF and DNG (a little-endian TIFF) byte by byte. The remaining helpers change the size that
 * an existing PNG, JPEG, WebP, TIFF or ISO box file states, and keep its picture data. The DNG
 * writer first lays out the raw samples and an optional JPEG preview. It then appends directories
 * with writeDirectory, the raw one before the first so that its offset is known, and finally
 * patches the header's first-directory offset. libheif errors surface as std::runtime_error
 * through ok(), and so do the claim helpers when they find nothing to patch.
 */
#include "modernpictures.h"

#include <libheif/heif.h>

#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace ModernPictures {

// Columns below width / 2 take the left colour and the rest take the right one: a width of 5 gives
// two left columns and three right ones.
QImage halves(int width, int height, QRgb left, QRgb right)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, x < width / 2 ? left : right);
    return picture;
}

namespace {

// Turns any libheif error into a std::runtime_error carrying libheif's message, so each call in
// heic() either succeeds or ends the encoding by exception.
void ok(const heif_error &error)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(error.message);
}

// The write callback handed to heif_context_write: userdata is the QByteArray given there, and
// each chunk is appended to it; it reports success every time.
heif_error appendTo(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

} // namespace

QByteArray heic(const QImage &picture, int orientation, int thumbnailBox)
{
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    ok(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
    heif_encoder_set_lossy_quality(encoder, 95);
    // The picture is copied into an 8-bit interleaved RGB plane of three bytes per pixel; rows
    // start every stride bytes, which libheif may make larger than 3 * w, and alpha is dropped.
    const int w = picture.width(), h = picture.height();
    heif_image *image = nullptr;
    ok(heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image));
    ok(heif_image_add_plane(image, heif_channel_interleaved, w, h, 8));
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = picture.pixel(x, y);
            uint8_t *p = plane + y * stride + x * 3;
            p[0] = uint8_t(qRed(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(qBlue(c));
        }
    // The same options, orientation included, serve both the main picture and the thumbnail.
    heif_encoding_options *options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    heif_image_handle *handle = nullptr;
    ok(heif_context_encode_image(context, image, encoder, options, &handle));
    // A positive thumbnailBox adds a thumbnail of the same image scaled to fit a box of that size;
    // zero or less adds none.
    if (thumbnailBox > 0)
        ok(heif_context_encode_thumbnail(context, image, handle, encoder, options, thumbnailBox, nullptr));
    QByteArray file;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = appendTo;
    ok(heif_context_write(context, &writer, &file));
    heif_encoding_options_free(options);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return file;
}

QByteArray gif(int width, int height, const std::vector<QRgb> &frames)
{
    // Writes a GIF89a with one full-size frame per colour, at most four; frame f is filled
    // entirely with index f of the global table.
    QByteArray out("GIF89a");
    auto le16 = [&](int v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    le16(width);
    le16(height);
    // A global table of 4 colours: the frames' first ones.
    out.append(char(0x80 | 0x01)).append('\0').append('\0');
    for (int i = 0; i < 4; ++i) {
        const QRgb c = i < int(frames.size()) ? frames[size_t(i)] : qRgb(0, 0, 0);
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    for (size_t f = 0; f < frames.size() && f < 4; ++f) {
        // A graphic control extension: 10/100 s, replace the frame.
        out.append("\x21\xF9\x04\x08\x0A\x00\x00\x00", 8);
        out.append(',');
        le16(0);
        le16(0);
        le16(width);
        le16(height);
        out.append('\0');
        // LZW of code size 2 with a clear code before every two pixels, so
        // the codes stay 3 bits wide.
        out.append(char(2));
        // Codes are packed least significant bit first: after two 3-bit codes, 6 bits wait in
        // bits; a third brings count to 9, one byte goes out and 1 bit stays.
        QByteArray codes;
        quint32 bits = 0;
        int count = 0;
        auto put = [&](int code) {
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                codes.append(char(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        // For a 12 by 8 frame that is 96 pixels, 48 clear codes and one end code: 145 codes of 3
        // bits, 435 bits, so 55 bytes of data.
        const qint64 pixels = qint64(width) * height;
        for (qint64 p = 0; p < pixels; ++p) {
            if (p % 2 == 0)
                put(4);
            put(int(f));
        }
        // Code 5 ends the data; a partial last byte goes out with its unused high bits zero.
        put(5);
        if (count > 0)
            codes.append(char(bits & 0xFF));
        // The data goes out in sub-blocks of at most 255 bytes, each preceded by its length, and a
        // zero byte ends the frame's blocks.
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const qsizetype n = qMin<qsizetype>(255, codes.size() - at);
            out.append(char(n)).append(codes.mid(at, n));
        }
        out.append('\0');
    }
    out.append(';');
    return out;
}

namespace {

// One directory entry: values holds SHORT, LONG or SRATIONAL numbers, and bytes holds the contents
// of BYTE and ASCII entries, whose count is then their byte length.
struct Tag
{
    quint16 tag;
    quint16 type; // 3 SHORT, 4 LONG, 1 BYTE, 2 ASCII, 10 SRATIONAL
    std::vector<quint32> values;
    QByteArray bytes; // for ASCII and BYTE
};

// Writes a directory at the end of `file` (its extra data after it) and
// returns its offset; `next` is the next directory's offset.
quint32 writeDirectory(QByteArray &file, std::vector<Tag> tags, quint32 next)
{
    // Entries are sorted by tag because TIFF expects ascending tags. The directory is a 2-byte
    // count, 12 bytes per entry and a 4-byte next offset, and out-of-line values start right after
    // it: 9 entries at offset 1000 give dataAt 1000 + 2 + 108 + 4 = 1114.
    std::sort(tags.begin(), tags.end(), [](const Tag &a, const Tag &b) { return a.tag < b.tag; });
    const quint32 at = quint32(file.size());
    const quint32 dataAt = at + 2 + 12 * quint32(tags.size()) + 4;
    QByteArray extra;
    QByteArray dir;
    auto le16 = [](QByteArray &b, quint32 v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto le32 = [&](QByteArray &b, quint32 v) { le16(b, v & 0xFFFF); le16(b, v >> 16); };
    le16(dir, quint32(tags.size()));
    for (const Tag &t : tags) {
        QByteArray value;
        if (t.type == 1 || t.type == 2) {
            value = t.bytes;
        } else if (t.type == 10) {
            for (quint32 v : t.values) {
                le32(value, v);
                le32(value, 1);
            }
        } else {
            for (quint32 v : t.values)
                (t.type == 3 ? le16(value, v) : le32(value, v));
        }
        const quint32 count = t.type == 1 || t.type == 2 ? quint32(t.bytes.size()) : quint32(t.values.size());
        le16(dir, t.tag);
        le16(dir, t.type);
        le32(dir, count);
        // Values of up to 4 bytes sit in the entry, zero-padded; longer ones go to the extra data
        // at dataAt plus what it already holds, padded to an even length so that the next value
        // starts on a word boundary.
        if (value.size() <= 4) {
            dir.append(value.leftJustified(4, '\0'));
        } else {
            le32(dir, dataAt + quint32(extra.size()));
            extra.append(value);
            if (extra.size() % 2)
                extra.append('\0');
        }
    }
    le32(dir, next);
    file.append(dir).append(extra);
    return at;
}

// Overwrites 4 bytes in place; dng() uses it to fill the header's directory offset once that
// offset is known.
void setLe32(QByteArray &file, int at, quint32 v)
{
    qToLittleEndian<quint32>(v, file.data() + at);
}

} // namespace

QByteArray dng(const QByteArray &preview, int previewWidth, int previewHeight, int orientation, int rawWidth,
               int rawHeight)
{
    // A little-endian TIFF header whose first-directory offset stays zero until setLe32 fills it
    // at the end.
    QByteArray file("II*\0\0\0\0\0", 8);
    // The raw samples: a gentle CFA pattern.
    const quint32 rawAt = quint32(file.size());
    const qint64 samples = qint64(rawWidth) * rawHeight;
    // Samples are written only up to 4096 by 4096 pixels; above that, the strip's byte count
    // claims 0xFFFFFFF0 bytes that the file does not hold. Each 16-bit sample is 1000 + 100 * ((x
    // + y) mod 4), which cycles 1000, 1100, 1200, 1300 along a row.
    const bool small = samples <= 4096 * 4096;
    if (small) {
        for (int y = 0; y < rawHeight; ++y)
            for (int x = 0; x < rawWidth; ++x) {
                const quint16 v = quint16(1000 + 100 * ((x + y) % 4));
                file.append(char(v & 0xFF)).append(char(v >> 8));
            }
    }
    const quint32 rawBytes = small ? quint32(samples * 2) : 0xFFFFFFF0u;
    quint32 previewAt = 0;
    if (!preview.isEmpty()) {
        previewAt = quint32(file.size());
        file.append(preview);
    }
    // Padding keeps the directories that follow at an even offset.
    if (file.size() % 2)
        file.append('\0');

    // The raw directory is written first so that its offset can go into tag 330 of the first
    // directory; its strip starts at rawAt, right after the header.
    const std::vector<Tag> raw = {
        {254, 4, {0}, {}},
        {256, 4, {quint32(rawWidth)}, {}},
        {257, 4, {quint32(rawHeight)}, {}},
        {258, 3, {16}, {}},
        {259, 3, {1}, {}},
        {262, 3, {32803}, {}},
        {273, 4, {rawAt}, {}},
        {277, 3, {1}, {}},
        {278, 4, {quint32(rawHeight)}, {}},
        {279, 4, {rawBytes}, {}},
        {33421, 3, {2, 2}, {}},
        {33422, 1, {}, QByteArray("\x00\x01\x01\x02", 4)},
        {50714, 4, {0}, {}},       // BlackLevel
        {50717, 4, {4095}, {}},    // WhiteLevel
    };
    const quint32 rawDir = writeDirectory(file, raw, 0);

    // Tag 254 records whether a preview exists, and with a preview the first directory also takes
    // the preview's tags, so it describes the JPEG stored at previewAt.
    std::vector<Tag> first = {
        {254, 4, {quint32(preview.isEmpty() ? 0 : 1)}, {}},
        {271, 2, {}, QByteArray("Pelmora\0", 8)},
        {272, 2, {}, QByteArray("Test camera\0", 12)},
        {274, 3, {quint32(orientation)}, {}},
        {330, 4, {rawDir}, {}},
        {50706, 1, {}, QByteArray("\x01\x04\x00\x00", 4)},
        {50708, 2, {}, QByteArray("Pelmora Test camera\0", 20)},
        {50721, 10, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {}}, // ColorMatrix1
        {50778, 3, {21}, {}},                         // CalibrationIlluminant1
    };
    if (!preview.isEmpty()) {
        const std::vector<Tag> previewTags = {
            {256, 4, {quint32(previewWidth)}, {}},
            {257, 4, {quint32(previewHeight)}, {}},
            {258, 3, {8, 8, 8}, {}},
            {259, 3, {7}, {}},
            {262, 3, {6}, {}},
            {273, 4, {previewAt}, {}},
            {277, 3, {3}, {}},
            {278, 4, {quint32(previewHeight)}, {}},
            {279, 4, {quint32(preview.size())}, {}},
        };
        first.insert(first.end(), previewTags.begin(), previewTags.end());
    }
    const quint32 firstDir = writeDirectory(file, first, 0);
    setLe32(file, 4, firstDir);
    return file;
}

// Overwrites the values as big-endian 32-bit words after every occurrence of the four-character
// type, starting offset bytes past the type's end, and throws when the type never occurs. With
// offset 4 and two values, bytes 8 to 15 past the type's start change.
QByteArray patchBox(QByteArray file, const char *type, int offset, const std::vector<quint32> &values)
{
    qsizetype at = file.indexOf(QByteArray(type, 4));
    if (at < 0)
        throw std::runtime_error("no such box");
    for (; at >= 0; at = file.indexOf(QByteArray(type, 4), at + 4))
        for (size_t i = 0; i < values.size(); ++i)
            qToBigEndian<quint32>(values[i], file.data() + at + 4 + offset + 4 * qsizetype(i));
    return file;
}

namespace {

// The bitwise, reflected CRC-32 that PNG uses: the mask 0u - (crc & 1) is all ones only when the
// low bit is set, so the polynomial is xored in only then.
quint32 crc32(const char *data, qsizetype size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

QByteArray pngClaiming(const QByteArray &png, quint32 width, quint32 height)
{
    // After the 8-byte signature, the length fills bytes 8 to 11 and the type fills 12 to 15,
    // followed by width at 16 and height at 20. The CRC over the type and 13 data bytes (17 bytes
    // from 12) is recomputed and stored at 29.
    QByteArray file = png;
    // The header chunk follows the 8-byte signature: length, "IHDR", 13 bytes, CRC.
    qToBigEndian<quint32>(width, file.data() + 16);
    qToBigEndian<quint32>(height, file.data() + 20);
    qToBigEndian<quint32>(crc32(file.constData() + 12, 17), file.data() + 29);
    return file;
}

QByteArray jpegClaiming(QByteArray jpeg, quint16 width, quint16 height)
{
    // Scans from after the start marker for the first C0, C1 or C2 frame header. Past the FF come
    // the 2-byte length and the precision byte, so height lies 5 bytes in and width 7. Throws when
    // no such header lies before the last 9 bytes.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            qToBigEndian<quint16>(height, jpeg.data() + i + 5);
            qToBigEndian<quint16>(width, jpeg.data() + i + 7);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

QByteArray webpClaiming(const QByteArray &webp, quint32 width, quint32 height)
{
    // "RIFF", size, "WEBP", then chunks: the picture's ("VP8 " or "VP8L",
    // an "ALPH" before a lossy one) become the frame's.
    if (!webp.startsWith("RIFF") || webp.mid(8, 4) != "WEBP")
        throw std::runtime_error("no WebP");
    // Only the picture chunks are kept, each with its header and padding; a chunk spans 8 header
    // bytes plus its stated length, rounded up to even, so a 13-byte payload takes 22 bytes.
    QByteArray frame;
    for (qsizetype at = 12; at + 8 <= webp.size();) {
        const QByteArray type = webp.mid(at, 4);
        const qsizetype length = 8 + qsizetype(qFromLittleEndian<quint32>(webp.constData() + at + 4));
        const qsizetype padded = length + (length % 2);
        if (type == "VP8 " || type == "VP8L" || type == "ALPH")
            frame += webp.mid(at, padded);
        at += padded;
    }
    if (frame.isEmpty())
        throw std::runtime_error("no WebP picture");
    const auto le24 = [](quint32 value) {
        const char bytes[3] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF)};
        return QByteArray(bytes, 3);
    };
    const auto chunk = [](const char *type, const QByteArray &payload) {
        QByteArray c(type, 4);
        char size[4];
        qToLittleEndian<quint32>(quint32(payload.size()), size);
        c += QByteArray(size, 4) + payload;
        if (payload.size() % 2)
            c += '\0';
        return c;
    };
    // The canvas: animated, width x height; one frame of the picture at its corner.
    QByteArray header(4, '\0');
    // The canvas width and height are stored minus one in 24 bits each, after the 4-byte flags
    // field.
    header[0] = char(0x02);
    header += le24(width - 1) + le24(height - 1);
    QByteArray animation(6, '\0');
    QByteArray placed = le24(0) + le24(0);
    // The frame's own size comes from decoding the input with Qt's WebP reader, so the frame keeps
    // its real size at 0,0 inside the claimed canvas, with a duration of 100 and zero flags.
    const QImage picture = QImage::fromData(webp, "webp");
    placed += le24(quint32(picture.width() - 1)) + le24(quint32(picture.height() - 1)) + le24(100) + QByteArray(1, '\0');
    QByteArray body = "WEBP" + chunk("VP8X", header) + chunk("ANIM", animation) + chunk("ANMF", placed + frame);
    char size[4];
    // The RIFF size counts the body, including "WEBP", but not the first 8 bytes.
    qToLittleEndian<quint32>(quint32(body.size()), size);
    return "RIFF" + QByteArray(size, 4) + body;
}

// Rewrites the width (256) and height (257) entries of the first directory in place: a SHORT entry
// keeps only the low 16 bits of the claim, and any other type takes all 32. Only little-endian
// files are accepted, since every read here assumes that byte order.
QByteArray tiffClaiming(QByteArray tiff, quint32 width, quint32 height)
{
    if (!tiff.startsWith("II*"))
        throw std::runtime_error("no little-endian TIFF");
    const quint32 directory = qFromLittleEndian<quint32>(tiff.constData() + 4);
    const quint16 entries = qFromLittleEndian<quint16>(tiff.constData() + directory);
    for (quint16 i = 0; i < entries; ++i) {
        char *entry = tiff.data() + directory + 2 + 12 * i;
        const quint16 tag = qFromLittleEndian<quint16>(entry);
        const quint16 type = qFromLittleEndian<quint16>(entry + 2);
        if (tag != 256 && tag != 257)
            continue;
        const quint32 value = tag == 256 ? width : height;
        if (type == 3)
            qToLittleEndian<quint16>(quint16(value), entry + 8);
        else
            qToLittleEndian<quint32>(value, entry + 8);
    }
    return tiff;
}

} // namespace ModernPictures
