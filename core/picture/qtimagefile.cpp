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

QSize checkedSize(QImageReader &reader)
{
    if (!reader.canRead())
        fail(reader);
    const QSize stored = reader.size();
    if (!stored.isValid())
        fail(reader);
    if (!PictureLimits::fits(stored.width(), stored.height()))
        throw PictureLimits::tooLarge(stored.width(), stored.height());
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
