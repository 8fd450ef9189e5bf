#pragma once
#include "core/stockoutcome.h"
#include "platform/filecopy.h"
#include "platform/fileoutcome.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// The picture stock: the base folder, whose sub-folders are the themes, and
// the source folder the pictures come from, with the filing operations on
// them. It holds no widgets and shows nothing: each operation returns what
// became of it, and the windows decide what to show.
class PictureStock
{
public:
    const QByteArray &baseFolder() const { return m_baseFolder; }
    void setBaseFolder(const QByteArray &folder) { m_baseFolder = folder; }
    const QByteArray &sourceFolder() const { return m_sourceFolder; }
    void setSourceFolder(const QByteArray &folder) { m_sourceFolder = folder; }

    QByteArray themeFolder(const QByteArray &theme) const;

    // Whether a chosen or typed path names a folder (or a link to one).
    static bool isFolder(const QByteArray &path);
    // The process's current folder: the base folder at start, and where the
    // folder chooser first opens.
    static QByteArray currentFolder();

    // How Add makes its copies (see FileCopy::CopyOptions): the defaults
    // unless a test or a benchmark stands for a slow card, a full disk or a
    // file system without unnamed files.
    const FileCopy::CopyOptions &copyOptions() const { return m_copyOptions; }
    void setCopyOptions(FileCopy::CopyOptions options) { m_copyOptions = std::move(options); }

    // ---- listings ----

    // The names in "folder/pattern" (see FindFile) that pass the attribute
    // filter, in the file system's order; "." and ".." never. A filter of 0
    // gives the plain files; any other gives the entries whose attribute word
    // is exactly the filter (FileAttr::Directory: the theme folders). A folder
    // that cannot be read gives no names.
    static std::vector<QByteArray> listNames(const QByteArray &patternPath, std::uint32_t attributeFilter);

    // The themes: the folders of the base folder, links to folders excluded.
    std::vector<QByteArray> themeNames() const;
    // A theme's pictures: its files whose names begin with the theme's name.
    std::vector<QByteArray> themeFiles(const QByteArray &theme) const;
    // Every plain file of the source folder.
    std::vector<QByteArray> sourceFiles() const;

    // ---- Add ----

    // Numbering continues after the serial of the last entry of the theme's
    // file list (in the list's numeric order Trip1000 comes after Trip999); a
    // last entry without a serial gives the entry count, an empty list 0.
    // Held in 64 bits so that a next serial past the 32-bit range is seen,
    // not wrapped.
    static std::int64_t lastSerial(const QByteArray &theme, int listedCount, const QByteArray &lastListed);

    struct AddedFile
    {
        QByteArray source;   // the bare name in the source folder
        QByteArray copiedAs; // the numbered name it was given (empty when the serial ran out)
        FileOutcome outcome; // Failed with no error when the serial passed the 32-bit range;
                             // Stopped when the stop came while it was copied (not a failure)
    };

    struct AddResult
    {
        std::vector<AddedFile> files; // in the order given
        // Writing "MisCopy.txt" in the theme, done when anything failed; its
        // path is there also when it was not needed.
        StockOutcome report;
        bool cancelled = false;       // stopped before every file was copied

        // The files whose copy failed; a stopped file is none of them.
        std::vector<QByteArray> failures() const;
        int copiedCount() const;
    };

    // What an Add running on another thread has done so far, and the request
    // to stop it: the file being copied stops within a fraction of a second
    // and leaves nothing behind, the rest are not tried.
    struct AddProgress
    {
        std::atomic<int> filesDone{0};
        std::atomic<std::int64_t> bytesDone{0};
        std::atomic<std::int64_t> bytesTotal{0}; // the sources' sizes, known once the Add has begun
        std::atomic<bool> stop{false};
        // Called on the worker as each copy gets its name, once its batch's
        // data is on the disk (the file's outcome is then Done).
        std::function<void(const AddedFile &file)> named;
    };

    // Copies the named source files, in the order given, into the theme under
    // the next numbered names after lastSerial, never replacing a file. A
    // failed file keeps its serial: no later file takes its number. The names
    // of the files that could not be copied go to "MisCopy.txt" in the theme.
    // The copies are written unnamed and named in batches (about a second,
    // 256 MiB or 256 files each; see FileCopy::Batch), each copy only once its
    // data is on the disk; a full batch is flushed and named on a second
    // thread while the next one is written (one batch at a time). The names
    // and the report are flushed to the disk before this returns, and the
    // outcomes and progress->named come on the thread that runs this. A stop
    // waits for the batch being finished, names the copies written before
    // it and drops the file being copied. Hidden temporaries that a killed
    // Add of this machine left in the theme are removed first.
    AddResult add(const QByteArray &theme, std::int64_t lastSerial, const std::vector<QByteArray> &sourceNames,
                  AddProgress *progress = nullptr) const;

    // ---- creating and renaming themes ----

    // A theme is an entry of the base folder itself: no "/", not "." or "..",
    // no NUL byte. Every other name is used exactly as typed, blanks included.
    static bool isThemeFolderName(const QByteArray &name);

    // Creates the theme folder and flushes the base folder that names it.
    // Done, NameNotUsable, NameTaken (a folder of that name exists) or Failed.
    StockOutcome createTheme(const QByteArray &name) const;
    // Moves the theme folder to the new name, then renumbers its pictures
    // under that name. A failed move renumbers nothing. The base folder and
    // the theme folder are flushed once the moves are made. Done also when
    // pictures kept their old names: the outcome's keptNames names them.
    StockOutcome renameTheme(const QByteArray &oldName, const QByteArray &newName) const;
    // Renames the pictures named after oldName in the theme newName to
    // newName + serial, from 001 in the lists' order. Files that are no
    // picture keep their names; a failed rename leaves a gap. Returns the
    // pictures that kept their old names, in the lists' order.
    std::vector<QByteArray> renumberTheme(const QByteArray &oldName, const QByteArray &newName) const;

private:
    std::int64_t totalSize(const std::vector<QByteArray> &sourceNames) const;

    QByteArray m_baseFolder;
    QByteArray m_sourceFolder;
    FileCopy::CopyOptions m_copyOptions;
};
