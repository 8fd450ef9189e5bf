/*
 * Small helpers over raw file-system path bytes: joining, trimming a trailing slash, and finding
 * an extension. It also queries the file system through stat, getcwd and realpath.
 */
#include "platform/paths.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Paths {

QByteArray join(const QByteArray &folder, const QByteArray &name)
{
    QByteArray path;
    path.reserve(folder.size() + 1 + name.size());
    // Nothing is stripped, so "a/" joined with "b" gives "a//b".
    path += folder;
    path += '/';
    path += name;
    return path;
}

QByteArray stripTrailingSeparator(const QByteArray &folder)
{
    // The size test keeps "/" intact. Only one slash goes, so "a//" becomes "a/".
    if (folder.size() > 1 && folder.endsWith('/'))
        return folder.left(folder.size() - 1);
    return folder;
}

bool isDirectory(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray currentDirectory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return QByteArray(buffer.data());
        // ERANGE means the buffer was too small, so it doubles from 4096 to 8192 and so on. Any
        // other error yields an empty result.
        if (errno != ERANGE)
            return QByteArray();
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

qsizetype extensionDot(const QByteArray &name)
{
    // The scan runs from the end. A "/" met first means the only dots lie in folder names, so
    // "a.b/c" gives -1. In "c.tar.gz" the dot before "gz" is found, and ".bashrc" has its dot at
    // 0, so its whole name is the extension.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (name[i] == '.')
            return i;
        if (name[i] == '/')
            return -1;
    }
    return -1;
}

} // namespace

QByteArray extension(const QByteArray &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QByteArray() : name.mid(dot);
}

QByteArray withoutExtension(const QByteArray &name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

QByteArray canonical(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray result(resolved);
    // realpath allocated the result with malloc, so it is freed once copied.
    std::free(resolved);
    return result;
}

std::optional<FileStamp> stampOf(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    // Nanoseconds are dropped, so two changes within one second give the same stamp if the size is
    // unchanged.
    return FileStamp{std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_size)};
}

} // namespace Paths
