#include "xdisplay.h"
#include "benchutil.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char **environ;

namespace Bench {

namespace {

// Starts a helper of the display with no terminal input or output; the
// child does not keep `closeFd` open. -1 when it cannot be started.
pid_t spawn(const std::vector<std::string> &args, int closeFd = -1)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (closeFd >= 0)
        ::posix_spawn_file_actions_addclose(&actions, closeFd);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

void stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Starts a helper that writes a line to the file descriptor its arguments
// name "@fd@" at, and gives that line (empty when none came within ten
// seconds); `pid` is the helper's, -1 when it did not start.
std::string firstLineOf(std::vector<std::string> args, pid_t &pid)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    for (std::string &arg : args) {
        const size_t at = arg.find("@fd@");
        if (at != std::string::npos)
            arg.replace(at, 4, std::to_string(fds[1]));
    }
    pid = spawn(args, fds[0]);
    ::close(fds[1]);
    std::string line;
    char c;
    pollfd readable = {fds[0], POLLIN, 0};
    while (pid > 0 && ::poll(&readable, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(fds[0]);
    return line;
}

bool saveVariable(const char *name, QByteArray &value)
{
    const char *old = std::getenv(name);
    value = old ? QByteArray(old) : QByteArray();
    return old != nullptr;
}

} // namespace

XDisplay::XDisplay()
{
    m_hadDisplay = saveVariable("DISPLAY", m_oldDisplay);
    m_hadPlatform = saveVariable("QT_QPA_PLATFORM", m_oldPlatform);
    m_hadBus = saveVariable("DBUS_SESSION_BUS_ADDRESS", m_oldBus);

    // A session bus, as a desktop session has: without one, every program
    // the toolkit starts on the display would launch a bus of its own.
    const std::string bus = firstLineOf({"dbus-daemon", "--session", "--nofork", "--print-address=@fd@"}, m_bus);
    if (bus.empty()) {
        m_problem = "dbus-daemon did not start (package dbus)";
        return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    // Xvfb picks a free display and writes its number once it takes
    // connections.
    const std::string number = firstLineOf({"Xvfb", "-displayfd", "@fd@", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                           m_server);
    if (number.empty()) {
        m_problem = "Xvfb did not start (package xvfb)";
        return;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    // openbox runs its start-up command once it manages the screen.
    Scratch flagFolder("openbox");
    const std::string ready = flagFolder.path().toStdString() + "/ready";
    m_windowManager = spawn({"openbox", "--sm-disable", "--startup", "touch " + ready});
    if (m_windowManager <= 0) {
        m_problem = "openbox is missing (package openbox)";
        return;
    }
    struct stat st;
    for (int i = 0; i < 1000 && ::stat(ready.c_str(), &st) != 0; ++i) {
        if (::waitpid(m_windowManager, nullptr, WNOHANG) != 0) {
            m_windowManager = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (::stat(ready.c_str(), &st) != 0)
        m_problem = "openbox did not start";
}

XDisplay::~XDisplay()
{
    stop(m_windowManager);
    stop(m_server);
    stop(m_bus);
    restoreEnvironment();
}

void XDisplay::restoreEnvironment()
{
    if (m_hadBus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_oldBus.constData(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (m_hadDisplay)
        ::setenv("DISPLAY", m_oldDisplay.constData(), 1);
    else
        ::unsetenv("DISPLAY");
    if (m_hadPlatform)
        ::setenv("QT_QPA_PLATFORM", m_oldPlatform.constData(), 1);
    else
        ::unsetenv("QT_QPA_PLATFORM");
}

} // namespace Bench
