#include "platform/filesync.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace FileSync {

namespace {

std::atomic<std::int64_t> fileSystemFlushes{0};
std::atomic<std::int64_t> folderFlushes{0};
std::atomic<std::int64_t> fileFlushes{0};

// statfs's f_type of a file system in user space.
constexpr long FuseMagic = 0x65735546;

QByteArray parentOf(const QByteArray &path)
{
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return trimmed.left(slash);
}

} // namespace

FileOutcome flushFileSystem(const QByteArray &path)
{
    ++fileSystemFlushes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return FileOutcome::failed(errno);
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error == 0 ? FileOutcome::done() : FileOutcome::failed(error);
}

FileOutcome flushFileSystemOf(int fd)
{
    ++fileSystemFlushes;
    return ::syncfs(fd) == 0 ? FileOutcome::done() : FileOutcome::failed(errno);
}

bool fileSystemFlushReachesDisk(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) != 0 || long(fs.f_type) != FuseMagic;
}

FileOutcome flushFiles(const std::vector<int> &fds)
{
    fileFlushes += std::int64_t(fds.size());
    for (const int fd : fds)
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    int error = 0;
    for (const int fd : fds) {
        while (::fdatasync(fd) != 0) {
            if (errno == EINTR)
                continue;
            // A file that cannot be flushed on its own goes with the file
            // system's own writing; any other error is the data's.
            if (errno != EINVAL && errno != EROFS && error == 0)
                error = errno;
            break;
        }
    }
    return error == 0 ? FileOutcome::done() : FileOutcome::failed(error);
}

FileOutcome flushFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ++folderFlushes;
        return FileOutcome::failed(errno);
    }
    const FileOutcome outcome = flushFolderOf(fd);
    ::close(fd);
    return outcome;
}

FileOutcome flushFolderOf(int fd)
{
    ++folderFlushes;
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        // A folder that cannot be flushed on its own: its names go to the
        // disk with the file system's own writing.
        if (errno != EINVAL && errno != EROFS)
            error = errno;
        break;
    }
    return error == 0 ? FileOutcome::done() : FileOutcome::failed(error);
}

FileOutcome flushParentOf(const QByteArray &path)
{
    return flushFolder(parentOf(path));
}

Counts counts()
{
    return {fileSystemFlushes.load(), folderFlushes.load(), fileFlushes.load()};
}

} // namespace FileSync
