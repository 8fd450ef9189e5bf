#pragma once
#include "platform/fileoutcome.h"

#include <QByteArray>
#include <cstdint>

// Putting what was written on the disk, so that a power cut after an
// operation has reported its end loses nothing of it. Files written by one
// operation are flushed together, once, at its end (syncfs), and the folders
// that hold new or moved names after them: one flush of a file system costs
// what one flush of a file does, and a thousand small files flushed one by
// one took fifty times as long as the copying.
namespace FileSync {

// Everything written to the file system that holds path (syncfs): the data
// of the files and their names.
FileOutcome flushFileSystem(const QByteArray &path);

// A folder's entries: names made, moved or removed in it (fsync of the
// folder). A file system that cannot flush a folder (EINVAL: some network
// and special file systems) counts as done.
FileOutcome flushFolder(const QByteArray &folder);

// The folder that holds path: after path was created or moved there.
FileOutcome flushParentOf(const QByteArray &path);

// How many flushes this process has made so far, by kind; they only grow.
// Read before and after an operation to see that it flushed, and what.
struct Counts
{
    std::int64_t fileSystems = 0; // flushFileSystem
    std::int64_t folders = 0;     // flushFolder, flushParentOf
};
Counts counts();

} // namespace FileSync
