#pragma once
#include "platform/fileoutcome.h"

#include <QByteArray>
#include <cstdint>

#include <vector>

// Putting what was written on the disk, so that a power cut after an
// operation has reported its end loses nothing of it. Files written together
// are flushed together (syncfs), and the folders that hold new or moved names
// after them: one flush of a file system costs what one flush of a file does,
// and a thousand small files flushed one by one took several times as long as
// one flush of their file system.
namespace FileSync {

// Everything written to the file system that holds path (syncfs): the data
// of the files and their names.
FileOutcome flushFileSystem(const QByteArray &path);
// The same for the file system of the open file fd.
FileOutcome flushFileSystemOf(int fd);

// True when a flush of the file system that holds the open file fd puts its
// data on the disk. A file system in user space (FUSE) keeps what syncfs
// hands it in its own process; only a flush of each file reaches its disk.
bool fileSystemFlushReachesDisk(int fd);

// The data of each open file: the writing of all of them started first, then
// each waited for (fdatasync), so that one commit serves many.
FileOutcome flushFiles(const std::vector<int> &fds);

// A folder's entries: names made, moved or removed in it (fsync of the
// folder). A file system that cannot flush a folder (EINVAL: some network
// and special file systems) counts as done.
FileOutcome flushFolder(const QByteArray &folder);

// The same for the folder open as fd (opened for reading).
FileOutcome flushFolderOf(int fd);

// The folder that holds path: after path was created or moved there.
FileOutcome flushParentOf(const QByteArray &path);

// How many flushes this process has made so far, by kind; they only grow.
// Read before and after an operation to see that it flushed, and what.
struct Counts
{
    std::int64_t fileSystems = 0; // flushFileSystem
    std::int64_t folders = 0;     // flushFolder, flushParentOf
    std::int64_t files = 0;       // flushFiles, one for each file
};
Counts counts();

} // namespace FileSync
