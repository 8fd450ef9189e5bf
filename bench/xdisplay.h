#pragma once
// An X server of the benchmark's own, as a user's desktop has one: Xvfb with
// the openbox window manager on it, so that a window is first exposed once
// the window manager has framed and mapped it, and a session bus. While the
// object lives, the benchmark's children start on it (DISPLAY and
// DBUS_SESSION_BUS_ADDRESS set, QT_QPA_PLATFORM=xcb).
#include <QByteArray>

#include <string>
#include <sys/types.h>

namespace Bench {

class XDisplay
{
public:
    XDisplay();
    // Stops the window manager and the server, and gives the environment its
    // DISPLAY and QT_QPA_PLATFORM back.
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    // Empty when the display is ready, else why it is not (a tool missing,
    // the server or the window manager not starting).
    const std::string &problem() const { return m_problem; }

private:
    void restoreEnvironment();

    pid_t m_bus = -1;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    std::string m_problem;
    QByteArray m_oldDisplay, m_oldPlatform, m_oldBus;
    bool m_hadDisplay = false, m_hadPlatform = false, m_hadBus = false;
};

} // namespace Bench
