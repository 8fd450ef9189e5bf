/*
 * Creates, writes and reads the user's private cache files, reporting each failure as a
 * FileOutcome that carries errno and, where known, its kind. writeWhole fills a uniquely named
 * temporary beside the target through writeAll and only then renames it over the target. readWhole
 * reads any file to its end. readAll refuses files that are not regular or are over a limit.
 * cacheFolder finds the folder, and setAside moves an untrusted file out of the way.
 */
#include "platform/privatefiles.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of `bytes`, going on after a short write or a signal.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // Example: for 100 bytes, if a write returns 60, data moves on by 60 and the next call writes
    // the remaining 40.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of zero counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

namespace PrivateFiles {

FileOutcome makeFolders(const QByteArray &folder)
{
    struct stat st;
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? FileOutcome::done() : FileOutcome::failed(ENOTDIR, FileOutcome::Kind::Taken);
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0) {
        // The first failure higher up is returned unchanged.
        const FileOutcome above = makeFolders(folder.left(slash));
        if (!above.ok())
            return above;
    }
    // EEXIST is accepted because the folder may appear between stat and mkdir.
    if (::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST)
        return FileOutcome::done();
    return FileOutcome::failed(errno);
}

FileOutcome writeWhole(const QByteArray &path, const QByteArray &bytes)
{
    QByteArray temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0)
        return FileOutcome::failed(errno, FileOutcome::Kind::NotCreated);
    ::fchmod(fd, 0600);
    const bool written = writeAll(fd, bytes);
    // errno is captured now, because close and unlink may overwrite it.
    const int writeError = written ? 0 : errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        // If the write itself succeeded, the failure came from close, and errno is close's.
        const int error = written ? errno : writeError;
        ::unlink(temporary.constData());
        return FileOutcome::failed(error, FileOutcome::Kind::NotWritten);
    }
    // A failed rename carries no kind. The temporary is removed and the target keeps its old
    // contents.
    if (::rename(temporary.constData(), path.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return FileOutcome::failed(error);
    }
    return FileOutcome::done();
}

std::optional<QByteArray> readWhole(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    // The file is read in 64 KiB chunks on the stack and appended until read returns 0; unlike
    // readAll, there is no size limit.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error discards the bytes read so far.
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return bytes;
}

QByteArray cacheFolder()
{
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    // Only an absolute value is used; otherwise the folder falls back to HOME.
    if (cache.startsWith('/'))
        return cache + "/pelmora";
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        return QByteArray();
    return home + "/.cache/pelmora";
}

QByteArray readAll(const QByteArray &path, qint64 limit, bool *found, bool *ok)
{
    *found = false;
    *ok = false;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *found = errno != ENOENT && errno != ENOTDIR;
        return QByteArray();
    }
    *found = true;
    QByteArray bytes;
    struct stat st;
    // A file that is not regular or exceeds the limit is found but not read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            // An early end of file leaves done short, so ok stays false.
            if (got <= 0)
                break;
            done += got;
        }
        *ok = done == bytes.size();
    }
    ::close(fd);
    return *ok ? bytes : QByteArray();
}

bool setAside(const QByteArray &path)
{
    const QByteArray aside = path + ".bad";
    return ::rename(path.constData(), aside.constData()) == 0;
}

} // namespace PrivateFiles
