#include "core/picture/qtimagefile.h"
#include "core/picture/picturefailure.h"
#include "core/picture/picturelimits.h"

#include <QBuffer>
#include <QImageReader>

namespace QtImageFile {

namespace {

// A reader for exactly this format: no guessing by content, and Qt's own
// allocation bound raised to ours, which is checked first.
void prepare(QImageReader &reader, const QByteArray &format)
{
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    // Qt's bound is process-wide: set once, by whichever thread reads first.
    static const bool raised = [] {
        QImageReader::setAllocationLimit(int(PictureLimits::MaxPicturePixels * 4 / (1024 * 1024)));
        return true;
    }();
    Q_UNUSED(raised);
}

[[noreturn]] void fail(const QImageReader &reader)
{
    throw PictureFailure::imageReader(int(reader.error()));
}

bool swaps(QImageIOHandler::Transformations transformation)
{
    return transformation & QImageIOHandler::TransformationRotate90;
}

// The area a GIF's first frame needs: Qt's reader grows the logical screen
// to hold a frame that reaches beyond it, so the frame's own size in its
// descriptor counts too. Walks the blocks before the first frame; a file cut
// short or not a GIF gives an empty size (the reader then says what is wrong).
QSize gifFirstFrameArea(QIODevice *device)
{
    const QByteArray head = device->peek(qint64(1) << 20);
    auto byte = [&](qsizetype at) { return at < head.size() ? int(uchar(head[at])) : -1; };
    auto le16 = [&](qsizetype at) { return byte(at) < 0 || byte(at + 1) < 0 ? -1 : byte(at) | (byte(at + 1) << 8); };
    if (head.size() < 13 || !head.startsWith("GIF"))
        return QSize();
    int width = le16(6), height = le16(8);
    qsizetype at = 13;
    if (byte(10) & 0x80)
        at += 3 * (qsizetype(2) << (byte(10) & 0x07));
    while (byte(at) == 0x21) { // extensions: a label, then sub-blocks to an empty one
        at += 2;
        while (byte(at) > 0)
            at += 1 + byte(at);
        if (byte(at) < 0)
            return QSize();
        ++at;
    }
    if (byte(at) == 0x2C && le16(at + 7) >= 0) {
        width = qMax(width, le16(at + 1) + le16(at + 5));
        height = qMax(height, le16(at + 3) + le16(at + 7));
    }
    return QSize(width, height);
}

// The canvas an extended WebP ('VP8X': animations, pictures with alpha or
// metadata) claims. Qt's reader holds the whole canvas, and refuses one
// beyond its allocation bound before it tells any size.
QSize webpCanvas(QIODevice *device)
{
    const QByteArray head = device->peek(30);
    if (head.size() < 30 || !head.startsWith("RIFF") || head.mid(8, 8) != "WEBPVP8X")
        return QSize();
    const auto le24 = [&](int at) {
        return int(uchar(head[at])) | (int(uchar(head[at + 1])) << 8) | (int(uchar(head[at + 2])) << 16);
    };
    return QSize(1 + le24(24), 1 + le24(27));
}

QSize checkedSize(QImageReader &reader)
{
    if (reader.format() == "webp") {
        const QSize canvas = webpCanvas(reader.device());
        if (canvas.isValid() && !PictureLimits::fits(canvas.width(), canvas.height()))
            throw PictureLimits::tooLarge(canvas.width(), canvas.height());
    }
    if (!reader.canRead())
        fail(reader);
    const QSize stored = reader.size();
    if (!stored.isValid())
        fail(reader);
    if (!PictureLimits::fits(stored.width(), stored.height()))
        throw PictureLimits::tooLarge(stored.width(), stored.height());
    if (reader.format() == "gif") {
        const QSize area = gifFirstFrameArea(reader.device());
        if (area.isValid() && !PictureLimits::fits(area.width(), area.height()))
            throw PictureLimits::tooLarge(area.width(), area.height());
    }
    return swaps(reader.transformation()) ? stored.transposed() : stored;
}

QImage asRgb(QImage image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

} // namespace

QByteArray formatOf(const QByteArray &extension)
{
    const QByteArray lower = extension.toLower();
    if (lower == ".png")
        return "png";
    if (lower == ".webp")
        return "webp";
    if (lower == ".tif" || lower == ".tiff")
        return "tiff";
    if (lower == ".gif")
        return "gif";
    return {};
}

QSize readSize(QIODevice *device, const QByteArray &format)
{
    QImageReader reader(device, format);
    prepare(reader, format);
    return checkedSize(reader);
}

QImage read(QIODevice *device, const QByteArray &format, int longSide, QSize *full)
{
    QImageReader reader(device, format);
    prepare(reader, format);
    const QSize size = checkedSize(reader);
    if (full)
        *full = size;
    if (longSide > 0 && (size.width() > longSide || size.height() > longSide)) {
        // The scaled size is of the stored picture: the turn comes after.
        QSize stored = swaps(reader.transformation()) ? size.transposed() : size;
        stored.scale(longSide, longSide, Qt::KeepAspectRatio);
        reader.setScaledSize(stored.expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        fail(reader);
    // A GIF frame beyond its logical screen is cut to the screen, the
    // picture's size as the file gives it.
    if (!reader.scaledSize().isValid() && image.size() != size)
        image = image.copy(QRect(QPoint(0, 0), size));
    return asRgb(std::move(image));
}

QImage read(const QByteArray &data, const QByteArray &format, int longSide, QSize *full)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, format, longSide, full);
}

} // namespace QtImageFile
