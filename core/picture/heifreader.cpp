#include "core/picture/heifreader.h"
#include "core/picture/heiflibrary.h"
#include "core/picture/picturefailure.h"
#include "core/picture/picturelimits.h"

#include <QtEndian>

#include <cstring>
#include <memory>
#include <vector>

namespace Heif {

namespace {

void check(const heif_error &error)
{
    if (error.code != heif_error_Ok)
        throw PictureFailure::heif(int(error.code), int(error.subcode));
}

// libheif, loaded on the first picture; without it (not installed) a HEIF
// picture cannot be decoded, as with a missing codec.
const HeifLibrary &heif()
{
    const HeifLibrary *library = HeifLibrary::get();
    if (!library)
        throw PictureFailure::heif(int(heif_error_Unsupported_feature), int(heif_suberror_Unsupported_codec));
    return *library;
}

struct ContextFree
{
    void operator()(heif_context *c) const { heif().heif_context_free(c); }
};
struct HandleRelease
{
    void operator()(heif_image_handle *h) const { heif().heif_image_handle_release(h); }
};
struct ImageRelease
{
    void operator()(heif_image *i) const { heif().heif_image_release(i); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

// The file opened from the caller's bytes (not copied: they outlive the
// context). libheif keeps its own bound on a side as well.
Context open(const QByteArray &data, bool oneThread = false)
{
    Context context(heif().heif_context_alloc());
    if (!context)
        throw std::bad_alloc();
    // The thumbnail makers already run one picture per thread; the preview
    // lets libheif decode a tiled picture's tiles side by side.
    if (oneThread)
        heif().heif_context_set_max_decoding_threads(context.get(), 0);
    check(heif().heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr));
    return context;
}

Handle primary(heif_context *context)
{
    heif_image_handle *handle = nullptr;
    check(heif().heif_context_get_primary_image_handle(context, &handle));
    return Handle(handle);
}

QSize checkedSize(const heif_image_handle *handle)
{
    const int width = heif().heif_image_handle_get_width(handle);
    const int height = heif().heif_image_handle_get_height(handle);
    // The coded size may be larger than the shown one (a crop); both are held.
    const int ispeWidth = heif().heif_image_handle_get_ispe_width(handle);
    const int ispeHeight = heif().heif_image_handle_get_ispe_height(handle);
    if (!PictureLimits::fits(width, height))
        throw PictureLimits::tooLarge(width, height);
    if ((ispeWidth > 0 || ispeHeight > 0) && !PictureLimits::fits(ispeWidth, ispeHeight))
        throw PictureLimits::tooLarge(ispeWidth, ispeHeight);
    return QSize(width, height);
}

// The picture's size before its rotation: the one the coded streams have.
QSize codedSize(const heif_image_handle *handle)
{
    const int w = heif().heif_image_handle_get_ispe_width(handle), h = heif().heif_image_handle_get_ispe_height(handle);
    if (w > 0 && h > 0)
        return QSize(w, h);
    const QSize shown = checkedSize(handle);
    const int longer = qMax(shown.width(), shown.height());
    return QSize(longer, longer);
}

// Reads the bits of an HEVC parameter set, its emulation prevention bytes
// (0x03 after two zero bytes) left out.
class BitReader
{
public:
    BitReader(const uchar *data, qsizetype size)
    {
        int zeros = 0;
        for (qsizetype i = 0; i < size; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            m_bytes.push_back(data[i]);
        }
    }
    bool ok() const { return m_ok; }
    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_at >= qint64(m_bytes.size()) * 8) {
                m_ok = false;
                return 0;
            }
            value = (value << 1) | ((m_bytes[size_t(m_at >> 3)] >> (7 - (m_at & 7))) & 1);
            ++m_at;
        }
        return value;
    }
    quint32 unsignedExpGolomb()
    {
        int zeros = 0;
        while (m_ok && bits(1) == 0)
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        return zeros == 0 ? 0 : ((quint32(1) << zeros) - 1 + bits(zeros));
    }

private:
    std::vector<uchar> m_bytes;
    qint64 m_at = 0;
    bool m_ok = true;
};

