#include "core/picturestock.h"

#include "core/numberedname.h"
#include "core/picture/picturekind.h"
#include "platform/collation.h"
#include "platform/filecopy.h"
#include "platform/fileops.h"
#include "platform/filesync.h"
#include "platform/findfile.h"
#include "platform/paths.h"
#include "platform/textreport.h"

#include <algorithm>
#include <deque>
#include <limits>

QByteArray PictureStock::themeFolder(const QByteArray &theme) const
{
    return Paths::join(m_baseFolder, theme);
}

bool PictureStock::isFolder(const QByteArray &path)
{
    return Paths::isDirectory(path);
}

QByteArray PictureStock::currentFolder()
{
    return Paths::currentDirectory();
}

// ---- listings ----

std::vector<QByteArray> PictureStock::listNames(const QByteArray &patternPath, std::uint32_t attributeFilter)
{
    std::vector<QByteArray> names;
    FindFile::forEach(patternPath, attributeFilter, [&](const DirEntry &entry) {
        if (attributeFilter != 0 && entry.attributes != attributeFilter)
            return;
        if (entry.name != "." && entry.name != "..")
            names.push_back(entry.name);
    });
    return names;
}

std::vector<QByteArray> PictureStock::themeNames() const
{
    return listNames(Paths::join(m_baseFolder, "*.*"), FileAttr::Directory);
}

std::vector<QByteArray> PictureStock::themeFiles(const QByteArray &theme) const
{
    return listNames(Paths::join(themeFolder(theme), theme + "*.*"), 0);
}

std::vector<QByteArray> PictureStock::sourceFiles() const
{
    return listNames(Paths::join(m_sourceFolder, "*.*"), 0);
}

// ---- Add ----

std::int64_t PictureStock::lastSerial(const QByteArray &theme, int listedCount, const QByteArray &lastListed)
{
    if (listedCount <= 0)
        return 0;
    const std::int32_t serial = NumberedNames::serialOf(lastListed, theme);
    return serial == -1 ? listedCount : serial;
}

std::vector<QByteArray> PictureStock::AddResult::failures() const
{
    std::vector<QByteArray> names;
    for (const AddedFile &file : files)
        if (!file.outcome.ok() && file.outcome.kind != FileOutcome::Kind::Stopped)
            names.push_back(file.source);
    return names;
}

int PictureStock::AddResult::copiedCount() const
{
    int count = 0;
    for (const AddedFile &file : files)
        count += file.outcome.ok() ? 1 : 0;
    return count;
}

std::int64_t PictureStock::totalSize(const std::vector<QByteArray> &sourceNames) const
{
    std::int64_t total = 0;
    for (const QByteArray &name : sourceNames)
        total += std::max<std::int64_t>(FileCopy::plainFileSize(Paths::join(m_sourceFolder, name)), 0);
    return total;
}

PictureStock::AddResult PictureStock::add(const QByteArray &theme, std::int64_t lastSerial,
                                          const std::vector<QByteArray> &sourceNames,
                                          AddProgress *progress) const
{
    AddResult result;
    const QByteArray folder = themeFolder(theme);
    result.report = StockOutcome::done(StockOutcome::Operation::WriteReport, Paths::join(folder, "MisCopy.txt"));
    result.files.reserve(sourceNames.size());
    if (progress)
        progress->bytesTotal = totalSize(sourceNames);
    // What a killed Add of ours left behind; never a name of anyone else's.
    FileCopy::removeLeftTemporaries(folder);

    // The copies are written unnamed and named a batch at a time, once their
    // data is on the disk: the files of result.files in `waiting`, oldest
    // first. A full batch is flushed and named in the background while the
    // next is written; its outcomes come back here, on this thread, with the
    // next batch's hand-over or the last finish.
    FileCopy::Batch batch(m_copyOptions);
    std::deque<size_t> waiting;
    auto take = [&](const std::vector<FileOutcome> &outcomes) {
        for (const FileOutcome &outcome : outcomes) {
            if (waiting.empty())
                break;
            AddedFile &file = result.files[waiting.front()];
            waiting.pop_front();
            file.outcome = outcome;
            if (progress && progress->named && file.outcome.ok())
                progress->named(file);
        }
    };
    for (const QByteArray &name : sourceNames) {
        if (progress && progress->stop.load()) {
            result.cancelled = true;
            break;
        }
        AddedFile file{name, {}, FileOutcome::failed(0)};
        const std::int64_t serial = lastSerial + 1;
        if (serial <= std::numeric_limits<std::int32_t>::max()) {
            file.copiedAs = NumberedNames::numberedName(theme, std::int32_t(serial), Paths::extension(name));
            file.outcome = batch.write(Paths::join(m_sourceFolder, name), Paths::join(folder, file.copiedAs),
                                       progress ? &progress->bytesDone : nullptr,
                                       progress ? &progress->stop : nullptr);
        }
        // Stopped part-way: nothing of the file was left, the rest are not
        // tried; the copies written before it are named below.
        if (file.outcome.kind == FileOutcome::Kind::Stopped) {
            result.files.push_back(std::move(file));
            result.cancelled = true;
            break;
        }
        // A failed file keeps its serial: no later file takes the number.
        lastSerial = serial;
        if (file.outcome.ok())
            waiting.push_back(result.files.size());
        result.files.push_back(std::move(file));
        if (progress)
            ++progress->filesDone;
        // A batch's names go to the disk with the next batch's data, the last
        // batch's with the theme folder's flush.
        if (batch.full())
            take(batch.finishInBackground(FileCopy::Batch::Names::FlushedWithNextBatch));
    }

    // The batch finishing in the background first: its failures belong in the
    // report. The report of the failures known so far goes to the disk with
    // the last batch's flush; a name taken while the last batch waited
    // rewrites it.
    take(batch.waitForBackground());
    std::vector<QByteArray> failures = result.failures();
    auto writeReport = [&] {
        result.report = StockOutcome::of(StockOutcome::Operation::WriteReport, result.report.path,
                                         TextReport::save(result.report.path, failures));
    };
    if (!failures.empty())
        writeReport();
    const bool copiesWaiting = batch.pending() > 0;
    // Also the names of a last batch that ended full in the loop.
    take(batch.finish(FileCopy::Batch::Names::FlushedNow));
    if (copiesWaiting) {
        if (result.failures().size() != failures.size()) {
            failures = result.failures();
            writeReport();
            FileSync::flushFileSystem(folder);
            FileSync::flushFolder(folder);
        }
    } else if (!failures.empty()) {
        // No copy waits to be named: the report on the disk on its own.
        FileSync::flushFileSystem(folder);
        FileSync::flushFolder(folder);
    }
    return result;
}

