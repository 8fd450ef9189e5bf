#pragma once
#include <QByteArray>

#include <functional>

class PelmoraApplication;

namespace Startup {

using AfterShow = std::function<void(PelmoraApplication &)>;

// The program's entry: reads the command line before anything else. The
// usage, the version, a mistake and a folder that is not there are answered
// on the terminal and end the program with their exit status, with no window
// (and no display needed); otherwise run() with the folder named (for a
// camera card, its picture folder) as the source folder. The toolkit is
// given none of the arguments.
int fromCommandLine(int argc, char **argv, const AfterShow &afterShow = {});

// The program: creates the four windows, shows the main window and runs the
// event loop until it closes. `sourceFolder`, when not empty, is opened in the
// main window as the source folder, as if typed into its line, before the
// window shows. `afterShow`, when given, runs once the main window has been
// shown (the start-up benchmark ends the program there).
int run(int &argc, char **argv, const AfterShow &afterShow = {}, const QByteArray &sourceFolder = {});

} // namespace Startup