// The picture size an HEVC sequence parameter set (a NAL unit, its two-byte
// header first) gives the decoder; empty when it cannot be read.
QSize spsSize(const uchar *nal, qsizetype size)
{
    BitReader r(nal + 2, size - 2);
    r.bits(4); // video parameter set
    const int subLayers = int(r.bits(3));
    r.bits(1);
    r.bits(88); // the general profile
    r.bits(8);  // the general level
    std::vector<std::pair<bool, bool>> present;
    for (int i = 0; i < subLayers; ++i) {
        const bool profile = r.bits(1);
        const bool level = r.bits(1);
        present.emplace_back(profile, level);
    }
    if (subLayers > 0)
        for (int i = subLayers; i < 8; ++i)
            r.bits(2);
    for (const auto &[profile, level] : present) {
        if (profile)
            r.bits(88);
        if (level)
            r.bits(8);
    }
    r.unsignedExpGolomb(); // sequence parameter set id
    if (r.unsignedExpGolomb() == 3) // chroma format
        r.bits(1);
    const quint32 width = r.unsignedExpGolomb();
    const quint32 height = r.unsignedExpGolomb();
    if (!r.ok() || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return QSize();
    return QSize(int(width), int(height));
}

// The boxes between `from` and `to`: each one's type and where its payload
// lies. A box whose size makes no sense ends the list.
struct Box
{
    QByteArray type;
    qsizetype payload;
    qsizetype end;
};
std::vector<Box> boxes(const QByteArray &data, qsizetype from, qsizetype to)
{
    std::vector<Box> found;
    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    while (from + 8 <= to && found.size() < 4096) {
        quint64 size = qFromBigEndian<quint32>(bytes + from);
        qsizetype header = 8;
        if (size == 1) {
            if (from + 16 > to)
                break;
            size = qFromBigEndian<quint64>(bytes + from + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(to - from);
        }
        if (size < quint64(header) || size > quint64(to - from))
            break;
        found.push_back({data.mid(from + 4, 4), from + header, from + qsizetype(size)});
        from += qsizetype(size);
    }
    return found;
}

// The decoder sizes its memory by the HEVC stream's own parameter sets, not
// by the picture size the file's boxes claim: every sequence parameter set of
// the file's HEVC configurations ('hvcC' in meta/iprp/ipco) must claim no
// more than the picture (its coded sides rounded up to the coding blocks),
// or a file of a few bytes claiming a small picture would have the decoder
// allocate gigabytes.
void checkHevcSizes(const QByteArray &data, const QSize &picture)
{
    const qint64 side = qint64(qMax(picture.width(), picture.height())) + 64;
    const qint64 pixels = (qint64(picture.width()) + 64) * (qint64(picture.height()) + 64);
    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (const Box &meta : boxes(data, 0, data.size())) {
        if (meta.type != "meta")
            continue;
        for (const Box &iprp : boxes(data, meta.payload + 4, meta.end)) { // after the version and flags
            if (iprp.type != "iprp")
                continue;
            for (const Box &ipco : boxes(data, iprp.payload, iprp.end)) {
                if (ipco.type != "ipco")
                    continue;
                for (const Box &hvcc : boxes(data, ipco.payload, ipco.end)) {
                    if (hvcc.type != "hvcC")
                        continue;
                    qsizetype p = hvcc.payload + 22; // the configuration's fixed part
                    if (p >= hvcc.end)
                        continue;
                    const int arrays = bytes[p++];
                    for (int a = 0; a < arrays && p + 3 <= hvcc.end; ++a) {
                        const int type = bytes[p] & 0x3F;
                        const int count = (bytes[p + 1] << 8) | bytes[p + 2];
                        p += 3;
                        for (int n = 0; n < count && p + 2 <= hvcc.end; ++n) {
                            const qsizetype length = (bytes[p] << 8) | bytes[p + 1];
                            p += 2;
                            if (p + length > hvcc.end)
                                break;
                            const QSize coded = type == 33 && length > 2 ? spsSize(bytes + p, length) : QSize();
                            if (coded.isValid()
                                && (coded.width() > side || coded.height() > side
                                    || qint64(coded.width()) * coded.height() > pixels))
                                throw PictureLimits::tooLarge(coded.width(), coded.height());
                            p += length;
                        }
                    }
                }
            }
        }
    }
}

// A big-endian number of `bytes` bytes (0 to 8) at `p`; false past `end`.
bool readNumber(const uchar *data, qsizetype &p, qsizetype end, int bytes, quint64 &value)
{
    if (bytes < 0 || bytes > 8 || p + bytes > end)
        return false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | data[p++];
    return true;
}

// The ids of the items whose data is a derived picture's own size: grids
// ('grid') and overlays ('iovl'), from the item information ('iinf').
// Each with whether it is an overlay.
std::vector<std::pair<quint32, bool>> derivedItems(const QByteArray &data, const Box &iinf)
{
    std::vector<std::pair<quint32, bool>> ids;
    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    if (iinf.payload >= iinf.end)
        return ids;
    const qsizetype first = iinf.payload + 4 + (bytes[iinf.payload] == 0 ? 2 : 4); // the entry count
    for (const Box &infe : boxes(data, first, iinf.end)) {
        if (infe.type != "infe" || infe.payload + 4 > infe.end)
            continue;
        const int version = bytes[infe.payload];
        if (version < 2)
            continue;
        qsizetype p = infe.payload + 4;
        quint64 id = 0, protection = 0;
        if (!readNumber(bytes, p, infe.end, version == 2 ? 2 : 4, id) || !readNumber(bytes, p, infe.end, 2, protection)
            || p + 4 > infe.end)
            continue;
        const QByteArray type = data.mid(p, 4);
        if (type == "grid" || type == "iovl")
            ids.emplace_back(quint32(id), type == "iovl");
    }
    return ids;
}

// A grid's or an overlay's descriptor (at least its first 20 bytes, or up to
// the file's end) from where the item location ('iloc') puts the item's
// first extent: in the file, or in the item data box ('idat').
QByteArray itemStart(const QByteArray &data, const Box &iloc, const Box *idat, quint32 wanted)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    qsizetype p = iloc.payload;
    quint64 version = 0, flags = 0, sizes = 0, more = 0, count = 0;
    if (!readNumber(bytes, p, iloc.end, 1, version) || !readNumber(bytes, p, iloc.end, 3, flags)
        || !readNumber(bytes, p, iloc.end, 1, sizes) || !readNumber(bytes, p, iloc.end, 1, more) || version > 2)
        return {};
    const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15), baseSize = int(more >> 4);
    const int indexSize = version >= 1 ? int(more & 15) : 0;
    if (!readNumber(bytes, p, iloc.end, version < 2 ? 2 : 4, count))
        return {};
    for (quint64 item = 0; item < count; ++item) {
        quint64 id = 0, method = 0, reference = 0, base = 0, extents = 0;
        if (!readNumber(bytes, p, iloc.end, version < 2 ? 2 : 4, id))
            return {};
        if (version >= 1 && !readNumber(bytes, p, iloc.end, 2, method))
            return {};
        if (!readNumber(bytes, p, iloc.end, 2, reference) || !readNumber(bytes, p, iloc.end, baseSize, base)
            || !readNumber(bytes, p, iloc.end, 2, extents))
            return {};
        quint64 offset = 0, length = 0, index = 0;
        for (quint64 e = 0; e < extents; ++e) {
            quint64 o = 0, l = 0;
            if (!readNumber(bytes, p, iloc.end, indexSize, index) || !readNumber(bytes, p, iloc.end, offsetSize, o)
                || !readNumber(bytes, p, iloc.end, lengthSize, l))
                return {};
            if (e == 0) {
                offset = o;
                length = l;
            }
        }
        if (id != wanted || extents == 0)
            continue;
        method &= 15;
        qsizetype start = 0, end = data.size();
        if (method == 1 && idat) {
            start = idat->payload;
            end = idat->end;
        } else if (method != 0) {
            return {};
        }
        const quint64 at = base + offset;
        if (at > quint64(end - start))
            return {};
        const qsizetype from = start + qsizetype(at);
        qsizetype size = qMin<qsizetype>(20, end - from);
        if (length > 0 && length < quint64(size))
            size = qsizetype(length);
        return data.mid(from, size);
    }
    return {};
}