// ---- creating and renaming themes ----

bool PictureStock::isThemeFolderName(const QByteArray &name)
{
    // A name holding a "/", or naming the base folder or its parent, would
    // create or move a folder elsewhere (a rename to "../x" takes the whole
    // theme out of the base folder), and a NUL byte would cut the name short
    // on its way to the file system.
    return !name.isEmpty() && !name.contains('/') && !name.contains('\0') && name != "." && name != "..";
}

namespace {

// A theme folder the file system would not create or move: whatever the
// reason, the theme is not there.
StockOutcome themeOutcome(StockOutcome::Operation operation, const QByteArray &folder, const FileOutcome &outcome)
{
    if (outcome.ok())
        return StockOutcome::done(operation, folder);
    return {operation, folder, StockOutcome::Result::Failed, outcome.systemError};
}

} // namespace

// Whether the name is taken is the file system's answer for that exact name:
// on a file system that ignores letter case "TRIP" is taken when "Trip"
// exists; on one that tells case apart it is free, so Trip can be renamed to
// TRIP (pictures included) as a Linux user expects, and "trip" may be created
// beside "Trip". Only a folder counts as taken: a file of the name makes the
// create or move itself fail.
StockOutcome PictureStock::createTheme(const QByteArray &name) const
{
    const QByteArray target = themeFolder(name);
    constexpr auto operation = StockOutcome::Operation::CreateTheme;
    if (!isThemeFolderName(name))
        return {operation, target, StockOutcome::Result::NameNotUsable};
    if (Paths::isDirectory(target))
        return {operation, target, StockOutcome::Result::NameTaken};
    const FileOutcome created = FileOps::createFolder(target);
    if (created.ok())
        FileSync::flushFolder(m_baseFolder);
    return themeOutcome(operation, target, created);
}

StockOutcome PictureStock::renameTheme(const QByteArray &oldName, const QByteArray &newName) const
{
    const QByteArray target = themeFolder(newName);
    constexpr auto operation = StockOutcome::Operation::RenameTheme;
    if (!isThemeFolderName(newName))
        return {operation, target, StockOutcome::Result::NameNotUsable};
    if (Paths::isDirectory(target))
        return {operation, target, StockOutcome::Result::NameTaken};
    const FileOutcome moved = FileOps::moveNoReplace(themeFolder(oldName), target);
    if (!moved.ok())
        return themeOutcome(operation, target, moved);
    StockOutcome outcome = StockOutcome::done(operation, target);
    outcome.keptNames = renumberTheme(oldName, newName);
    FileSync::flushFolder(m_baseFolder);
    return outcome;
}

std::vector<QByteArray> PictureStock::renumberTheme(const QByteArray &oldName, const QByteArray &newName) const
{
    const QByteArray folder = themeFolder(newName);
    std::vector<QByteArray> names = listNames(Paths::join(folder, oldName + "*.*"), 0);
    // The lists' own order, which reads serial numbers as numbers: Trip999
    // before Trip1000, so a theme past 999 pictures keeps its sequence.
    NameCollation::instance().sort(names);

    std::vector<QByteArray> kept;
    int skipped = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const QByteArray extension = Paths::extension(names[i]);
        if (!PictureKinds::isNumbered(extension)) {
            ++skipped;
            continue;
        }
        // The picture's place among the pictures; a failed rename leaves a gap
        // instead of shifting the serials of the pictures after it.
        const int serial = int(i) - skipped + 1;
        const FileOutcome renamed = FileOps::moveNoReplace(
            Paths::join(folder, names[i]), Paths::join(folder, NumberedNames::numberedName(newName, serial, extension)));
        if (!renamed.ok())
            kept.push_back(names[i]);
    }
    // The new names on the disk, once for all of them.
    if (!names.empty())
        FileSync::flushFolder(folder);
    return kept;
}
