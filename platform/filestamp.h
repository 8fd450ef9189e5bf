#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <functional>

// What tells one file's content apart without reading it: its size, the
// device and inode that hold it, and its modification time in nanoseconds.
// Two stamps that differ mean the content may differ; equal stamps are taken
// to mean it has not changed.
struct FileStamp
{
    qint64 size = -1;       // -1: no regular file
    quint64 device = 0;
    quint64 inode = 0;
    qint64 mtimeNs = 0;

    bool valid() const { return size >= 0; }
};

inline bool operator==(const FileStamp &a, const FileStamp &b)
{
    return a.size == b.size && a.device == b.device && a.inode == b.inode && a.mtimeNs == b.mtimeNs;
}
inline bool operator!=(const FileStamp &a, const FileStamp &b) { return !(a == b); }

namespace FileStamps {

// The stamp of the file the path names, links followed; not valid when it
// names no regular file (missing, a folder, a device...).
FileStamp of(const QByteArray &path);

// Visits every plain file of a folder as the file listings deliver them
// (hidden names left out, links to files included, folders and devices left
// out) with its stamp: one stat per entry. The name (its bytes, ended by a
// nul) is good for the call only. Stops early when visit returns false.
// False when the folder cannot be read.
bool forEachFile(const QByteArray &folder, const std::function<bool(const char *name, const FileStamp &stamp)> &visit);

enum class Read { Whole, Changed, Failed, Canceled };

// Reads the whole file in pieces of at most `chunk` bytes and hands each to
// `sink`. Whole only when the open file had the expected stamp before the
// first read and still has it after the last, and exactly its size was read:
// Changed when it differs, Failed when it cannot be opened or read, Canceled
// when `canceled` said so between two pieces (a slow card is left after one
// piece at most).
Read readWhole(const QByteArray &path, const FileStamp &expected, qint64 chunk,
               const std::function<bool()> &canceled,
               const std::function<void(const char *data, size_t length)> &sink);

// The first `limit` bytes of the file (fewer when it is shorter), and its
// stamp as opened; empty and an invalid stamp when it cannot be read. When
// `wanted` is given it is asked with the stamp before anything is read, and
// nothing is read when it says no (what is known of the file is still
// good), so one open tells both.
QByteArray readHead(const QByteArray &path, qint64 limit, FileStamp *stamp,
                    const std::function<bool(const FileStamp &)> &wanted = {});

} // namespace FileStamps
