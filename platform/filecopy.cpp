#include "platform/filecopy.h"

#include "platform/fileops.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileCopy {

namespace {

using Path = CopyOptions::Path;

// The in-kernel copy goes 8 MiB at a time, so that a stop request is seen
// within a few milliseconds however large the file.
constexpr size_t KernelChunk = size_t(8) << 20;
// The read/write path (a source on another file system, such as a camera
// card) moves 128 KiB at a time, as cp does. Larger writes cost more than they
// save: with 1 MiB writes the page cache takes each write in one large folio,
// and filling those made Add from another file system two to six times as slow
// as cp on the build machine; a 128 KiB buffer also stays in the processor's
// cache between the read and the write.
constexpr size_t BufferSize = size_t(128) << 10;

const QByteArray TemporaryPrefix = QByteArrayLiteral(".pelmora-");
const QByteArray TemporarySuffix = QByteArrayLiteral(".part");

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor() { if (m_fd >= 0) ::close(m_fd); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now and reports the error close gives (a network file system may
    // report a failed write only here).
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// What a copy's errno means for the caller.
FileOutcome outcomeOf(int error)
{
    if (error == 0)
        return FileOutcome::done();
    if (error == ECANCELED)
        return FileOutcome::failed(error, FileOutcome::Kind::Stopped);
    return FileOutcome::failed(error, error == EEXIST ? FileOutcome::Kind::Taken : FileOutcome::Kind::Failed);
}

// copy_file_range is refused by some kernels and file-system pairs; the
// read/write loop then carries on from where it stopped (both offsets moved together).
bool kernelCopyRefused(int error)
{
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP;
}

// O_TMPFILE is refused by file systems without unnamed files (FAT, exFAT,
// most network file systems: EOPNOTSUPP) and by kernels that do not know the
// flag (EISDIR, EINVAL).
bool unnamedRefused(int error)
{
    return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// The no-replace move failed because the file system has neither the
// no-replace rename nor hard links (EPERM: FAT refuses links).
bool moveRefused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EINVAL
        || error == EMLINK;
}

int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// Waits, when the source stands for a slow one, until `read` bytes are due.
void keepToSourceRate(std::int64_t rate, std::chrono::steady_clock::time_point start, std::int64_t read)
{
    if (rate > 0)
        std::this_thread::sleep_until(start + std::chrono::microseconds(read * 1000000 / rate));
}

// Copies from the current offsets to the source's end, adding what it copies
// to *progress and *copied. Returns 0, an errno, or ECANCELED when *stop
// became true before the end.
int copyData(int in, int out, const struct stat &source, const CopyOptions &options,
             std::atomic<std::int64_t> *progress, const std::atomic<bool> *stop, std::int64_t &copied)
{
    const std::int64_t limit = options.failAfterBytes;
    const std::int64_t rate = options.sourceRate;
    const auto start = std::chrono::steady_clock::now();
    bool useKernel = options.kernelCopy;
    copied = 0;
    std::unique_ptr<char[]> buffer;
    auto advance = [&](ssize_t n) {
        copied += n;
        if (progress)
            progress->fetch_add(n, std::memory_order_relaxed);
        if (options.afterChunk)
            options.afterChunk(copied);
    };
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return ECANCELED;
        size_t want = useKernel ? KernelChunk : BufferSize;
        // A slow source gives about a twentieth of a second's worth at a time.
        if (rate > 0)
            want = std::min(want, size_t(std::max<std::int64_t>(rate / 20, 4096)));
        if (limit >= 0) {
            if (copied >= limit) {
                char probe;
                ssize_t n;
                do
                    n = ::read(in, &probe, 1);
                while (n < 0 && errno == EINTR);
                if (n < 0)
                    return errno;
                return n == 0 ? 0 : ENOSPC;
            }
            want = size_t(std::min<std::int64_t>(std::int64_t(want), limit - copied));
        }
        if (useKernel) {
            keepToSourceRate(rate, start, copied + std::int64_t(want));
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (n > 0) {
                advance(n);
                continue;
            }
            if (n == 0) {
                if (copied >= source.st_size)
                    return 0;
                // Nothing from a file that claims more (some special file
                // systems): let plain reads decide where the end is.
                useKernel = false;
                continue;
            }
            if (errno == EINTR)
                continue;
            if (kernelCopyRefused(errno)) {
                useKernel = false;
                continue;
            }
            return errno;
        }
        if (!buffer)
            buffer.reset(new char[BufferSize]);
        const ssize_t n = ::read(in, buffer.get(), want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        // The bytes are the source's once it has given them at its pace.
        keepToSourceRate(rate, start, copied + n);
        if (const int error = writeAll(out, buffer.get(), size_t(n)))
            return error;
        advance(n);
    }
}

// The permission bits and times are kept where the file system can hold
// them; FAT and some network file systems refuse a mode, and the copy is
// complete without it.
void keepAttributes(int out, const struct stat &source)
{
    (void)::fchmod(out, source.st_mode & 0777);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    (void)::futimens(out, times);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Removes the name again if it still is the file described by `made`.
void removeIfStill(const QByteArray &path, const struct stat &made)
{
    struct stat now;
    if (::lstat(path.constData(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
        ::unlink(path.constData());
}

// Gives the unnamed file open as fd the name. linkat never replaces: a taken
// name fails with EEXIST. The /proc/self/fd form needs no privilege; where
// /proc is not mounted, AT_EMPTY_PATH (which needs CAP_DAC_READ_SEARCH).
int nameUnnamed(int fd, const QByteArray &destination)
{
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, AT_FDCWD, destination.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        if (::linkat(fd, "", AT_FDCWD, destination.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        return errno;
    }
    return error;
}

struct Copy
{
    int in;
    const struct stat &source;
    const QByteArray &destination;
    const CopyOptions &options;
    std::atomic<std::int64_t> *progress;
    const std::atomic<bool> *stop;
};

FileOutcome copyUnnamed(const Copy &copy, Descriptor &out)
{
    std::int64_t copied = 0;
    int error = copyData(copy.in, out.get(), copy.source, copy.options, copy.progress, copy.stop, copied);
    if (error != 0)
        return outcomeOf(error); // closing the unnamed file frees it
    keepAttributes(out.get(), copy.source);
    struct stat made;
    const bool knowMade = ::fstat(out.get(), &made) == 0;
    if ((error = nameUnnamed(out.get(), copy.destination)) != 0)
        return outcomeOf(error);
    if ((error = out.close()) != 0) {
        if (knowMade)
            removeIfStill(copy.destination, made);
        return outcomeOf(error);
    }
    return FileOutcome::done();
}

QByteArray temporaryName()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, "%d-%016llx", int(::getpid()), static_cast<unsigned long long>(generator()));
    return TemporaryPrefix + name + TemporarySuffix;
}

// Writes the copy under a hidden temporary name in the destination's folder
// and moves it to its name without replacing. *refused is set when the file
// system can make no such move (neither no-replace rename nor hard links).
FileOutcome copyViaTemporary(const Copy &copy, bool *refused)
{
    const QByteArray folder = folderOf(copy.destination);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder + '/' + temporaryName();
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST)
            return outcomeOf(errno);
    }
    if (fd < 0)
        return outcomeOf(EIO);
    Descriptor out(fd);

    std::int64_t copied = 0;
    int error = copyData(copy.in, out.get(), copy.source, copy.options, copy.progress, copy.stop, copied);
    if (error == 0)
        keepAttributes(out.get(), copy.source);
    const int closed = out.close();
    if (error == 0)
        error = closed;
    if (error != 0) {
        ::unlink(temporary.constData());
        return outcomeOf(error);
    }
    const FileOutcome moved = FileOps::moveNoReplace(temporary, copy.destination);
    if (moved.ok())
        return moved;
    ::unlink(temporary.constData());
    if (moved.kind == FileOutcome::Kind::Taken)
        return outcomeOf(EEXIST);
    *refused = moveRefused(moved.systemError);
    if (*refused && copy.progress)
        copy.progress->fetch_sub(copied, std::memory_order_relaxed);
    return moved;
}

FileOutcome copyInPlace(const Copy &copy)
{
    // O_EXCL is what keeps an existing file safe (also a symbolic link, even a
    // dangling one, is never followed). Owner-only while the data arrives.
    Descriptor out(::open(copy.destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          S_IRUSR | S_IWUSR));
    if (out.get() < 0)
        return outcomeOf(errno);
    struct stat created;
    const bool knowCreated = ::fstat(out.get(), &created) == 0;

    std::int64_t copied = 0;
    int error = copyData(copy.in, out.get(), copy.source, copy.options, copy.progress, copy.stop, copied);
    if (error == 0)
        keepAttributes(out.get(), copy.source);
    const int closed = out.close();
    if (error == 0)
        error = closed;
    if (error == 0)
        return FileOutcome::done();

    // Remove the partial copy, but only if the name still is the file this
    // call created.
    if (!knowCreated)
        ::unlink(copy.destination.constData());
    else
        removeIfStill(copy.destination, created);
    return outcomeOf(error);
}

} // namespace

FileOutcome copyNew(const QByteArray &source, const QByteArray &destination, const CopyOptions &options,
                    std::atomic<std::int64_t> *progress, const std::atomic<bool> *stop)
{
    if (options.beforeCopy)
        options.beforeCopy(source, destination);

    // O_NONBLOCK: a name swapped for a FIFO since it was listed must not hang
    // the program; it is refused below as not a plain file.
    Descriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0)
        return outcomeOf(errno);
    struct stat sourceStat;
    if (::fstat(in.get(), &sourceStat) != 0)
        return outcomeOf(errno);
    if (!S_ISREG(sourceStat.st_mode))
        return outcomeOf(S_ISDIR(sourceStat.st_mode) ? EISDIR : EINVAL);

    // A name held already (a file, a folder, a link, even a dangling one) is
    // taken before any data is copied; the naming refuses it again if it is
    // taken meanwhile.
    struct stat held;
    if (::lstat(destination.constData(), &held) == 0)
        return outcomeOf(EEXIST);

    const Copy copy{in.get(), sourceStat, destination, options, progress, stop};
    const Path path = options.path;
    if (path == Path::Best || path == Path::Unnamed) {
        Descriptor out(::open(folderOf(destination).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                              S_IRUSR | S_IWUSR));
        if (out.get() >= 0)
            return copyUnnamed(copy, out);
        if (path == Path::Unnamed || !unnamedRefused(errno))
            return outcomeOf(errno);
    }
    // The file system the hidden-temporary path was last refused on (FAT and
    // exFAT through FUSE have neither the no-replace rename nor hard links):
    // the copies that follow there go in place at once instead of writing
    // their data twice.
    static std::atomic<std::uint64_t> moveRefusedOn{~std::uint64_t(0)};
    struct stat folder;
    const bool knowFolder = ::stat(folderOf(destination).constData(), &folder) == 0;
    const bool knownRefused = knowFolder && path == Path::Best && moveRefusedOn.load() == std::uint64_t(folder.st_dev);
    if ((path == Path::Best && !knownRefused) || path == Path::HiddenTemporary) {
        bool refused = false;
        const FileOutcome outcome = copyViaTemporary(copy, &refused);
        if (!refused || path == Path::HiddenTemporary)
            return outcome;
        if (knowFolder)
            moveRefusedOn = std::uint64_t(folder.st_dev);
        // Neither unnamed files nor a move that never replaces: copy in place
        // from the start.
        if (::lseek(in.get(), 0, SEEK_SET) != 0)
            return outcomeOf(errno);
    }
    return copyInPlace(copy);
}

std::int64_t plainFileSize(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool isTemporaryName(const QByteArray &name)
{
    if (!name.startsWith(TemporaryPrefix) || !name.endsWith(TemporarySuffix))
        return false;
    const QByteArray middle =
        name.mid(TemporaryPrefix.size(), name.size() - TemporaryPrefix.size() - TemporarySuffix.size());
    const qsizetype dash = middle.indexOf('-');
    if (dash < 1 || dash > 10 || middle.size() - dash - 1 != 16)
        return false;
    for (qsizetype i = 0; i < middle.size(); ++i) {
        const char c = middle[i];
        if (i == dash)
            continue;
        const bool digit = c >= '0' && c <= '9';
        if (i < dash ? !digit : !(digit || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

int removeLeftTemporaries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    std::vector<QByteArray> left;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name))
            continue;
        // A temporary of a process that still runs may be one being written
        // right now (another copy of the program filing into this theme).
        const long pid = name.mid(TemporaryPrefix.size(), name.indexOf('-', TemporaryPrefix.size()) - TemporaryPrefix.size()).toLong();
        if (pid <= 0 || pid == long(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        left.push_back(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const QByteArray &name : left) {
        const QByteArray path = folder + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace FileCopy
