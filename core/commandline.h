#pragma once
#include <QByteArray>

#include <vector>

// What the program is asked for on its command line. The arguments are read
// as the bytes they are, so that a folder whose name is not UTF-8 is named
// exactly; nothing is read from the disk here, and nothing is worded.
//
//   pelmora [FOLDER]          FOLDER opened as the source folder
//   pelmora --source FOLDER   the same (also --source=FOLDER)
//   pelmora --help | -h       the usage
//   pelmora --version         the version
//   --                        what follows is a folder, even when it begins with "-"
//
// The arguments are read in order, and the first --help, --version or mistake
// decides (`pelmora --help --bogus` answers with the usage, `pelmora --bogus
// --help` with the mistake), as command-line programs do.
struct CommandLine
{
    enum class Action { Start, Help, Version, Mistake };
    enum class Mistake {
        None,
        UnknownOption,   // an option the program does not know
        MissingFolder,   // --source with nothing after it
        UnexpectedValue, // --help=..., --version=...
        SecondFolder,    // a folder given when one was given already
    };

    Action action = Action::Start;
    QByteArray folder;       // the folder to open as the source folder; empty when none was given
    bool hasFolder = false;  // a folder was given (an empty argument names no folder that exists)
    Mistake mistake = Mistake::None;
    QByteArray argument;     // the argument the mistake is in

    // `arguments` without the program's own name.
    static CommandLine parse(const std::vector<QByteArray> &arguments);
    // argv[1] to argv[argc - 1].
    static CommandLine parse(int argc, const char *const *argv);
};
