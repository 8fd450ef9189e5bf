// Linked into the tests that mount a small RAM file system (SmallDisk in
// filingfixture.h), which needs the right to mount: root has it (CI runs as
// root). Run by anyone else, the test enters, before main and while it has a
// single thread, a user namespace of its own in which it is root, and a mount
// namespace of its own, in which it may mount a RAM file system that no other
// process sees. Its files stay its user's. Where the system allows no user
// namespaces, nothing changes and those rows skip as before.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>

namespace {

bool writeText(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t length = ssize_t(__builtin_strlen(text));
    const bool written = ::write(fd, text, size_t(length)) == length;
    ::close(fd);
    return written;
}

bool enterOwnMountNamespace()
{
    if (::geteuid() == 0)
        return false;
    const unsigned uid = ::geteuid();
    const unsigned gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    char map[64];
    std::snprintf(map, sizeof map, "0 %u 1", uid);
    writeText("/proc/self/uid_map", map);
    writeText("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "0 %u 1", gid);
    writeText("/proc/self/gid_map", map);
    // What is mounted here stays here.
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return true;
}

const bool ownMountNamespace = enterOwnMountNamespace();

} // namespace
