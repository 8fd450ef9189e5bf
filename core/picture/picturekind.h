#pragma once
#include <QByteArray>

// Which files are pictures, and of which kind: the one table that Add's
// renumbering, the preview and the picture holder all ask.
namespace PictureKinds {

enum class Kind { None, Bitmap, Jpeg };

// The picture extensions, lower case with the dot, and the kind each gives.
struct Entry
{
    const char *extension;
    Kind kind;
};
inline constexpr Entry pictureExtensions[] = {{".jpg", Kind::Jpeg}, {".bmp", Kind::Bitmap}};

// The kind of a file by its extension (dot included), ASCII letter case
// ignored; None for anything that is no picture.
Kind kindOf(const QByteArray &extension);

inline bool isPictureExtension(const QByteArray &extension)
{
    return kindOf(extension) != Kind::None;
}

} // namespace PictureKinds
