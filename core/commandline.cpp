/*
 * Reads the argument bytes in one pass into a CommandLine. Bare names and --source values become
 * the folder, and "--" makes everything after it a name. Help or version answer at once; any
 * mistake returns a line that holds only the mistake and its argument.
 */
#include "core/commandline.h"

namespace {

CommandLine mistaken(CommandLine::Mistake kind, const QByteArray &argument)
{
    CommandLine line;
    line.action = CommandLine::Action::Mistake;
    line.mistake = kind;
    line.argument = argument;
    return line;
}

CommandLine answer(CommandLine::Action action)
{
    CommandLine line;
    line.action = action;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const std::vector<QByteArray> &arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    // Refuses a second folder; the caller then reports SecondFolder with that argument.
    const auto takeFolder = [&line](const QByteArray &folder) {
        if (line.hasFolder)
            return false;
        line.folder = folder;
        line.hasFolder = true;
        return true;
    };
    for (size_t at = 0; at < arguments.size(); ++at) {
        const QByteArray &argument = arguments[at];
        // A lone "-" is a name, as it is for other programs that take no input.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument.startsWith('-');
        if (!isOption) {
            if (!takeFolder(argument))
                return mistaken(Mistake::SecondFolder, argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only long options are split at "=": "-h=1" keeps its whole text as the name and is an
        // UnknownOption.
        const qsizetype equals = argument.startsWith("--") ? argument.indexOf('=') : -1;
        const QByteArray name = equals < 0 ? argument : argument.left(equals);
        if (name == "--help" || name == "-h" || name == "--version") {
            if (equals >= 0)
                return mistaken(Mistake::UnexpectedValue, argument);
            return answer(name == "--version" ? Action::Version : Action::Help);
        }
        if (name == "--source") {
            QByteArray folder;
            if (equals >= 0) {
                // "--source=" names an empty folder, yet hasFolder is still set.
                folder = argument.mid(equals + 1);
            } else {
                if (at + 1 >= arguments.size())
                    return mistaken(Mistake::MissingFolder, argument);
                // The next argument is taken as it is, even an option: `--source --help` names the
                // folder "--help".
                folder = arguments[++at];
            }
            if (!takeFolder(folder))
                return mistaken(Mistake::SecondFolder, folder);
            continue;
        }
        return mistaken(Mistake::UnknownOption, argument);
    }
    return line;
}

CommandLine CommandLine::parse(int argc, const char *const *argv)
{
    std::vector<QByteArray> arguments;
    // argv[0], the program's name, is left out.
    for (int at = 1; at < argc; ++at)
        arguments.emplace_back(argv[at]);
    return parse(arguments);
}
