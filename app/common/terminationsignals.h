#pragma once

class QCoreApplication;

// A request from outside to end the program - SIGTERM (kill, a shutdown),
// SIGHUP (the session or terminal that ends), SIGINT (Ctrl+C) - ends it the
// way closing the main window does: the event loop quits, a running Add stops
// and is waited for, and the windows are destroyed, instead of the process
// dying in the middle of whatever it does. The signal handler only writes a
// byte to a pipe that the event loop reads; a second such signal ends the
// process at once, as it would have without this.
namespace TerminationSignals {
void quitOnTermination(QCoreApplication &app);
}
