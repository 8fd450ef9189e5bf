/*
 * Turns a parsed command line into what happens before any window: answer dispatches on the line's
 * action, prints usage or the version to the output stream and mistakes or a missing folder to the
 * error stream, and returns a reply whose exitStatus, when set, ends the program. A start naming a
 * directory gives no exit status and that folder's picture folder as the source folder; a start
 * naming none gives an empty reply.
 */
#include "app/commandlinereply.h"

#include "core/cardfolder.h"
#include "platform/paths.h"
#include "resources/texts.h"

namespace {

// A text with its %1 replaced by `argument`, bytes as given: a name that is
// not UTF-8 reaches the terminal as the file system holds it.
QByteArray withArgument(const char *text, const QByteArray &argument)
{
    QByteArray line(text);
    line.replace("%1", argument);
    return line;
}

void print(std::FILE *stream, const QByteArray &text)
{
    // Writes the bytes as they are and flushes at once, so the text is out before the caller acts
    // on the returned status.
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fflush(stream);
}

const char *mistakeText(CommandLine::Mistake mistake)
{
    switch (mistake) {
    case CommandLine::Mistake::MissingFolder: return Texts::CommandLineMissingFolder;
    case CommandLine::Mistake::UnexpectedValue: return Texts::CommandLineUnexpectedValue;
    case CommandLine::Mistake::SecondFolder: return Texts::CommandLineSecondFolder;
    // None falls through with UnknownOption to the unknown-option text.
    case CommandLine::Mistake::UnknownOption:
    case CommandLine::Mistake::None: break;
    }
    return Texts::CommandLineUnknownOption;
}

CommandLineReply ended(int status)
{
    CommandLineReply reply;
    reply.exitStatus = status;
    return reply;
}

} // namespace

CommandLineReply CommandLineReply::answer(const CommandLine &line, std::FILE *out, std::FILE *err)
{
    switch (line.action) {
    case CommandLine::Action::Help:
        print(out, Texts::CommandLineUsage);
        return ended(0);
    case CommandLine::Action::Version:
        print(out, withArgument(Texts::CommandLineVersion, PELMORA_VERSION));
        return ended(0);
    case CommandLine::Action::Mistake:
        // The mistake's text with the offending argument in its %1, then the see-help line; exit
        // status UsageMistake (2).
        print(err, withArgument(mistakeText(line.mistake), line.argument) + Texts::CommandLineSeeHelp);
        return ended(UsageMistake);
    case CommandLine::Action::Start: break;
    }
    CommandLineReply reply;
    // No folder named: no exit status and an empty source folder.
    if (!line.hasFolder)
        return reply;
    if (!Paths::isDirectory(line.folder)) {
        // Something there that is no folder (a file) is told apart from nothing there.
        const bool somethingThere = Paths::stampOf(line.folder).has_value();
        print(err, withArgument(somethingThere ? Texts::CommandLineNotFolder : Texts::CommandLineNoFolder, line.folder));
        return ended(FolderMissing);
    }
    reply.sourceFolder = CardFolder::pictureFolder(line.folder);
    return reply;
}
