/*
 * Loads one picture into a shared Graphic and answers for it through Picture's forwarding methods,
 * which give an empty kind, a zero size or a null image when nothing is loaded. A JPEG graphic
 * keeps the file's bytes and header and decodes only on its first image() call, to a palette when
 * the display depth is 8 or less. Every other kind decodes at load time into a BitmapGraphic.
 * Files other than bitmaps are read whole in memory, so their size is checked first. Each loader
 * replaces m_graphic only after the new graphic is fully built, so a throw keeps the previous
 * picture.
 */
#include "core/picture/picture.h"
#include "core/picture/bmpreader.h"
#include "core/picture/bytesource.h"
#include "core/picture/heifreader.h"
#include "core/picture/jpegdecoder.h"
#include "core/picture/picturelimits.h"
#include "core/picture/picturefailure.h"
#include "core/picture/picturekind.h"
#include "core/picture/qtimagefile.h"
#include "core/picture/rawreader.h"
#include "platform/paths.h"

#include <QFile>
#include <QPainter>
#include <QRect>

#include <utility>

class Picture::Graphic
{
public:
    virtual ~Graphic() = default;
    virtual Kind kind() const = 0;
    virtual QSize size() const = 0;
    virtual QImage image(int displayDepth) = 0;
};

namespace {

// A picture decoded when it is loaded: a bitmap, and the kinds whose readers
// decode whole (HEIF, Qt's image kinds, a RAW file's preview).
class BitmapGraphic : public Picture::Graphic
{
public:
    explicit BitmapGraphic(QImage image, Picture::Kind kind = Picture::Kind::Bitmap)
        : m_image(std::move(image)), m_kind(kind)
    {
    }
    Picture::Kind kind() const override { return m_kind; }
    QSize size() const override { return m_image.size(); }
    QImage image(int) override { return m_image; }

private:
    QImage m_image;
    Picture::Kind m_kind;
};

QByteArray readWhole(FileSource &file, const QByteArray &path)
{
    // The JPEG byte cap applies to every kind read whole (HEIF, Qt's kinds, RAW), checked from the
    // file's size before any byte is read.
    if (file.size() > PictureLimits::MaxJpegFileBytes)
        throw PictureLimits::fileTooLarge(path);
    return file.readAll();
}

// A JPEG picture keeps the file's bytes and its header until it is first
// drawn; then it decodes once and keeps the decoded picture instead.
class JpegGraphic : public Picture::Graphic
{
public:
    // The header is read in the constructor, so a damaged or too-large JPEG throws while loading,
    // before the holder's graphic is replaced.
    explicit JpegGraphic(QByteArray data)
        : m_data(std::move(data)), m_header(Jpeg::readHeader(m_data))
    {
    }
    Picture::Kind kind() const override { return Picture::Kind::Jpeg; }
    QSize size() const override { return QSize(m_header.width, m_header.height); }

    QImage image(int displayDepth) override
    {
        if (m_state == State::Loaded) {
            // A fatal error shows once: whatever happens, the data is gone.
            const QByteArray data = std::exchange(m_data, QByteArray());
            // Set before decoding: if decode throws, the state stays Failed with the data already
            // dropped, and later calls return the null m_image without decoding again.
            m_state = State::Failed;
            m_image = Jpeg::decode(data, displayDepth <= 8);
            m_state = State::Decoded;
        }
        return m_image;
    }

private:
    enum class State { Loaded, Decoded, Failed };
    QByteArray m_data;
    Jpeg::Header m_header;
    QImage m_image;
    State m_state = State::Loaded;
};

} // namespace

void Picture::loadFile(const QByteArray &path)
{
    const QByteArray extension = Paths::extension(path);
    const PictureKinds::Kind kind = PictureKinds::kindOf(extension);
    if (!PictureKinds::hasPreview(kind))
        throw PictureFailure::unknownKind(extension);

    FileSource file(path);
    switch (kind) {
    case Kind::Jpeg:
        m_graphic = std::make_shared<JpegGraphic>(readWhole(file, path));
        break;
    case Kind::Heif:
        m_graphic = std::make_shared<BitmapGraphic>(Heif::decode(readWhole(file, path)), kind);
        break;
    case Kind::QtImage:
        m_graphic = std::make_shared<BitmapGraphic>(
            QtImageFile::read(readWhole(file, path), QtImageFile::formatOf(extension)), kind);
        break;
    case Kind::Raw:
        m_graphic = std::make_shared<BitmapGraphic>(Raw::decode(readWhole(file, path)), kind);
        break;
    default:
        // The default case reads straight from the open file rather than reading it whole, and
        // leaves the graphic's kind as Kind::Bitmap.
        m_graphic = std::make_shared<BitmapGraphic>(Bmp::read(file));
        break;
    }
}

void Picture::loadJpeg(const QByteArray &data)
{
    m_graphic = std::make_shared<JpegGraphic>(data);
}

void Picture::loadBitmap(const QByteArray &data)
{
    m_graphic = std::make_shared<BitmapGraphic>(Bmp::read(data));
}

Picture::Kind Picture::kind() const
{
    return m_graphic ? m_graphic->kind() : Kind::None;
}

QSize Picture::size() const
{
    return m_graphic ? m_graphic->size() : QSize(0, 0);
}

QImage Picture::image(int displayDepth) const
{
    return m_graphic ? m_graphic->image(displayDepth) : QImage();
}

void Picture::draw(QPainter &painter, const QRect &area) const
{
    if (!m_graphic)
        return;
    // A painter with no device counts as a 32-bit display, so a JPEG then decodes to RGB32 rather
    // than to a palette.
    const QImage picture = m_graphic->image(painter.device() ? painter.device()->depth() : 32);
    if (picture.isNull())
        return;
    // Only the overlap of the area with the picture is drawn, at the same coordinates; an area
    // wholly outside the picture draws nothing.
    const QRect part = area.intersected(picture.rect());
    if (!part.isEmpty())
        painter.drawImage(part.topLeft(), picture, part);
}
