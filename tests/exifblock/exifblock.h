#pragma once
#include <QByteArray>

// An Exif block made with libexif, "Exif\0\0" first, as a camera puts it in
// a JPEG's APP1 segment: the orientation (1 to 8) in the first directory
// and, when given, a JPEG thumbnail (libexif writes the second directory
// pointing at it). Shared by the thumbnail tests and the thumbnail benchmark.
QByteArray exifBlock(int orientation, const QByteArray &thumbnail);
