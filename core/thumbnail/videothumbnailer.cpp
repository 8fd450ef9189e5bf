/*
 * Finds the desktop's thumbnailer entry files, keeps those whose MimeType matches a video's
 * extension-derived types and whose TryExec program is present, and runs them one at a time until
 * one writes a usable PNG. make drives the whole path: typesOf gives the type names to match,
 * entries (through defaultFolders and readEntry) lists the candidates, commandLine expands an
 * entry's Exec, run executes it in its own process group under the time limit, and readOutput
 * checks the written file before it is scaled down. Each attempt writes into a fresh temporary
 * folder, so no state is carried from one attempt to the next.
 */
#include "core/thumbnail/videothumbnailer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <csignal>
#include <set>

#include <sys/types.h>
#include <unistd.h>

namespace VideoThumbnailer {

namespace {

// The user's folder comes first and the system folders follow in $XDG_DATA_DIRS order; because
// entries keeps the first file of each name, a user entry hides a system entry of the same name.
QStringList defaultFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QLatin1String("/.local/share");
    folders << home + QLatin1String("/thumbnailers");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    // Empty segments are skipped, so "/a::/b" gives only /a/thumbnailers and /b/thumbnailers.
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QLatin1String("/thumbnailers");
    return folders;
}

// One entry file: only the keys of its [Thumbnailer Entry] group.
Entry readEntry(const QString &file)
{
    Entry entry;
    entry.file = file;
    QFile in(file);
    // A file that cannot be opened or is over 64 KiB yields an entry with an empty exec, which
    // entries then drops.
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text) || in.size() > 64 * 1024)
        return entry;
    QTextStream text(&in);
    bool inGroup = false;
    while (!text.atEnd()) {
        const QString line = text.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any group header switches groups, so keys are taken only while the most recent
            // header is [Thumbnailer Entry].
            inGroup = line == QLatin1String("[Thumbnailer Entry]");
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // equals is -1 when there is no '=' and 0 when the key would be empty; both cases are
        // skipped, as are comment lines.
        if (!inGroup || line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("TryExec"))
            entry.tryExec = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("MimeType"))
            entry.mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return entry;
}

// An empty TryExec counts as installed, so an entry without one is always tried. An absolute path
// must name an executable file, and a bare name is looked up on PATH.
bool installed(const QString &program)
{
    if (program.isEmpty())
        return true;
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The MIME type names a video's extension gives, with their aliases and the
// types they derive from: an entry may list any of them.
QStringList typesOf(const QByteArray &path)
{
    // MatchExtension looks only at the name, never at the file's bytes.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(path), QMimeDatabase::MatchExtension);
    QStringList names{type.name()};
    names << type.aliases() << type.allAncestors();
    return names;
}

// Runs one command, the whole process group stopped at the time limit.
bool run(const QStringList &command, int timeLimitMs)
{
    if (command.isEmpty())
        return false;
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    // With all three streams on the null device, a thumbnailer cannot wait for input or block on a
    // full pipe that nobody reads.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // This runs in the child before exec and gives it a new group whose id is its pid, so the kill
    // below also reaches any processes it spawned.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(timeLimitMs))
        return false;
    const qint64 pid = process.processId();
    // The limit applies separately to starting and to finishing, so one run can last almost twice
    // timeLimitMs, plus the 2 s wait after a kill.
    if (!process.waitForFinished(timeLimitMs)) {
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    // A crash or a non-zero exit code counts as failure, even if a file was written.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The thumbnailer's output when it is a PNG picture of a sane size.
QImage readOutput(const QString &file, const Options &options)
{
    QFile out(file);
    // The byte cap is maxSide² × 8 + 64 KiB; with the default of 4096, that is 134,217,728 +
    // 65,536 = 134,283,264 bytes.
    if (!out.open(QIODevice::ReadOnly) || out.size() > qint64(options.maxSide) * options.maxSide * 8 + 65536)
        return {};
    QImageReader reader(&out, "png");
    reader.setAutoDetectImageFormat(false);
    // The size is read from the header before any pixels are decoded, so an oversized claim is
    // refused without allocating the picture.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > options.maxSide || size.height() > options.maxSide)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace

std::vector<Entry> entries(const QStringList &folders)
{
    std::vector<Entry> found;
    std::set<QString> names;
    for (const QString &folder : folders.isEmpty() ? defaultFolders() : folders) {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.thumbnailer")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            // A name is recorded before its file is read, so an earlier file without an Exec still
            // hides later files of the same name.
            if (!names.insert(name).second)
                continue;
            Entry entry = readEntry(QDir(folder).filePath(name));
            if (!entry.exec.isEmpty())
                found.push_back(std::move(entry));
        }
    }
    return found;
}

// Codes are expanded after the line is split, so a path with spaces stays one argument. An unknown
// code is dropped together with its '%', and a lone trailing '%' is kept. For example, "thumb -s
// %s %i %o" with size 256 gives thumb, -s, 256, the input path and the output path.
QStringList commandLine(const QString &exec, const QString &input, const QString &output, int size)
{
    QStringList command = QProcess::splitCommand(exec);
    for (QString &argument : command) {
        QString expanded;
        for (int i = 0; i < argument.size(); ++i) {
            if (argument[i] != QLatin1Char('%') || i + 1 == argument.size()) {
                expanded += argument[i];
                continue;
            }
            const QChar code = argument[++i];
            if (code == QLatin1Char('i'))
                expanded += input;
            else if (code == QLatin1Char('u'))
                expanded += QString::fromUtf8(QUrl::fromLocalFile(input).toEncoded());
            else if (code == QLatin1Char('o'))
                expanded += output;
            else if (code == QLatin1Char('s'))
                expanded += QString::number(size);
            else if (code == QLatin1Char('%'))
                expanded += QLatin1Char('%');
        }
        argument = expanded;
    }
    return command;
}

QImage make(const QByteArray &path, int longSide, const Options &options)
{
    const QStringList types = typesOf(path);
    const QString input = QFile::decodeName(path);
    // Entries are read from disk again on every call.
    for (const Entry &entry : entries(options.folders)) {
        bool wanted = false;
        for (const QString &type : entry.mimeTypes)
            wanted = wanted || types.contains(type);
        if (!wanted || !installed(entry.tryExec))
            continue;
        QTemporaryDir folder;
        // If no temporary folder can be made, the whole call gives up rather than moving on to the
        // next entry.
        if (!folder.isValid())
            return {};
        const QString output = folder.filePath(QStringLiteral("thumbnail.png"));
        if (!run(commandLine(entry.exec, input, output, longSide), options.timeLimitMs))
            continue;
        QImage image = readOutput(output, options);
        if (image.isNull())
            continue;
        // Only larger pictures are shrunk: 1024×576 with longSide 256 becomes 256×144, and smaller
        // pictures are returned unchanged.
        if (image.width() > longSide || image.height() > longSide)
            image = image.scaled(longSide, longSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    return {};
}

} // namespace VideoThumbnailer
