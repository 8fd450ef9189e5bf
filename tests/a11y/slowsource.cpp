// A slow camera card, preloaded (LD_PRELOAD) into a program that reads from
// it: by the accessibility walk, so that an Add lasts long enough to read the
// controls shown while it runs, and by the benchmark of an Add from a slow
// source, into the program and into `cp` alike. The files below the folder
// named by PELMORA_SLOW_SOURCE give their bytes at PELMORA_SLOW_RATE bytes a
// second (1 MiB unless given), a piece at a time, as one card reader does:
// the pace is the process's, shared by all its threads, so reading on many
// threads is no faster. They refuse the in-kernel copy, so that the program
// reads them. Every other file, pipe and socket is left as it is.
#include <dlfcn.h>
#include <pthread.h>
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

constexpr size_t Piece = size_t(64) << 10;

long long bytesPerSecond()
{
    static const long long rate = [] {
        const char *given = std::getenv("PELMORA_SLOW_RATE");
        const long long value = given ? std::atoll(given) : 0;
        return value > 0 ? value : 1LL << 20;
    }();
    return rate;
}

long long nowNanoseconds()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The reader's time line: each piece takes its turn after the one before,
// whichever thread reads it; the call sleeps until its piece has come.
void waitForPiece(size_t count)
{
    static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    static long long readerFreeAt = 0;
    const long long takes = static_cast<long long>(count) * 1000000000LL / bytesPerSecond();
    ::pthread_mutex_lock(&mutex);
    const long long done = std::max(readerFreeAt, nowNanoseconds()) + takes;
    readerFreeAt = done;
    ::pthread_mutex_unlock(&mutex);
    const timespec until{time_t(done / 1000000000LL), long(done % 1000000000LL)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) { }
}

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
        waitForPiece(count);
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
