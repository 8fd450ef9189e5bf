#pragma once
#include <QIcon>
#include <QSize>

// The look of the thumbnail view of a file list: each entry a picture with
// its name under it. Pictures (.jpg, .bmp) show their thumbnail once it is
// made, a "broken picture" icon when they cannot be read; every other file
// shows the desktop theme's icon for its type, and is never read.
namespace ThumbnailView {

// The side of the square a thumbnail is drawn in, in pixels; thumbnails are
// made at the 128-pixel size of the shared cache and kept at this size.
inline constexpr int IconSide = 64;

// The memory each file list keeps its shown thumbnails in: 32 MiB, some 2,000
// thumbnails of 64 pixels (16 KiB each); the least recently shown go first.
inline constexpr qint64 MemoryBudget = qint64(32) << 20;

// The size of one entry's cell: the icon, and one line of its name under it.
QSize cellSize(const QFontMetrics &metrics);

// The type icon of a file by its name alone (the file is not opened):
// QMimeDatabase and the icon theme, a plain file icon when the theme has none.
QIcon iconForName(const QString &name);
// The icon of a picture that cannot be read.
QIcon brokenPictureIcon();

} // namespace ThumbnailView
