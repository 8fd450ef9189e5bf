#include "core/picture/orientedrows.h"
#include "core/picture/exiforientation.h"

#include <QRgb>

#include <algorithm>

namespace {

// Rows handed out at a time when each needs work after the decoder wrote it:
// few enough to be still in the cache for it.
constexpr int RowsAtATime = 16;

// The height of the strip of rows turned into columns, in bytes of a column.
constexpr int StripBytes = 256;

// a * b / 255, rounded, for a and b in 0..255.
inline int times(int a, int b)
{
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Without ink a channel is 255; its own ink and the black one darken it:
// R = (255 - C) * (255 - K) / 255, or C * K / 255 with the inks inverted.
inline QRgb rgbOf(int c, int m, int y, int k, bool inverted)
{
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    return qRgb(times(c, k), times(m, k), times(y, k));
}

// C, M, Y, K bytes to an RGB32 pixel in the same four bytes.
void inkToRgb(uchar *row, int width, bool inverted)
{
    auto *out = reinterpret_cast<quint32 *>(row);
    for (int x = 0; x < width; ++x) {
        const uchar *p = row + 4 * x;
        out[x] = rgbOf(p[0], p[1], p[2], p[3], inverted);
    }
}

// The strip's rows, stored rows first..first+count-1, become columns of the
// upright picture: stored pixel (x, y) of a width x height picture goes to
//   5: (y, x)   6: (height-1-y, x)   7: (height-1-y, width-1-x)   8: (y, width-1-x)
template <typename Pixel>
void placeColumns(const uchar *strip, qsizetype stripLine, int count, int first, int width, int height,
                  int orientation, uchar *bits, qsizetype bytesPerLine)
{
    const bool rowIsX = orientation == 5 || orientation == 6;
    const bool columnIsY = orientation == 5 || orientation == 8;
    const Pixel *rows[StripBytes];
    for (int r = 0; r < count; ++r)
        rows[r] = reinterpret_cast<const Pixel *>(strip + r * stripLine);
    for (int x = 0; x < width; ++x) {
        auto *line = reinterpret_cast<Pixel *>(bits + qsizetype(rowIsX ? x : width - 1 - x) * bytesPerLine);
        if (columnIsY) {
            Pixel *out = line + first;
            for (int r = 0; r < count; ++r)
                out[r] = rows[r][x];
        } else {
            Pixel *out = line + (height - 1 - first);
            for (int r = 0; r < count; ++r)
                out[-r] = rows[r][x];
        }
    }
}

} // namespace

QRgb OrientedRows::rgbOfInk(int c, int m, int y, int k, bool inverted)
{
    return rgbOf(c, m, y, k, inverted);
}

OrientedRows::OrientedRows(QImage &picture, int storedWidth, int storedHeight, int orientation, Ink ink)
    : m_bits(picture.bits()),
      m_bytesPerLine(picture.bytesPerLine()),
      m_width(storedWidth),
      m_height(storedHeight),
      m_orientation(orientation >= 1 && orientation <= 8 ? orientation : ExifOrientation::AsStored),
      m_ink(ink),
      m_pixelBytes(picture.depth() / 8)
{
    if (!ExifOrientation::swapsSides(m_orientation)) {
        // Every row straight into its own row of the picture, from the
        // bottom up when turned half a turn or mirrored top to bottom.
        const bool upsideDown = m_orientation == 3 || m_orientation == 4;
        m_rows.resize(size_t(m_height));
        for (int y = 0; y < m_height; ++y)
            m_rows[size_t(y)] = m_bits + qsizetype(upsideDown ? m_height - 1 - y : y) * m_bytesPerLine;
        const bool workOnRows = m_ink != Ink::AsIs || m_orientation == 2 || m_orientation == 3;
        m_batch = workOnRows ? RowsAtATime : qMax(m_height, 1);
    } else {
        // A strip as many rows high as 256 bytes of a line of the picture
        // hold pixels: each of its columns becomes four whole cache lines of
        // one line of the picture. (Fewer rows measured slower, and so did
        // going through the strip in square blocks.)
        const int stripRows = StripBytes / m_pixelBytes;
        const qsizetype stripLine = qsizetype(m_width) * m_pixelBytes;
        m_strip.resize(size_t(stripLine) * size_t(stripRows));
        m_rows.resize(size_t(stripRows));
        for (int r = 0; r < stripRows; ++r)
            m_rows[size_t(r)] = m_strip.data() + r * stripLine;
        m_batch = stripRows;
    }
}

unsigned char **OrientedRows::next(int *count)
{
    if (m_strip.empty()) {
        *count = qMin(m_batch, m_height - m_stored);
        return m_rows.data() + m_stored;
    }
    *count = qMin(m_batch - m_inStrip, m_height - m_stored);
    return m_rows.data() + m_inStrip;
}

void OrientedRows::written(int rows)
{
    if (rows <= 0)
        return;
    if (m_strip.empty()) {
        for (int y = m_stored; y < m_stored + rows; ++y) {
            uchar *row = m_rows[size_t(y)];
            if (m_ink != Ink::AsIs)
                inkToRgb(row, m_width, m_ink == Ink::InvertedCmyk);
            if (m_orientation == 2 || m_orientation == 3) {
                if (m_pixelBytes == 4)
                    std::reverse(reinterpret_cast<quint32 *>(row), reinterpret_cast<quint32 *>(row) + m_width);
                else
                    std::reverse(row, row + m_width);
            }
        }
        m_stored += rows;
        return;
    }
    m_inStrip += rows;
    m_stored += rows;
    if (m_inStrip == m_batch || m_stored == m_height)
        placeStrip();
}

void OrientedRows::finish()
{
    if (!m_strip.empty() && m_inStrip > 0)
        placeStrip();
}

void OrientedRows::placeStrip()
{
    if (m_ink != Ink::AsIs)
        for (int r = 0; r < m_inStrip; ++r)
            inkToRgb(m_rows[size_t(r)], m_width, m_ink == Ink::InvertedCmyk);
    const qsizetype stripLine = qsizetype(m_width) * m_pixelBytes;
    const int first = m_stored - m_inStrip;
    if (m_pixelBytes == 4)
        placeColumns<quint32>(m_strip.data(), stripLine, m_inStrip, first, m_width, m_height, m_orientation,
                              m_bits, m_bytesPerLine);
    else
        placeColumns<uchar>(m_strip.data(), stripLine, m_inStrip, first, m_width, m_height, m_orientation,
                            m_bits, m_bytesPerLine);
    m_inStrip = 0;
}