// The output size a grid or overlay descriptor gives; empty when unreadable.
QSize derivedSize(const QByteArray &descriptor, bool overlay)
{
    const uchar *bytes = reinterpret_cast<const uchar *>(descriptor.constData());
    qsizetype p = 0;
    quint64 version = 0, flags = 0, width = 0, height = 0;
    if (!readNumber(bytes, p, descriptor.size(), 1, version) || !readNumber(bytes, p, descriptor.size(), 1, flags))
        return {};
    const int field = (flags & 1) ? 4 : 2;
    if (overlay)
        p += 4 * field; // the canvas's fill colour
    else
        p += 2; // the rows and columns
    if (!readNumber(bytes, p, descriptor.size(), field, width) || !readNumber(bytes, p, descriptor.size(), field, height))
        return {};
    return QSize(int(qMin<quint64>(width, 0x7FFFFFFF)), int(qMin<quint64>(height, 0x7FFFFFFF)));
}

// libheif sizes a grid's or an overlay's canvas by the size in the item's own
// data, not by the size its boxes claim: every such item must claim no more
// than the picture, or a file of a few hundred bytes claiming a small picture
// would have gigabytes allocated for its canvas.
void checkDerivedSizes(const QByteArray &data, const QSize &picture)
{
    const qint64 side = qint64(qMax(picture.width(), picture.height())) + 64;
    const qint64 pixels = (qint64(picture.width()) + 64) * (qint64(picture.height()) + 64);
    for (const Box &meta : boxes(data, 0, data.size())) {
        if (meta.type != "meta")
            continue;
        const std::vector<Box> inside = boxes(data, meta.payload + 4, meta.end);
        const Box *idat = nullptr;
        for (const Box &box : inside)
            if (box.type == "idat")
                idat = &box;
        for (const Box &iinf : inside) {
            if (iinf.type != "iinf")
                continue;
            for (const auto &[id, overlay] : derivedItems(data, iinf)) {
                for (const Box &iloc : inside) {
                    if (iloc.type != "iloc")
                        continue;
                    const QByteArray descriptor = itemStart(data, iloc, idat, id);
                    const QSize size = derivedSize(descriptor, overlay);
                    if (size.isEmpty())
                        continue;
                    if (!PictureLimits::fits(size.width(), size.height()) || size.width() > side
                        || size.height() > side || qint64(size.width()) * size.height() > pixels)
                        throw PictureLimits::tooLarge(size.width(), size.height());
                }
            }
        }
    }
}

