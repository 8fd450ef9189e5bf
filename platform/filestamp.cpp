/*
 * Turns stat results into FileStamps and reads files while checking that they stay the same.
 * stampOf is the only place a stamp is built, so of, forEachFile, readWhole and readHead all judge
 * "unchanged" by the same four fields. readWhole and readHead take the stamp from the open
 * descriptor, not the path, so a file swapped in under the name after opening is not mistaken for
 * the one being read.
 */
#include "platform/filestamp.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileStamp stampOf(const struct stat &st)
{
    FileStamp stamp;
    // Anything but a regular file keeps size -1, so valid() is false.
    if (!S_ISREG(st.st_mode))
        return stamp;
    stamp.size = qint64(st.st_size);
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    // For example, 2 s and 500 ns give 2000000500.
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

// Closes the descriptor when the scope ends.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// read() that goes on after an interrupted call; -1 on failure.
ssize_t readSome(int fd, char *buffer, size_t length)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, length);
        // Only EINTR is retried; 0 is end of file and is returned as is.
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace

namespace FileStamps {

FileStamp of(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return FileStamp();
    return stampOf(st);
}

bool forEachFile(const QByteArray &folder, const std::function<bool(const char *, const FileStamp &)> &visit)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    const int dirFd = ::dirfd(dir);
    while (const dirent *d = ::readdir(dir)) {
        if (d->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        // DT_UNKNOWN and DT_LNK fall through: fstatat with flags 0 follows links, and stampOf
        // rejects whatever is not regular.
        if (d->d_type == DT_DIR || d->d_type == DT_FIFO || d->d_type == DT_SOCK || d->d_type == DT_CHR
            || d->d_type == DT_BLK)
            continue;
        struct stat st;
        if (::fstatat(dirFd, d->d_name, &st, 0) != 0)
            continue; // vanished, or a broken link
        const FileStamp stamp = stampOf(st);
        if (!stamp.valid())
            continue;
        // An early stop still counts as a readable folder and returns true.
        if (!visit(d->d_name, stamp))
            break;
    }
    ::closedir(dir);
    return true;
}

Read readWhole(const QByteArray &path, const FileStamp &expected, qint64 chunk,
               const std::function<bool()> &canceled, const std::function<void(const char *, size_t)> &sink)
{
    const Descriptor file{::open(path.constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return Read::Failed;
    struct stat st;
    if (::fstat(file.fd, &st) != 0)
        return Read::Failed;
    // Checked on the open descriptor, so a different inode now under the path reads as Changed.
    if (stampOf(st) != expected)
        return Read::Changed;
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // For example, 1000 becomes 4096 and 1 GiB becomes 64 MiB.
    chunk = qBound(qint64(4096), chunk, qint64(64) << 20);
    QByteArray buffer(chunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (canceled && canceled())
            return Read::Canceled;
        const ssize_t got = readSome(file.fd, buffer.data(), size_t(chunk));
        if (got < 0)
            return Read::Failed;
        if (got == 0)
            break;
        total += got;
        // Caught before sink sees the extra bytes.
        if (total > expected.size)
            return Read::Changed; // grew while read
        sink(buffer.constData(), size_t(got));
    }
    if (::fstat(file.fd, &st) != 0)
        return Read::Failed;
    // Catches a file that shrank (total short) or was rewritten at the same size (mtime differs).
    if (total != expected.size || stampOf(st) != expected)
        return Read::Changed;
    return Read::Whole;
}

QByteArray readHead(const QByteArray &path, qint64 limit, FileStamp *stamp,
                    const std::function<bool(const FileStamp &)> &wanted)
{
    if (stamp)
        *stamp = FileStamp();
    const Descriptor file{::open(path.constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return QByteArray();
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return QByteArray();
    // A refused file still reports its stamp, but nothing is read.
    if (wanted && !wanted(stampOf(st))) {
        if (stamp)
            *stamp = stampOf(st);
        return QByteArray();
    }
    // For example, limit 100 on a 40-byte file gives 40; a negative limit gives 0.
    QByteArray head(qBound<qint64>(0, limit, qint64(st.st_size)), Qt::Uninitialized);
    qint64 total = 0;
    while (total < head.size()) {
        const ssize_t got = readSome(file.fd, head.data() + total, size_t(head.size() - total));
        if (got < 0)
            return QByteArray();
        if (got == 0)
            break;
        total += got;
    }
    // Shorter than planned when the file shrank after fstat.
    head.truncate(total);
    if (stamp)
        *stamp = stampOf(st);
    return head;
}

} // namespace FileStamps
