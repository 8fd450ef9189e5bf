#pragma once
#include <QByteArray>

#include <cstdint>
#include <optional>

// Paths are the bytes the file system uses; "/" is the only separator.
namespace Paths {

// folder + "/" + name, always exactly one separator inserted.
QByteArray join(const QByteArray &folder, const QByteArray &name);

// Removes one trailing "/" from a chosen or typed folder; the root "/" stays "/".
QByteArray stripTrailingSeparator(const QByteArray &folder);

// True when the path names a directory (or a symbolic link to one).
bool isDirectory(const QByteArray &path);

// A name's extension: from the last "." after the last "/" to the end, dot
// included; empty when there is none.
QByteArray extension(const QByteArray &name);
// The name without its extension.
QByteArray withoutExtension(const QByteArray &name);

// The process's current directory, as the system reports it.
QByteArray currentDirectory();

// The canonical absolute path of a file (links and "." / ".." resolved),
// empty when it does not exist.
QByteArray canonical(const QByteArray &path);

// A file's modification time in whole seconds and its size, links followed;
// nothing when it is gone or cannot be reached.
struct FileStamp
{
    std::int64_t modifiedSeconds = 0;
    std::int64_t size = 0;
};
std::optional<FileStamp> stampOf(const QByteArray &path);

} // namespace Paths
