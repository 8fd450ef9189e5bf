/*
 * Reads and writes the shared thumbnail cache. Every path comes from the canonical path's escaped
 * URI, hashed, under the root. find reads the flavor's PNG, then this program's failure record;
 * each counts only when its URI and MTime texts match the file. store and storeFailure fill those
 * texts and go through writePng, which makes the folders, encodes the PNG and writes it whole. An
 * empty root makes find return Nothing and every write fail.
 */
#include "core/thumbnail/thumbnailcache.h"
#include "core/thumbnail/pngencoder.h"

#include "platform/paths.h"
#include "platform/privatefiles.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>

namespace {

// Thumb::MTime as written: whole seconds (a fraction some writers add is cut).
bool readsAsTime(const QString &text, qint64 mtime)
{
    // An integer text is compared exactly; otherwise a decimal such as "12.9" is cut toward zero
    // to 12 before the comparison.
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok)
        return whole == mtime;
    const double seconds = text.toDouble(&ok);
    return ok && qint64(seconds) == mtime;
}

// Reads a PNG by its path's bytes (the root may be any bytes).
QImage readPng(const QByteArray &path)
{
    const std::optional<QByteArray> bytes = PrivateFiles::readWhole(path);
    return bytes ? QImage::fromData(*bytes, "png") : QImage();
}

} // namespace

ThumbnailCache::ThumbnailCache(const QByteArray &root, const QByteArray &program)
    : m_root(root), m_program(program)
{
    // Trailing slashes are dropped so paths joined with '/' never double it: "/c//" becomes "/c".
    // The size check keeps a root of "/" as it is.
    while (m_root.size() > 1 && m_root.endsWith('/'))
        m_root.chop(1);
}

QByteArray ThumbnailCache::defaultRoot()
{
    // XDG_CACHE_HOME counts only when absolute; an empty or relative value falls back to HOME, and
    // with no HOME the root is empty, which turns the cache off.
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (cache.startsWith('/'))
        return cache + "/thumbnails";
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        return QByteArray();
    return home + "/.cache/thumbnails";
}

QByteArray ThumbnailCache::flavor(int longSide)
{
    return longSide <= 128 ? QByteArray("normal") : QByteArray("large");
}

QByteArray ThumbnailCache::uriOf(const QByteArray &absolutePath)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray uri("file://");
    uri.reserve(7 + absolutePath.size() * 3);
    for (const char c : absolutePath) {
        const auto b = static_cast<unsigned char>(c);
        // The b != 0 test is needed because strchr also finds the string's terminating NUL, so
        // without it a zero byte would pass as plain. Every other byte is escaped with upper-case
        // digits: a space (0x20) becomes %20, byte 0xE9 becomes %E9.
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
                           || (b != 0 && std::strchr("-._~!$&'()*+,=:@/", b) != nullptr);
        if (plain) {
            uri.append(c);
        } else {
            uri.append('%');
            uri.append(hex[b >> 4]);
            uri.append(hex[b & 0x0F]);
        }
    }
    return uri;
}

