#include "core/thumbnail/thumbnailmaker.h"
#include "core/picture/bmpreader.h"
#include "core/picture/bytesource.h"
#include "core/picture/exiforientation.h"
#include "core/picture/heifreader.h"
#include "core/picture/jpegdecoder.h"
#include "core/picture/picturekind.h"
#include "core/picture/picturelimits.h"
#include "core/picture/picturefailure.h"
#include "core/picture/qtimagefile.h"
#include "core/picture/rawreader.h"
#include "platform/paths.h"

#include <QTransform>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>

namespace Thumbnails {

namespace {

// What the head of a JPEG file tells before its picture data: the Exif
// block (an APP1 segment beginning "Exif\0\0") and the stored size of the
// picture (its frame header).
struct JpegHead
{
    QByteArray exif;
    int storedWidth = 0;
    int storedHeight = 0;
};

// Walks the segments from the start of the file to the frame header, reading
// only their markers and lengths, and the Exif segment's bytes. A file that
// is no JPEG, or whose head is damaged, gives an empty head: the decoder then
// says what is wrong with it.
JpegHead readHead(ByteSource &source)
{
    JpegHead head;
    uchar b[9];
    if (source.read(0, b, 2) != 2 || b[0] != 0xFF || b[1] != 0xD8)
        return head;
    qint64 position = 2;
    for (int segments = 0; segments < 256; ++segments) {
        if (source.read(position, b, 4) != 4 || b[0] != 0xFF)
            break;
        const int marker = b[1];
        if (marker == 0xFF) { // a fill byte before the marker
            ++position;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // markers without a length
            position += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // the end, or the picture data before any frame
            break;
        const int length = (b[2] << 8) | b[3];
        if (length < 2)
            break;
        if (marker == 0xE1 && head.exif.isEmpty() && length >= 8) {
            QByteArray payload(length - 2, Qt::Uninitialized);
            if (source.read(position + 4, payload.data(), payload.size()) != payload.size())
                break;
            if (payload.startsWith(QByteArray("Exif\0\0", 6)))
                head.exif = payload;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (source.read(position + 4, b, 5) != 5)
                break;
            head.storedHeight = (b[1] << 8) | b[2];
            head.storedWidth = (b[3] << 8) | b[4];
            break;
        }
        position += 2 + length;
    }
    return head;
}

QImage asRgb(const QImage &image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

// Scales a picture already near the size down to the thumbnail's size.
QImage scaledTo(const QImage &picture, const QSize &pictureSize, int longSide)
{
    const QSize size = fitted(pictureSize, longSide);
    if (picture.size() == size)
        return asRgb(picture);
    return asRgb(picture).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The Exif thumbnail serves when it is no smaller than the thumbnail asked
// for and has the picture's proportions (some cameras put a 4:3 thumbnail
// with black bars in a 16:9 picture's block): both sides as stored.
bool exifThumbnailServes(const QSize &thumbnail, int storedWidth, int storedHeight, int longSide)
{
    if (thumbnail.isEmpty() || storedWidth <= 0 || storedHeight <= 0)
        return false;
    const QSize wanted = fitted(QSize(storedWidth, storedHeight), longSide);
    if (thumbnail.width() < wanted.width() || thumbnail.height() < wanted.height())
        return false;
    // Proportions within 2 %, and never more than a pixel off in the thumbnail.
    const qint64 cross = std::llabs(qint64(thumbnail.width()) * storedHeight - qint64(thumbnail.height()) * storedWidth);
    return cross * 50 <= qint64(thumbnail.height()) * storedWidth && cross <= qMax(storedWidth, storedHeight);
}

Made fromJpegSource(ByteSource &source, int longSide, const std::function<QByteArray()> &whole)
{
    const JpegHead head = readHead(source);
    if (head.storedWidth > 0 && head.storedHeight > 0 && !head.exif.isEmpty()) {
        if (!PictureLimits::fits(head.storedWidth, head.storedHeight))
            throw PictureLimits::tooLarge(head.storedWidth, head.storedHeight);
        const ExifOrientation::Block block = ExifOrientation::blockFromApp1(
            reinterpret_cast<const uchar *>(head.exif.constData()), size_t(head.exif.size()));
        QImage stored;
        if (!block.thumbnail.isEmpty()) {
            try {
                stored = Jpeg::decode(block.thumbnail);
            } catch (const std::exception &) {
                stored = QImage(); // a damaged Exif thumbnail: the picture itself serves
            }
        }
        if (exifThumbnailServes(stored.size(), head.storedWidth, head.storedHeight, longSide)) {
            Made made;
            made.outcome = Outcome::Made;
            made.pictureSize = ExifOrientation::upright(head.storedWidth, head.storedHeight, block.orientation);
            made.image = scaledTo(upright(stored, block.orientation), made.pictureSize, longSide);
            made.fromExif = true;
            return made;
        }
    }
    const QByteArray data = whole();
    Jpeg::Header header;
    const QImage reduced = Jpeg::decodeReduced(reinterpret_cast<const uchar *>(data.constData()),
                                               size_t(data.size()), longSide, &header);
    Made made;
    made.outcome = Outcome::Made;
    made.pictureSize = QSize(header.width, header.height);
    made.image = scaledTo(reduced, made.pictureSize, longSide);
    return made;
}

QByteArray readWhole(const QByteArray &path)
{
    FileSource file(path);
    if (file.size() > PictureLimits::MaxJpegFileBytes)
        throw PictureLimits::fileTooLarge(path);
    return file.readAll();
}

Made madeOf(const QImage &picture, const QSize &full, int longSide)
{
    Made made;
    made.outcome = Outcome::Made;
    made.pictureSize = full;
    made.image = scaledTo(picture, full, longSide);
    return made;
}

} // namespace

QSize fitted(const QSize &size, int longSide)
{
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return QSize();
    if (w <= longSide && h <= longSide)
        return size;
    if (w >= h)
        return QSize(longSide, qMax(1, int((qint64(h) * longSide + w / 2) / w)));
    return QSize(qMax(1, int((qint64(w) * longSide + h / 2) / h)), longSide);
}

QImage upright(const QImage &stored, int orientation)
{
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    case 5: return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6: return stored.transformed(QTransform().rotate(90));
    case 7: return stored.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8: return stored.transformed(QTransform().rotate(270));
    default: return stored;
    }
}

Made fromJpegFile(const QByteArray &path, int longSide)
{
    FileSource file(path);
    return fromJpegSource(file, longSide, [&]() {
        if (file.size() > PictureLimits::MaxJpegFileBytes)
            throw PictureLimits::fileTooLarge(path);
        return file.readAll();
    });
}

Made fromJpegData(const QByteArray &data, int longSide)
{
    MemorySource source(data);
    return fromJpegSource(source, longSide, [&]() { return data; });
}

Made fromBitmap(ByteSource &source, int longSide)
{
    QSize full;
    const QImage reduced = Bmp::readReduced(source, longSide, &full);
    Made made;
    made.outcome = Outcome::Made;
    made.pictureSize = full;
    made.image = scaledTo(reduced, full, longSide);
    return made;
}

Made fromHeif(const QByteArray &data, int longSide)
{
    QSize full;
    const QImage picture = Heif::decodeForThumbnail(data, longSide, &full);
    return madeOf(picture, full, longSide);
}

Made fromQtImage(const QByteArray &data, const QByteArray &format, int longSide)
{
    QSize full;
    const QImage picture = QtImageFile::read(data, format, longSide, &full);
    return madeOf(picture, full, longSide);
}

Made fromRaw(const QByteArray &data, int longSide)
{
    QSize full;
    const QImage picture = Raw::decodeForThumbnail(data, longSide, &full);
    return madeOf(picture, full, longSide);
}

Made fromRawFile(const QByteArray &path, int longSide)
{
    QSize full;
    const QImage picture = Raw::decodeFileForThumbnail(path, longSide, &full);
    return madeOf(picture, full, longSide);
}

Made fromVideo(const QByteArray &path, int longSide, const VideoThumbnailer::Options &options)
{
    Made made;
    const QImage frame = VideoThumbnailer::make(path, longSide, options);
    if (frame.isNull()) {
        made.outcome = Outcome::NotPicture;
        return made;
    }
    return madeOf(frame, frame.size(), longSide);
}

Made make(const QByteArray &path, int longSide, const VideoThumbnailer::Options *videos)
{
    const QByteArray extension = Paths::extension(path);
    const PictureKinds::Kind kind = PictureKinds::kindOf(extension);
    try {
        switch (kind) {
        case PictureKinds::Kind::None: {
            Made made;
            made.outcome = Outcome::NotPicture;
            return made;
        }
        case PictureKinds::Kind::Jpeg:
            return fromJpegFile(path, longSide);
        case PictureKinds::Kind::Bitmap: {
            FileSource file(path);
            return fromBitmap(file, longSide);
        }
        case PictureKinds::Kind::Heif:
            return fromHeif(readWhole(path), longSide);
        case PictureKinds::Kind::QtImage:
            return fromQtImage(readWhole(path), QtImageFile::formatOf(extension), longSide);
        case PictureKinds::Kind::Raw:
            return fromRawFile(path, longSide);
        case PictureKinds::Kind::Video:
            return fromVideo(path, longSide, videos ? *videos : VideoThumbnailer::Options());
        }
    } catch (const std::exception &) {
        // PictureFailure, std::bad_alloc and whatever else a decoder may throw: the
        // file shows as a broken picture, and the next file is made.
    }
    return Made();
}

} // namespace Thumbnails
