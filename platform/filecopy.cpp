#include "platform/filecopy.h"

#include "platform/fileops.h"
#include "platform/filesync.h"

#include <QList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <limits>
#include <memory>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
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
        size_t want = useKernel ? (options.kernelRequest > 0 ? size_t(options.kernelRequest) : KernelChunk) : BufferSize;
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
// The name is given in the folder open as folderFd, wherever that folder has
// moved meanwhile.
int nameUnnamed(int fd, int folderFd, const QByteArray &name)
{
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        if (::linkat(fd, "", folderFd, name.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        return errno;
    }
    return error;
}

QByteArray baseNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// A path to name in the folder open as folderFd that follows the folder where
// it moved (through /proc), or its path as it was where /proc is missing.
QByteArray pathIn(int folderFd, const QByteArray &folder, const QByteArray &name)
{
    static const bool proc = ::access("/proc/self/fd", F_OK) == 0;
    if (!proc || folderFd < 0)
        return folder + '/' + name;
    return "/proc/self/fd/" + QByteArray::number(folderFd) + '/' + name;
}

struct Copy
{
    int in;
    int folder; // the destination's folder, open
    const struct stat &source;
    const QByteArray &destination;
    const CopyOptions &options;
    std::atomic<std::int64_t> *progress;
    const std::atomic<bool> *stop;
};

} // namespace

// A destination's folder, open: followed if it moves before the naming. The
// copies of a batch written into one folder share it, and it stays open until
// the last of them is named and the names are flushed.
struct OpenFolder
{
    int fd = -1;
    QByteArray path;
    struct stat opened{};
    OpenFolder() = default;
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    ~OpenFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
using SharedFolder = std::shared_ptr<const OpenFolder>;

// A copy written and waiting for its batch's flush: the open file, and the
// name it is to get. An unnamed file gets it by linkat, a hidden temporary by
// a move; a copy written in place has it already.
struct Pending
{
    enum class Kind { Unnamed, Temporary, InPlace };
    Kind kind;
    int fd;
    SharedFolder folder;
    QByteArray destination;
    QByteArray temporary; // the hidden temporary's path
    struct stat made;     // the file, to remove its name only while it is still this file
    std::int64_t copied;
};

namespace {

int folderFdOf(const Pending &pending)
{
    return pending.folder ? pending.folder->fd : -1;
}

void closePending(Pending &pending)
{
    if (pending.fd >= 0)
        ::close(pending.fd);
    pending.fd = -1;
}

// The path of a pending copy's name in its folder, or of its temporary.
QByteArray destinationPath(const Pending &pending)
{
    return pathIn(folderFdOf(pending), folderOf(pending.destination), baseNameOf(pending.destination));
}

QByteArray temporaryPath(const Pending &pending)
{
    return pathIn(folderFdOf(pending), folderOf(pending.temporary), baseNameOf(pending.temporary));
}

// Drops a pending copy: an unnamed file vanishes once closed; a temporary
// or a copy in place has its name removed again.
void dropPending(Pending &pending)
{
    closePending(pending);
    if (pending.kind == Pending::Kind::Temporary)
        ::unlink(temporaryPath(pending).constData());
    else if (pending.kind == Pending::Kind::InPlace)
        removeIfStill(destinationPath(pending), pending.made);
    pending.folder.reset();
}

FileOutcome copyUnnamed(const Copy &copy, Descriptor &out, Pending *pending)
{
    std::int64_t copied = 0;
    const int error = copyData(copy.in, out.get(), copy.source, copy.options, copy.progress, copy.stop, copied);
    if (error != 0)
        return outcomeOf(error); // closing the unnamed file frees it
    keepAttributes(out.get(), copy.source);
    if (::fstat(out.get(), &pending->made) != 0)
        pending->made.st_ino = 0;
    pending->kind = Pending::Kind::Unnamed;
    pending->copied = copied;
    pending->fd = out.release();
    return FileOutcome::done();
}

QByteArray temporaryName()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, "-%d-%016llx", int(::getpid()), static_cast<unsigned long long>(generator()));
    return TemporaryPrefix + machineTag() + name + TemporarySuffix;
}

