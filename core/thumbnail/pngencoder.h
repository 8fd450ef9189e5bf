#pragma once
#include <QByteArray>
#include <QImage>

#include <utility>
#include <vector>

// The PNG files of the thumbnail cache, encoded with libpng for speed: a
// thumbnail is small and written once, so each row is filtered by its left
// neighbour only and compressed by zlib's run-length strategy (some ten times
// faster than Qt's writer at its default, the file some 25 % larger).
namespace Png {

// Text chunks (tEXt): keys and values in Latin-1.
using Texts = std::vector<std::pair<QByteArray, QByteArray>>;

// The picture as an 8-bit RGB PNG (RGBA when it has an alpha channel) with
// the texts; empty when it cannot be encoded (a null picture, no memory).
QByteArray encode(const QImage &picture, const Texts &texts);

} // namespace Png
