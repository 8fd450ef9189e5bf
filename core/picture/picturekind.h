#pragma once
#include <QByteArray>

// Which files are pictures (and videos), and of which kind: the one table that
// the renumbering of a theme, the thumbnails, the preview and the picture
// holder all ask.
namespace PictureKinds {

enum class Kind {
    None,     // no picture: a note, a program, anything else
    Bitmap,   // Windows bitmaps, our own reader
    Jpeg,     // JPEG through libjpeg
    Heif,     // HEIF/HEIC and AVIF through libheif
    QtImage,  // PNG, WebP, TIFF, GIF through Qt's image readers
    Raw,      // camera RAW files through LibRaw
    Video     // videos: a thumbnail from the desktop's thumbnailers, no preview
};

// The extensions, lower case with the dot, and the kind each gives.
struct Entry
{
    const char *extension;
    Kind kind;
};
inline constexpr Entry pictureExtensions[] = {
    {".jpg", Kind::Jpeg},    {".jpeg", Kind::Jpeg},   {".jpe", Kind::Jpeg},    {".jfif", Kind::Jpeg},
    {".bmp", Kind::Bitmap},
    {".heic", Kind::Heif},   {".heif", Kind::Heif},   {".hif", Kind::Heif},    {".avif", Kind::Heif},
    {".png", Kind::QtImage}, {".webp", Kind::QtImage}, {".tif", Kind::QtImage}, {".tiff", Kind::QtImage},
    {".gif", Kind::QtImage},
    {".dng", Kind::Raw},     {".cr2", Kind::Raw},     {".cr3", Kind::Raw},     {".nef", Kind::Raw},
    {".nrw", Kind::Raw},     {".arw", Kind::Raw},     {".orf", Kind::Raw},     {".rw2", Kind::Raw},
    {".raf", Kind::Raw},     {".pef", Kind::Raw},     {".srw", Kind::Raw},
    {".mp4", Kind::Video},   {".mov", Kind::Video},   {".m4v", Kind::Video},   {".mts", Kind::Video},
    {".m2ts", Kind::Video},  {".avi", Kind::Video},   {".3gp", Kind::Video},
};

// The kind of a file by its extension (dot included), ASCII letter case
// ignored; None for anything else.
Kind kindOf(const QByteArray &extension);

// A picture the preview shows (every kind but videos).
inline bool hasPreview(Kind kind)
{
    return kind != Kind::None && kind != Kind::Video;
}

// A file the thumbnail view asks a thumbnail for (pictures and videos).
inline bool hasThumbnail(Kind kind)
{
    return kind != Kind::None;
}

// A file a theme's rename renumbers under the theme's new name (pictures and
// videos); every other file keeps its name.
inline bool isNumbered(Kind kind)
{
    return kind != Kind::None;
}

// A picture the preview can show, by its extension.
inline bool isPictureExtension(const QByteArray &extension)
{
    return hasPreview(kindOf(extension));
}

inline bool hasThumbnail(const QByteArray &extension)
{
    return hasThumbnail(kindOf(extension));
}

inline bool isNumbered(const QByteArray &extension)
{
    return isNumbered(kindOf(extension));
}

} // namespace PictureKinds