// The file systems a move that never replaces was last seen to work on and
// to be refused on (FAT and exFAT through FUSE have neither the no-replace
// rename nor hard links): the copies there go in place at once, without
// writing their data twice.
std::atomic<std::uint64_t> moveWorksOn{~std::uint64_t(0)};
std::atomic<std::uint64_t> moveRefusedOn{~std::uint64_t(0)};

// Writes the copy under a hidden temporary name in the destination's folder;
// its batch moves it to its name. With `refused` given, whether the file
// system can make that move is tried first on the empty temporary (once for
// each file system); *refused is set when it cannot.
FileOutcome copyToTemporary(const Copy &copy, Pending *pending, bool *refused)
{
    const QByteArray folder = folderOf(copy.destination);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder + '/' + temporaryName();
        fd = ::openat(copy.folder, baseNameOf(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                      S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST)
            return outcomeOf(errno);
    }
    if (fd < 0)
        return outcomeOf(EIO);
    Descriptor out(fd);
    struct stat opened;
    if (refused && ::fstat(fd, &opened) == 0 && moveWorksOn.load() != std::uint64_t(opened.st_dev)) {
        const QByteArray moved = folder + '/' + temporaryName();
        const FileOutcome tried = FileOps::moveNoReplace(pathIn(copy.folder, folder, baseNameOf(temporary)),
                                                         pathIn(copy.folder, folder, baseNameOf(moved)));
        if (!tried.ok()) {
            ::unlink(pathIn(copy.folder, folder, baseNameOf(temporary)).constData());
            *refused = moveRefused(tried.systemError);
            if (*refused)
                moveRefusedOn = std::uint64_t(opened.st_dev);
            return tried;
        }
        temporary = moved;
        moveWorksOn = std::uint64_t(opened.st_dev);
    }

    std::int64_t copied = 0;
    const int error = copyData(copy.in, out.get(), copy.source, copy.options, copy.progress, copy.stop, copied);
    if (error != 0) {
        out.close();
        ::unlink(pathIn(copy.folder, folder, baseNameOf(temporary)).constData());
        return outcomeOf(error);
    }
    keepAttributes(out.get(), copy.source);
    if (::fstat(out.get(), &pending->made) != 0)
        pending->made.st_ino = 0;
    pending->kind = Pending::Kind::Temporary;
    pending->temporary = temporary;
    pending->copied = copied;
    pending->fd = out.release();
    return FileOutcome::done();
}

FileOutcome copyInPlace(const Copy &copy, Pending *pending)
{
    // O_EXCL is what keeps an existing file safe (also a symbolic link, even a
    // dangling one, is never followed). Owner-only while the data arrives.
    const QByteArray name = baseNameOf(copy.destination);
    Descriptor out(::openat(copy.folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                            S_IRUSR | S_IWUSR));
    if (out.get() < 0)
        return outcomeOf(errno);
    struct stat created;
    const bool knowCreated = ::fstat(out.get(), &created) == 0;

    std::int64_t copied = 0;
    const int error = copyData(copy.in, out.get(), copy.source, copy.options, copy.progress, copy.stop, copied);
    if (error == 0) {
        keepAttributes(out.get(), copy.source);
        pending->kind = Pending::Kind::InPlace;
        pending->made = created;
        if (!knowCreated)
            pending->made.st_ino = 0;
        pending->copied = copied;
        pending->fd = out.release();
        return FileOutcome::done();
    }
    out.close();
    // Remove the partial copy, but only if the name still is the file this
    // call created.
    if (!knowCreated)
        ::unlinkat(copy.folder, name.constData(), 0);
    else
        removeIfStill(pathIn(copy.folder, folderOf(copy.destination), name), created);
    return outcomeOf(error);
}

FileOutcome writeOneWay(const Copy &copy, int folderFd, Pending *pending);

// The folder that holds destination, open: `last` when that is still the
// folder of that path (the copies before into the same folder), else opened
// now and kept in `last`. A theme moved meanwhile is not followed by the
// copies begun after the move.
SharedFolder openFolderOf(const QByteArray &destination, SharedFolder &last, int *error)
{
    const QByteArray path = folderOf(destination);
    struct stat now;
    if (last && last->path == path && ::stat(path.constData(), &now) == 0 && now.st_dev == last->opened.st_dev
        && now.st_ino == last->opened.st_ino)
        return last;
    auto folder = std::make_shared<OpenFolder>();
    folder->fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder->fd < 0 || ::fstat(folder->fd, &folder->opened) != 0) {
        *error = errno;
        return nullptr;
    }
    folder->path = path;
    last = folder;
    return last;
}

