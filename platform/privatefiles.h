#pragma once
#include "platform/fileoutcome.h"

#include <QByteArray>

#include <optional>

// Files kept for this user alone (the thumbnail cache): folders of mode
// 0700, files of mode 0600 written whole. Paths are bytes as the file system
// uses them.
namespace PrivateFiles {

// Makes the folder and those above it that are missing, each with mode 0700.
// Done also when it is there already; Taken when a file holds one of the
// names; Failed otherwise.
FileOutcome makeFolders(const QByteArray &folder);

// Writes `bytes` as the whole of `path`: into a temporary file of mode 0600
// beside it, renamed over the name once written, so that a reader sees the
// old file or the new one and never a part. The temporary is removed when the
// write fails. Any number of threads may write at once.
FileOutcome writeWhole(const QByteArray &path, const QByteArray &bytes);

// The whole of a file; nothing when it cannot be opened or read.
std::optional<QByteArray> readWhole(const QByteArray &path);

// $XDG_CACHE_HOME/pelmora ($HOME/.cache/pelmora when the variable is unset or
// not absolute); empty when neither is known.
QByteArray cacheFolder();

// The whole file, when it is a regular file of at most `limit` bytes.
// *found is false when there is no file at all.
QByteArray readAll(const QByteArray &path, qint64 limit, bool *found, bool *ok);

// Moves a file that must not be trusted out of the way, to path + ".bad"
// (replacing an older one there), so it is kept for a look and no longer read.
bool setAside(const QByteArray &path);

} // namespace PrivateFiles
