#pragma once
#include <QImage>

#include <vector>

// Puts the rows a decoder produces, top to bottom as stored in the file, into
// the upright picture: each row straight into its place when the picture is
// only mirrored or turned half a turn (Exif orientations 1 to 4), through a
// strip of a few rows whose columns become the picture's rows otherwise (5 to
// 8). Four-byte CMYK pixels are turned into RGB32 in place as they arrive, so
// a CMYK picture needs no memory beyond the picture either.
//
// The decoder asks next() where to write, writes up to the given number of
// rows there, reports them to written(), and calls finish() at the end.
class OrientedRows
{
public:
    enum class Ink {
        AsIs,         // the pixels are the picture's own (RGB32 or 8-bit indexes)
        Cmyk,         // C, M, Y, K bytes, 0 no ink
        InvertedCmyk  // C, M, Y, K bytes stored inverted (Adobe's writers): 255 no ink
    };

    // `picture` is the upright picture to fill, Format_RGB32 or
    // Format_Indexed8 (then Ink::AsIs), of the size the orientation gives the
    // stored width and height. Its memory is written, never reallocated.
    OrientedRows(QImage &picture, int storedWidth, int storedHeight, int orientation, Ink ink);

    // Where the next rows go and at most how many of them (count > 0 while
    // rows are missing).
    unsigned char **next(int *count);
    // The decoder wrote `rows` of the rows next() gave.
    void written(int rows);
    bool done() const { return m_stored == m_height; }
    // Puts the rows still held in the strip (a decoding that stopped short)
    // in place.
    void finish();

    // The colour of one CMYK pixel (or palette entry).
    static QRgb rgbOfInk(int c, int m, int y, int k, bool inverted);

private:
    void placeStrip();

    uchar *m_bits;
    qsizetype m_bytesPerLine;
    int m_width;  // as stored
    int m_height; // as stored
    int m_orientation;
    Ink m_ink;
    int m_pixelBytes;
    int m_batch;          // rows handed out at a time
    int m_stored = 0;     // rows of the stored picture the decoder has written
    int m_inStrip = 0;    // of them, rows waiting in the strip
    std::vector<unsigned char *> m_rows;
    std::vector<uchar> m_strip;
};
