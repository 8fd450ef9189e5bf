// Preloaded into the program by the accessibility walk (LD_PRELOAD), so that
// an Add lasts long enough for the walk to read the controls shown while it
// runs: the files below the folder named by PELMORA_SLOW_SOURCE give their
// bytes at 1 MiB a second, read a piece at a time as from a camera card on a
// slow reader, and refuse the in-kernel copy, so that the program reads them.
// Every other file, pipe and socket is left as it is.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr size_t BytesPerSecond = size_t(1) << 20;
constexpr size_t Piece = size_t(64) << 10;

// True for a plain file below the slow folder.
bool fromSlowSource(int fd)
{
    static const char *const folder = std::getenv("PELMORA_SLOW_SOURCE");
    if (!folder || !*folder)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    const size_t length = std::strlen(folder);
    return std::strncmp(path, folder, length) == 0 && path[length] == '/';
}

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    using Read = ssize_t (*)(int, void *, size_t);
    static const Read real = next<Read>("read");
    if (fromSlowSource(fd)) {
        count = std::min(count, Piece);
        const long long nanoseconds = static_cast<long long>(count) * 1000000000LL / static_cast<long long>(BytesPerSecond);
        timespec pause{time_t(nanoseconds / 1000000000LL), long(nanoseconds % 1000000000LL)};
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) { }
    }
    return real(fd, buffer, count);
}

extern "C" ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t length,
                                   unsigned int flags)
{
    using CopyFileRange = ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned int);
    static const CopyFileRange real = next<CopyFileRange>("copy_file_range");
    if (fromSlowSource(in)) {
        errno = EXDEV; // as between two file systems
        return -1;
    }
    return real(in, inOffset, out, outOffset, length, flags);
}
