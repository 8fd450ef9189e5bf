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

    // Xvfb picks a free display and writes its number to the pipe once it
    // takes connections.
    int numberPipe[2];
    if (::pipe(numberPipe) != 0) {
        m_problem = "no pipe for Xvfb";
        return;
    }
    m_server = spawn({"Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                     numberPipe[0]);
    ::close(numberPipe[1]);
    std::string number;
    if (m_server > 0) {
        char c;
        pollfd readable = {numberPipe[0], POLLIN, 0};
        while (::poll(&readable, 1, 10000) > 0 && ::read(numberPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
    }
    ::close(numberPipe[0]);
    if (number.empty()) {
        m_problem = m_server > 0 ? "Xvfb did not start" : "Xvfb is missing (package xvfb)";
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
    restoreEnvironment();
}

void XDisplay::restoreEnvironment()
{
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