// Writes one copy into a pending file by the path the options and the file
// system allow.
FileOutcome writePending(const QByteArray &source, const QByteArray &destination, const CopyOptions &options,
                         std::atomic<std::int64_t> *progress, const std::atomic<bool> *stop, SharedFolder &lastFolder,
                         Pending *pending)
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

    pending->destination = destination;
    // The folder stays open until the copy is named: a theme moved meanwhile
    // gets the copy where it went.
    int error = 0;
    SharedFolder folder = openFolderOf(destination, lastFolder, &error);
    if (!folder)
        return outcomeOf(error);
    const Copy copy{in.get(), folder->fd, sourceStat, destination, options, progress, stop};
    const FileOutcome outcome = writeOneWay(copy, folder->fd, pending);
    if (outcome.ok())
        pending->folder = std::move(folder);
    return outcome;
}

// Writes the copy the first way the options and the file system allow.
FileOutcome writeOneWay(const Copy &copy, int folderFd, Pending *pending)
{
    const CopyOptions &options = copy.options;
    const Path path = options.path;
    if (path == Path::Best || path == Path::Unnamed) {
        Descriptor out(::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (out.get() >= 0)
            return copyUnnamed(copy, out, pending);
        if (path == Path::Unnamed || !unnamedRefused(errno))
            return outcomeOf(errno);
    }
    struct stat folder;
    const bool knowFolder = ::fstat(folderFd, &folder) == 0;
    const bool knownRefused = knowFolder && path == Path::Best && moveRefusedOn.load() == std::uint64_t(folder.st_dev);
    if ((path == Path::Best && !knownRefused) || path == Path::HiddenTemporary) {
        bool refused = false;
        const FileOutcome outcome = copyToTemporary(copy, pending, path == Path::Best ? &refused : nullptr);
        if (!refused)
            return outcome;
    }
    return copyInPlace(copy, pending);
}

// Gives a flushed pending copy its name.
FileOutcome namePending(Pending &pending)
{
    int error = 0;
    if (pending.kind == Pending::Kind::Unnamed) {
        error = nameUnnamed(pending.fd, folderFdOf(pending), baseNameOf(pending.destination));
    } else if (pending.kind == Pending::Kind::Temporary) {
        const FileOutcome moved = FileOps::moveNoReplace(temporaryPath(pending), destinationPath(pending));
        if (!moved.ok()) {
            ::unlink(temporaryPath(pending).constData());
            closePending(pending);
            return moved.kind == FileOutcome::Kind::Taken ? outcomeOf(EEXIST) : moved;
        }
    }
    if (error != 0) {
        closePending(pending);
        return outcomeOf(error);
    }
    return FileOutcome::done();
}

} // namespace

struct Batch::State
{
    CopyOptions options;
    std::vector<Pending> pending;
    std::int64_t bytes = 0;
    std::chrono::steady_clock::time_point began;
    // The folder the last copy was written into, for the next one.
    SharedFolder lastFolder;
    // The folders that hold names given and not yet flushed, open. Touched by
    // the finishing in flight while there is one, else by the batch's owner.
    std::vector<SharedFolder> unflushed;
    // The copies being finished on the second thread (left to it until it is
    // waited for), and their outcomes to come; at most one such batch.
    std::vector<Pending> handedOver;
    std::future<std::vector<FileOutcome>> inFlight;

    void step(CopyOptions::Step kind, const QByteArray &path) const
    {
        if (options.onStep)
            options.onStep(kind, path);
    }
    void flushNames();
    std::vector<FileOutcome> finishCopies(std::vector<Pending> &batch, Names names);
    std::vector<FileOutcome> waitForInFlight();
};

Batch::Batch(CopyOptions options) : m(std::make_unique<State>())
{
    m->options = std::move(options);
}

Batch::~Batch()
{
    // Copies handed over are past the point of dropping: their finishing is
    // waited for, and they get their names.
    try {
        m->waitForInFlight();
    } catch (...) {
        // Out of memory on the way: what was named stays named.
    }
    for (Pending &pending : m->pending)
        dropPending(pending);
    m->flushNames();
}

