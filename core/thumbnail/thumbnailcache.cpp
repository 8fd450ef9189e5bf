#include "core/thumbnail/thumbnailcache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the folder and those above it that are missing, each with mode 0700.
bool makeFolders(const QByteArray &folder)
{
    struct stat st;
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0 && !makeFolders(folder.left(slash)))
        return false;
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

// Thumb::MTime as written: whole seconds (a fraction some writers add is cut).
bool readsAsTime(const QString &text, qint64 mtime)
{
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
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QImage();
    QImage image;
    {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            QImageReader reader(&file, "png");
            image = reader.read();
        }
    }
    ::close(fd);
    return image;
}

} // namespace

ThumbnailCache::ThumbnailCache(const QByteArray &root, const QByteArray &program)
    : m_root(root), m_program(program)
{
    while (m_root.size() > 1 && m_root.endsWith('/'))
        m_root.chop(1);
}

QByteArray ThumbnailCache::defaultRoot()
{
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
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

QByteArray ThumbnailCache::canonicalPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray canonical(resolved);
    std::free(resolved);
    return canonical;
}

bool ThumbnailCache::holds(const QByteArray &canonical) const
{
    if (m_root.isEmpty())
        return false;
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
    const QString uri = QString::fromLatin1(uriOf(canonical));
    auto valid = [&](const QImage &png) {
        return !png.isNull() && png.text(QStringLiteral("Thumb::URI")) == uri
               && readsAsTime(png.text(QStringLiteral("Thumb::MTime")), mtime);
    };
    QImage png = readPng(thumbnailPath(canonical, longSide));
    if (valid(png)) {
        entry.found = Found::Thumbnail;
        entry.pictureSize = QSize(png.text(QStringLiteral("Thumb::Image::Width")).toInt(),
                                  png.text(QStringLiteral("Thumb::Image::Height")).toInt());
        if (png.format() != QImage::Format_RGB32 && png.format() != QImage::Format_ARGB32)
            png = png.convertToFormat(png.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        entry.image = png;
        return entry;
    }
    if (valid(readPng(failurePath(canonical))))
        entry.found = Found::Failed;
    return entry;
}

bool ThumbnailCache::writePng(const QByteArray &folder, const QByteArray &name, QImage image) const
{
    if (m_root.isEmpty() || !makeFolders(m_root) || !makeFolders(folder))
        return false;
    QByteArray temporary = folder + '/' + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    bool written = false;
    {
        QFile file;
        if (file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            written = image.save(&file, "png") && file.flush();
    }
    written = ::close(fd) == 0 && written;
    const QByteArray target = folder + '/' + name;
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool ThumbnailCache::store(const QByteArray &canonical, qint64 mtime, qint64 fileSize, const QImage &thumbnail,
                           const QSize &pictureSize, int longSide) const
{
    if (thumbnail.isNull() || holds(canonical))
        return false;
    QImage png = thumbnail;
    png.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uriOf(canonical)));
    png.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    png.setText(QStringLiteral("Thumb::Size"), QString::number(fileSize));
    if (pictureSize.isValid() && !pictureSize.isEmpty()) {
        png.setText(QStringLiteral("Thumb::Image::Width"), QString::number(pictureSize.width()));
        png.setText(QStringLiteral("Thumb::Image::Height"), QString::number(pictureSize.height()));
    }
    png.setText(QStringLiteral("Software"), QString::fromUtf8(m_program));
    return writePng(m_root + '/' + flavor(longSide), fileNameOf(uriOf(canonical)), png);
}

bool ThumbnailCache::storeFailure(const QByteArray &canonical, qint64 mtime) const
{
    if (holds(canonical))
        return false;
    // The standard's failure record: a PNG whose picture does not matter.
    QImage png(1, 1, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    png.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uriOf(canonical)));
    png.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    png.setText(QStringLiteral("Software"), QString::fromUtf8(m_program));
    return writePng(m_root + "/fail/" + m_program, fileNameOf(uriOf(canonical)), png);
}
