#pragma once
#include "platform/fileoutcome.h"

#include <QByteArray>

// Creating folders and moving folders and files without ever replacing what is
// already there. Each returns its outcome: done, taken (the target name is held) or failed.
// Paths are bytes as the file system uses them.
namespace FileOps {

// Creates one folder (mkdir). Taken when the name is held by anything; failed
// when, for one, the folder that should hold it is missing.
FileOutcome createFolder(const QByteArray &path);

// Moves a folder or renames a file. The move itself refuses a taken target
// (RENAME_NOREPLACE), so nothing is replaced even if the target appears
// between any test of the caller and the move. Where the file system refuses
// that flag, files go by moveFileByLink and folders by moveFolderByPlaceholder.
FileOutcome moveNoReplace(const QByteArray &from, const QByteArray &to);

// Renames a file by giving it the new name as a hard link, which fails when
// the name is taken, then dropping the old name.
FileOutcome moveFileByLink(const QByteArray &from, const QByteArray &to);

// Moves a folder by first creating an empty folder at the target, which fails
// when the name is taken, then renaming the folder over that empty placeholder.
FileOutcome moveFolderByPlaceholder(const QByteArray &from, const QByteArray &to);

} // namespace FileOps
