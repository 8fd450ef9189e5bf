#pragma once
#include "core/picture/picturekind.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

class QPainter;
class QRect;

// The picture holder: holds at most one picture of any kind that has a
// preview (PictureKinds), its kind chosen by the extension of the file it
// loads. Copies share
// the loaded picture (and its decoding), as the preview window's image keeps
// a copy of the holder the double click loaded.
class Picture
{
public:
    using Kind = PictureKinds::Kind;

    // Loads a file, its kind by its extension (PictureKinds): a JPEG picture
    // has its header read now and decodes when it is first drawn; the other
    // kinds decode now: a bitmap, a HEIF file's primary image, a PNG, WebP or
    // TIFF picture or a GIF's first frame, a RAW file's largest embedded
    // preview (developed at half size where it has none), all upright. Throws
    // PictureFailure (an extension with no preview, a file that cannot be
    // opened, the readers' errors, a picture too large to hold, checked
    // before it is decoded) or std::bad_alloc, and then keeps the picture it
    // had.
    void loadFile(const QByteArray &path);

    // The same for bytes in memory.
    void loadJpeg(const QByteArray &data);
    void loadBitmap(const QByteArray &data);

    Kind kind() const;
    bool isEmpty() const { return !m_graphic; }
    QSize size() const;
    int width() const { return size().width(); }
    int height() const { return size().height(); }

    // The picture as drawn on a display of the given colour depth (a JPEG
    // picture decodes to a 236-colour palette on 8 bits or fewer), decoded at
    // the first call. The first call of a JPEG picture whose data fails throws
    // the JPEG error; later calls give a null image.
    QImage image(int displayDepth = 32) const;

    // Draws the part `area` of the picture unscaled, the picture's top-left
    // corner at the painter's origin. Throws like image().
    void draw(QPainter &painter, const QRect &area) const;

    class Graphic;

private:
    std::shared_ptr<Graphic> m_graphic;
};