QByteArray ThumbnailCache::fileNameOf(const QByteArray &uri)
{
    // toHex gives the 16-byte digest as 32 lower-case hex digits.
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

QByteArray ThumbnailCache::canonicalPath(const QByteArray &path)
{
    return Paths::canonical(path);
}

bool ThumbnailCache::holds(const QByteArray &canonical) const
{
    if (m_root.isEmpty())
        return false;
    // The root is resolved on each call so that it matches canonical paths even when reached
    // through a link; a root that does not exist yet is compared as given. The '/' suffix keeps a
    // sibling such as root + "2" from matching.
    QByteArray root = canonicalPath(m_root);
    if (root.isEmpty())
        root = m_root;
    return canonical == root || canonical.startsWith(root + '/');
}

QByteArray ThumbnailCache::thumbnailPath(const QByteArray &canonical, int longSide) const
{
    return m_root + '/' + flavor(longSide) + '/' + fileNameOf(uriOf(canonical));
}

QByteArray ThumbnailCache::failurePath(const QByteArray &canonical) const
{
    return m_root + "/fail/" + m_program + '/' + fileNameOf(uriOf(canonical));
}

ThumbnailCache::Entry ThumbnailCache::find(const QByteArray &canonical, qint64 mtime, int longSide) const
{
    Entry entry;
    if (m_root.isEmpty())
        return entry;
    // uriOf yields only ASCII, so the Latin-1 conversion compares byte for byte with the PNG's
    // text values.
    const QString uri = QString::fromLatin1(uriOf(canonical));
    auto valid = [&](const QImage &png) {
        return !png.isNull() && png.text(QStringLiteral("Thumb::URI")) == uri
               && readsAsTime(png.text(QStringLiteral("Thumb::MTime")), mtime);
    };
    QImage png = readPng(thumbnailPath(canonical, longSide));
    if (valid(png)) {
        entry.found = Found::Thumbnail;
        // Missing or unreadable width and height texts read as 0, giving a 0 x 0 size.
        entry.pictureSize = QSize(png.text(QStringLiteral("Thumb::Image::Width")).toInt(),
                                  png.text(QStringLiteral("Thumb::Image::Height")).toInt());
        // Callers always get RGB32 or ARGB32, whatever layout the PNG decoded to.
        if (png.format() != QImage::Format_RGB32 && png.format() != QImage::Format_ARGB32)
            png = png.convertToFormat(png.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        entry.image = png;
        return entry;
    }
    // The failure record is read only when no valid thumbnail exists; only its texts count, not
    // its picture.
    if (valid(readPng(failurePath(canonical))))
        entry.found = Found::Failed;
    return entry;
}

FileOutcome ThumbnailCache::writePng(const QByteArray &folder, const QByteArray &name, const QImage &image,
                                     const Png::Texts &texts) const
{
    if (m_root.isEmpty())
        return FileOutcome::failed(ENOENT, FileOutcome::Kind::NotCreated);
    // The root, then the target folder, are made in turn; the first that fails ends the write with
    // its outcome.
    for (const QByteArray &made : {m_root, folder}) {
        const FileOutcome outcome = PrivateFiles::makeFolders(made);
        if (!outcome.ok())
            return outcome;
    }
    const QByteArray png = Png::encode(image, texts);
    // An encoding failure has no system error, so the number is 0.
    if (png.isEmpty())
        return FileOutcome::failed(0, FileOutcome::Kind::NotWritten);
    return PrivateFiles::writeWhole(folder + '/' + name, png);
}

FileOutcome ThumbnailCache::store(const QByteArray &canonical, qint64 mtime, qint64 fileSize,
                                  const QImage &thumbnail, const QSize &pictureSize, int longSide) const
{
    if (thumbnail.isNull())
        return FileOutcome::failed(0, FileOutcome::Kind::NotWritten);
    // A file inside the cache gets no entry: Failed, with no error number.
    if (holds(canonical))
        return FileOutcome::failed(0);
    Png::Texts texts = {{"Thumb::URI", uriOf(canonical)},
                        {"Thumb::MTime", QByteArray::number(mtime)},
                        {"Thumb::Size", QByteArray::number(fileSize)}};
    // Width and height are written only for a known, non-zero size.
    if (pictureSize.isValid() && !pictureSize.isEmpty()) {
        texts.emplace_back("Thumb::Image::Width", QByteArray::number(pictureSize.width()));
        texts.emplace_back("Thumb::Image::Height", QByteArray::number(pictureSize.height()));
    }
    texts.emplace_back("Software", m_program);
    return writePng(m_root + '/' + flavor(longSide), fileNameOf(uriOf(canonical)), thumbnail, texts);
}

FileOutcome ThumbnailCache::storeFailure(const QByteArray &canonical, qint64 mtime) const
{
    if (holds(canonical))
        return FileOutcome::failed(0);
    // The standard's failure record: a PNG whose picture does not matter.
    QImage png(1, 1, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    const Png::Texts texts = {{"Thumb::URI", uriOf(canonical)},
                              {"Thumb::MTime", QByteArray::number(mtime)},
                              {"Software", m_program}};
    return writePng(m_root + "/fail/" + m_program, fileNameOf(uriOf(canonical)), png, texts);
}