void releaseImage(void *image)
{
    heif().heif_image_release(static_cast<heif_image *>(image));
}

// Decodes one image (the primary or a thumbnail) upright. The QImage is
// libheif's own RGBA rows, not a copy: it releases them when it goes.
QImage decodeHandle(heif_image_handle *handle, const QSize &coded, const QByteArray &data)
{
    const QSize size = checkedSize(handle);
    checkHevcSizes(data, coded);
    checkDerivedSizes(data, coded);
    const bool alpha = heif().heif_image_handle_has_alpha_channel(handle);
    heif_decoding_options *options = heif().heif_decoding_options_alloc();
    if (!options)
        throw std::bad_alloc();
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    const heif_error error = heif().heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                               options);
    heif().heif_decoding_options_free(options);
    Image image(decoded);
    check(error);

    int stride = 0;
    const uint8_t *plane = heif().heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif().heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif().heif_image_get_height(image.get(), heif_channel_interleaved);
    // What decoded must be what the header claimed, or the picture would be
    // read past its rows.
    if (!plane || width != size.width() || height != size.height() || stride < width * 4
        || heif().heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        throw PictureFailure::heif(int(heif_error_Decoder_plugin_error), 0);

    QImage picture(plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888,
                   releaseImage, image.get());
    if (picture.isNull())
        throw std::bad_alloc();
    image.release(); // now the picture's
    return picture;
}

} // namespace

QSize readSize(const QByteArray &data)
{
    const Context context = open(data);
    return checkedSize(primary(context.get()).get());
}

QImage decode(const QByteArray &data)
{
    const Context context = open(data);
    const Handle main = primary(context.get());
    return decodeHandle(main.get(), codedSize(main.get()), data);
}

QImage decodeForThumbnail(const QByteArray &data, int longSide, QSize *full, bool *fromStored)
{
    const Context context = open(data, true);
    const Handle main = primary(context.get());
    const QSize size = checkedSize(main.get());
    if (full)
        *full = size;
    const bool large = size.width() > longSide || size.height() > longSide;

    const int count = heif().heif_image_handle_get_number_of_thumbnails(main.get());
    if (large && count > 0) {
        std::vector<heif_item_id> ids(static_cast<size_t>(count));
        heif().heif_image_handle_get_list_of_thumbnail_IDs(main.get(), ids.data(), count);
        Handle best;
        qint64 bestPixels = 0;
        for (heif_item_id id : ids) {
            heif_image_handle *thumbnail = nullptr;
            if (heif().heif_image_handle_get_thumbnail(main.get(), id, &thumbnail).code != heif_error_Ok)
                continue;
            Handle candidate(thumbnail);
            const int w = heif().heif_image_handle_get_width(thumbnail), h = heif().heif_image_handle_get_height(thumbnail);
            // Large enough for the thumbnail asked for, and of the picture's
            // proportions (upright the same way).
            const bool serves = qMax(w, h) >= longSide && (w >= h) == (size.width() >= size.height());
            const qint64 pixels = qint64(w) * h;
            if (serves && (!best || pixels < bestPixels)) {
                best = std::move(candidate);
                bestPixels = pixels;
            }
        }
        if (best) {
            try {
                QImage stored = decodeHandle(best.get(), codedSize(main.get()), data);
                if (fromStored)
                    *fromStored = true;
                return stored;
            } catch (const PictureFailure &) {
                // A damaged thumbnail: the picture itself serves.
            }
        }
    }
    if (fromStored)
        *fromStored = false;
    return decodeHandle(main.get(), codedSize(main.get()), data);
}

} // namespace Heif
