#pragma once
#include <QByteArray>
#include <QSize>
#include <QtGlobal>

#include <cstddef>

// The Exif orientation of a camera picture: how the rows stored in the file
// are to be turned to stand upright. The eight values of the Exif tag 0x0112:
//   1 as stored                  5 mirrored along the main diagonal
//   2 mirrored left to right     6 turned a quarter clockwise
//   3 turned half a turn         7 mirrored along the other diagonal
//   4 mirrored top to bottom     8 turned a quarter anticlockwise
// Values 5 to 8 swap the picture's width and height.
namespace ExifOrientation {

inline constexpr int AsStored = 1;

// The orientation given by the bytes of a JPEG APP1 segment (after its
// length), read with libexif from the first image directory (the main
// picture's; the thumbnail's is not looked at). A segment that is no Exif
// block, a damaged one, a missing tag, a tag of another type than SHORT or a
// value outside 1 to 8 give AsStored. The bytes are only read.
int fromApp1(const uchar *data, size_t length);

// What a thumbnail maker takes from an APP1 segment in one reading: the main
// picture's orientation (as fromApp1) and the JPEG thumbnail the block
// carries (its bytes as stored; empty when there is none).
struct Block
{
    int orientation = AsStored;
    QByteArray thumbnail;
};
Block blockFromApp1(const uchar *data, size_t length);

inline bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

inline QSize upright(int storedWidth, int storedHeight, int orientation)
{
    return swapsSides(orientation) ? QSize(storedHeight, storedWidth) : QSize(storedWidth, storedHeight);
}

} // namespace ExifOrientation
