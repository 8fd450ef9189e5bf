#include "platform/fileops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace FileOps {

namespace {

// A name held by anything counts as taken; the rest are failures.
FileOutcome failure(int error)
{
    return FileOutcome::failed(error, error == EEXIST || error == ENOTEMPTY ? FileOutcome::Kind::Taken
                                                                            : FileOutcome::Kind::Failed);
}

} // namespace

FileOutcome createFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0777) == 0)
        return FileOutcome::done();
    return failure(errno);
}

FileOutcome moveNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return FileOutcome::done();
    // EINVAL: this file system does not know the flag (some network and FUSE
    // file systems); ENOSYS: the kernel lacks renameat2. Any other error is
    // the move's own failure.
    if (errno != EINVAL && errno != ENOSYS)
        return failure(errno);
    struct stat st;
    if (::lstat(from.constData(), &st) != 0)
        return failure(errno);
    return S_ISDIR(st.st_mode) ? moveFolderByPlaceholder(from, to) : moveFileByLink(from, to);
}

FileOutcome moveFileByLink(const QByteArray &from, const QByteArray &to)
{
    if (::link(from.constData(), to.constData()) != 0)
        return failure(errno);
    if (::unlink(from.constData()) == 0)
        return FileOutcome::done();
    const int error = errno;
    // The old name stays: drop the new one again so the file keeps one name.
    ::unlink(to.constData());
    return failure(error);
}

FileOutcome moveFolderByPlaceholder(const QByteArray &from, const QByteArray &to)
{
    // mkdir claims the name or fails when anything holds it; rename() then
    // replaces nothing but the empty folder made here.
    if (::mkdir(to.constData(), 0700) != 0)
        return failure(errno);
    if (::rename(from.constData(), to.constData()) == 0)
        return FileOutcome::done();
    const int error = errno;
    ::rmdir(to.constData());
    return failure(error);
}

} // namespace FileOps
