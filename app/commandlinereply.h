#pragma once
#include "core/commandline.h"

#include <QByteArray>

#include <cstdio>
#include <optional>

// What a command line comes to before any window: the usage and the version
// answered on standard output, a mistake or a folder that is not there told on
// standard error, each with the program's exit status; or a start, with the
// folder to open as the source folder.
struct CommandLineReply
{
    // Exit statuses besides 0.
    static constexpr int FolderMissing = 1;
    static constexpr int UsageMistake = 2;

    std::optional<int> exitStatus; // set: the program ends with it, no window
    QByteArray sourceFolder;       // for a start: the folder to open (a card's picture folder), empty for none

    // Checks the folder the line names and prints what is to be printed.
    static CommandLineReply answer(const CommandLine &line, std::FILE *out = stdout, std::FILE *err = stderr);
};
