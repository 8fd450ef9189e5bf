#pragma once
#include "platform/fileoutcome.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <utility>
#include <vector>

// The thumbnail cache the desktop's programs share, as the freedesktop.org
// Thumbnail Managing Standard lays it out:
//   <root>/normal/<md5>.png     thumbnails of at most 128 x 128
//   <root>/large/<md5>.png      thumbnails of at most 256 x 256
//   <root>/fail/<program>/<md5>.png   files the program could not make one of
// <root> is $XDG_CACHE_HOME/thumbnails ($HOME/.cache/thumbnails when the
// variable is unset or not absolute). <md5> is the MD5 of the file's URI in
// lower-case hex: "file://" and the file's canonical absolute path, each
// byte outside the letters, digits and -._~!$&'()*+,=:@/ written as %XX (so
// names that are not UTF-8 have a URI too). Each PNG carries the text keys
// Thumb::URI and Thumb::MTime (the file's modification time in whole seconds),
// and Thumb::Size, Thumb::Image::Width, Thumb::Image::Height and Software.
// A thumbnail whose URI or MTime differs from the file's does not count.
// Thumbnails are written to a temporary file in their folder and renamed into
// place, mode 0600; the folders are made with mode 0700. Files inside the
// cache itself are never given thumbnails there.
//
// The object holds only names: it can be copied to worker threads, and any
// number of threads may use it at once (each write goes through its own
// temporary file; a rename replaces whole files).
class ThumbnailCache
{
public:
    // `program` names the program's folder under fail/ and is the Software key.
    explicit ThumbnailCache(const QByteArray &root = defaultRoot(), const QByteArray &program = "pelmora");

    static QByteArray defaultRoot();
    const QByteArray &root() const { return m_root; }

    // The folder of a thumbnail size: "normal" up to 128, "large" above.
    static QByteArray flavor(int longSide);
    // The size of the thumbnails kept there (128 or 256).
    static int flavorSide(int longSide) { return longSide <= 128 ? 128 : 256; }

    static QByteArray uriOf(const QByteArray &absolutePath);
    // The MD5 of the URI, lower-case hex, and ".png".
    static QByteArray fileNameOf(const QByteArray &uri);

    // The canonical absolute path of a file (links and "." / ".." resolved),
    // empty when it does not exist.
    static QByteArray canonicalPath(const QByteArray &path);

    // True for a canonical path inside the cache's root.
    bool holds(const QByteArray &canonical) const;

    QByteArray thumbnailPath(const QByteArray &canonical, int longSide) const;
    QByteArray failurePath(const QByteArray &canonical) const;

    enum class Found { Nothing, Thumbnail, Failed };
    struct Entry
    {
        Found found = Found::Nothing;
        QImage image;
        QSize pictureSize; // from Thumb::Image::Width/Height when given
    };
    // Looks for a valid thumbnail of the file (canonical path, modification
    // time in seconds), then for a valid failure record of this program.
    Entry find(const QByteArray &canonical, qint64 mtime, int longSide) const;

    // Writes the thumbnail (or the failure record). Not done when it cannot
    // be written (the cache stays as it was), nor for a file inside the cache
    // or an empty thumbnail (Failed, resp. NotWritten, with no error number).
    FileOutcome store(const QByteArray &canonical, qint64 mtime, qint64 fileSize, const QImage &thumbnail,
                      const QSize &pictureSize, int longSide) const;
    FileOutcome storeFailure(const QByteArray &canonical, qint64 mtime) const;

private:
    FileOutcome writePng(const QByteArray &folder, const QByteArray &name, const QImage &image,
                         const std::vector<std::pair<QByteArray, QByteArray>> &texts) const;

    QByteArray m_root;
    QByteArray m_program;
};
