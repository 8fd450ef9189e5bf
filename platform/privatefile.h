#pragma once
#include <QByteArray>
#include <QtGlobal>

// The program's own files in the user's cache: written whole or not at all,
// readable by the user alone.
namespace PrivateFiles {

// $XDG_CACHE_HOME/pelmora ($HOME/.cache/pelmora when the variable is unset or
// not absolute); empty when neither is known.
QByteArray cacheFolder();

// Makes the folder and those above it that are missing, each with mode 0700.
bool makeFolders(const QByteArray &folder);

// Writes the bytes to a temporary file beside the path (mode 0600) and
// renames it over the path, so a reader sees the old file or the new one,
// never a part. False (and the old file kept) when that fails.
bool writeReplacing(const QByteArray &path, const QByteArray &bytes);

// The whole file, when it is a regular file of at most `limit` bytes.
// *found is false when there is no file at all.
QByteArray readAll(const QByteArray &path, qint64 limit, bool *found, bool *ok);

// Moves a file that must not be trusted out of the way, to path + ".bad"
// (replacing an older one there), so it is kept for a look and no longer read.
bool setAside(const QByteArray &path);

} // namespace PrivateFiles