void Batch::State::flushNames()
{
    for (const SharedFolder &folder : unflushed) {
        FileSync::flushFolderOf(folder->fd);
        step(CopyOptions::Step::FolderFlushed, folder->path);
    }
    unflushed.clear();
}

int Batch::pending() const
{
    return int(m->pending.size());
}

namespace {

// The copies a batch may hold open where the process may open fewer files than
// two full batches need (one written, one finishing) beside the program's
// other descriptors: a copy must never fail for want of a descriptor.
int openFilesAllowed()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    const rlim_t spare = limit.rlim_cur > 128 ? limit.rlim_cur - 128 : 0;
    return int(std::clamp<rlim_t>(spare / 2, 1, rlim_t(std::numeric_limits<int>::max())));
}

} // namespace

bool Batch::full() const
{
    if (m->pending.empty())
        return false;
    const int files = std::min(m->options.batchFiles, openFilesAllowed());
    return int(m->pending.size()) >= files || m->bytes >= m->options.batchBytes
        || std::chrono::steady_clock::now() - m->began >= m->options.batchTime;
}

FileOutcome Batch::write(const QByteArray &source, const QByteArray &destination,
                         std::atomic<std::int64_t> *progress, const std::atomic<bool> *stop)
{
    if (m->pending.empty())
        m->began = std::chrono::steady_clock::now();
    Pending pending{Pending::Kind::Unnamed, -1, nullptr, {}, {}, {}, 0};
    const FileOutcome outcome = writePending(source, destination, m->options, progress, stop, m->lastFolder, &pending);
    if (outcome.ok()) {
        m->bytes += pending.copied;
        m->pending.push_back(std::move(pending));
    }
    return outcome;
}

std::vector<FileOutcome> Batch::State::waitForInFlight()
{
    if (!inFlight.valid())
        return {};
    std::vector<FileOutcome> outcomes = inFlight.get();
    handedOver.clear();
    return outcomes;
}

std::vector<FileOutcome> Batch::finishInBackground(Names names)
{
    std::vector<FileOutcome> outcomes = m->waitForInFlight();
    if (m->pending.empty())
        return outcomes;
    m->handedOver.swap(m->pending);
    m->bytes = 0;
    // A thread of its own (std::async) rather than the program's thread
    // pools: the finishing is one blocking flush and the namings after it,
    // started and waited for by this batch alone, and the Add that owns the
    // batch already runs on a pool thread that waits for it.
    try {
        m->inFlight = std::async(std::launch::async, [state = m.get(), names] {
            return state->finishCopies(state->handedOver, names);
        });
    } catch (const std::system_error &) {
        // No thread to be had: finished here, as finish() would.
        std::vector<FileOutcome> finished = m->finishCopies(m->handedOver, names);
        m->handedOver.clear();
        outcomes.insert(outcomes.end(), finished.begin(), finished.end());
    }
    return outcomes;
}

std::vector<FileOutcome> Batch::waitForBackground()
{
    return m->waitForInFlight();
}

std::vector<FileOutcome> Batch::finish(Names names)
{
    std::vector<FileOutcome> outcomes = m->waitForInFlight();
    std::vector<Pending> batch;
    batch.swap(m->pending);
    m->bytes = 0;
    std::vector<FileOutcome> finished = m->finishCopies(batch, names);
    outcomes.insert(outcomes.end(), finished.begin(), finished.end());
    return outcomes;
}

