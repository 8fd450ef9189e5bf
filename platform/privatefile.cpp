/*
 * Keeps the program's own files in the user's cache. It finds the cache folder from the
 * environment and creates missing folders with mode 0700. It replaces a file by writing a
 * temporary and renaming it, reads a file back whole up to a size limit, and renames an untrusted
 * file aside.
 */
#include "platform/privatefile.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

QByteArray cacheFolder()
{
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    // A relative value is ignored and HOME is used instead.
    if (cache.startsWith('/'))
        return cache + "/pelmora";
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        return QByteArray();
    return home + "/.cache/pelmora";
}

bool makeFolders(const QByteArray &folder)
{
    if (folder.isEmpty())
        return false;
    struct stat st;
    // An existing path succeeds only if it is a folder; a file in the way fails.
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = folder.lastIndexOf('/');
    // This works upward first, so "a/b/c" creates "a", then "a/b", then "a/b/c". The recursion
    // stops at the root, or at a relative name without a slash.
    if (slash > 0 && !makeFolders(folder.left(slash)))
        return false;
    // EEXIST is accepted because another process may create the folder between stat and mkdir.
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

bool writeReplacing(const QByteArray &path, const QByteArray &bytes)
{
    // mkostemp replaces the six X's with a unique suffix. The file sits in the target's folder, so
    // the rename stays within one file system.
    QByteArray temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    bool written = true;
    qsizetype done = 0;
    while (written && done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is retried. A write of zero bytes counts as failure, which ends the
        // loop.
        if (put < 0 && errno == EINTR)
            continue;
        written = put > 0;
        done += written ? put : 0;
    }
    // A failing close also fails the whole write.
    written = ::close(fd) == 0 && written;
    // On any failure the temporary is removed and the target is left untouched.
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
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
    // A non-regular file or one over the limit leaves found true, ok false and the result empty.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= limit) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            // If the file shrinks while being read, done falls short and ok stays false.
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