std::vector<FileOutcome> Batch::State::finishCopies(std::vector<Pending> &batch, Names names)
{
    std::vector<FileOutcome> outcomes;
    if (batch.empty()) {
        if (names == Names::FlushedNow)
            flushNames();
        return outcomes;
    }
    const QByteArray folder = folderOf(batch.front().destination);

    // The data first, all of it, before any name.
    step(CopyOptions::Step::Flushing, folder);
    FileOutcome flushed = FileOutcome::done();
    if (options.flushError) {
        if (const int error = options.flushError())
            flushed = FileOutcome::failed(error);
    }
    if (!flushed.ok()) {
        // The disk refused the data: no name for any copy of the batch.
    } else if (FileSync::fileSystemFlushReachesDisk(batch.front().fd)) {
        flushed = FileSync::flushFileSystemOf(batch.front().fd);
        // The names the batch before gave on this file system went to the
        // disk with it.
        struct stat flushedOn, held;
        if (flushed.ok() && ::fstat(batch.front().fd, &flushedOn) == 0) {
            auto covered = [&](const SharedFolder &unflushedFolder) {
                return ::fstat(unflushedFolder->fd, &held) == 0 && held.st_dev == flushedOn.st_dev;
            };
            unflushed.erase(std::remove_if(unflushed.begin(), unflushed.end(), covered), unflushed.end());
        }
    } else {
        std::vector<int> fds;
        for (const Pending &pending : batch)
            fds.push_back(pending.fd);
        flushed = FileSync::flushFiles(fds);
        flushNames();
    }
    step(CopyOptions::Step::Flushed, folder);

    // Then the names, in the order written.
    for (Pending &pending : batch) {
        if (!flushed.ok()) {
            dropPending(pending);
            outcomes.push_back(flushed);
            continue;
        }
        FileOutcome outcome = namePending(pending);
        if (outcome.ok()) {
            step(CopyOptions::Step::Named, pending.destination);
            const int closed = ::close(pending.fd) == 0 ? 0 : errno;
            pending.fd = -1;
            // A network file system may report a failed write only at close.
            if (closed != 0 && closed != EINTR) {
                if (pending.made.st_ino != 0)
                    removeIfStill(destinationPath(pending), pending.made);
                outcome = outcomeOf(closed);
            }
        }
        if (outcome.ok()
            && std::none_of(unflushed.begin(), unflushed.end(),
                            [&](const SharedFolder &f) { return f == pending.folder; }))
            unflushed.push_back(pending.folder);
        closePending(pending);
        pending.folder.reset();
        outcomes.push_back(outcome);
    }
    // Then the names on the disk, now or with the next batch.
    if (names == Names::FlushedNow)
        flushNames();
    return outcomes;
}

FileOutcome copyNew(const QByteArray &source, const QByteArray &destination, const CopyOptions &options,
                    std::atomic<std::int64_t> *progress, const std::atomic<bool> *stop)
{
    Batch batch(options);
    FileOutcome outcome = batch.write(source, destination, progress, stop);
    if (!outcome.ok())
        return outcome;
    return batch.finish().front();
}

std::int64_t plainFileSize(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

QByteArray machineTag()
{
    static const QByteArray tag = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0)
            host[0] = '\0';
        // FNV-1a: the same name gives the same tag in every run.
        std::uint32_t hash = 2166136261u;
        for (const char *c = host; *c; ++c)
            hash = (hash ^ std::uint8_t(*c)) * 16777619u;
        char text[9];
        std::snprintf(text, sizeof text, "%08x", unsigned(hash));
        return QByteArray(text);
    }();
    return tag;
}

namespace {

bool isHex(const QByteArray &text, qsizetype size)
{
    if (text.size() != size)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The parts of a temporary's name: machine tag, process id, random part.
QList<QByteArray> temporaryParts(const QByteArray &name)
{
    if (!name.startsWith(TemporaryPrefix) || !name.endsWith(TemporarySuffix))
        return {};
    return name.mid(TemporaryPrefix.size(), name.size() - TemporaryPrefix.size() - TemporarySuffix.size()).split('-');
}

} // namespace

bool isTemporaryName(const QByteArray &name)
{
    const QList<QByteArray> parts = temporaryParts(name);
    if (parts.size() != 3 || !isHex(parts[0], 8) || !isHex(parts[2], 16))
        return false;
    const QByteArray &pid = parts[1];
    return !pid.isEmpty() && pid.size() <= 10
        && std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int removeLeftTemporaries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    const QByteArray tag = machineTag();
    std::vector<QByteArray> left;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isTemporaryName(name))
            continue;
        // Another machine's temporary may be its copy in progress; a process
        // id means nothing here.
        const QList<QByteArray> parts = temporaryParts(name);
        if (parts[0] != tag)
            continue;
        // A temporary of a process that still runs may be one being written
        // right now (another copy of the program filing into this theme).
        const long pid = parts[1].toLong();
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
