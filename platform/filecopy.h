#pragma once
#include "platform/fileoutcome.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <functional>

// Copying a file to a name that must not exist yet. An existing file is never
// replaced, not even one that another program creates after we looked, and a
// copy gets its name only once all its bytes are written: a copy cut short (a
// failure, a stop, the program killed) is never seen under the name. Putting
// the copies on the disk is the caller's, once for all of them
// (FileSync::flushFileSystem).
namespace FileCopy {

// How a copy is made. The defaults are what the program uses; the rest lets
// tests and benchmarks stand for slow sources, full disks, other programs and
// file systems that lack what the best way needs.
struct CopyOptions
{
    // Where the data is written before the copy gets its name.
    enum class Path {
        Best,            // Unnamed where the file system has it, else HiddenTemporary, else InPlace
        Unnamed,         // an unnamed file in the destination's folder (O_TMPFILE), named by linkat
        HiddenTemporary, // a hidden temporary name (see isTemporaryName), moved to the name without replacing
        InPlace,         // the destination's name itself, created exclusively, removed again on failure
    };
    Path path = Path::Best;

    // Every copy fails as a full disk would (ENOSPC) once it has written this
    // many bytes of a file that has more to give; negative: never.
    std::int64_t failAfterBytes = -1;
    // The source gives at most this many bytes per second, as a camera card on
    // a slow reader would (paced on the reading side); 0: no limit.
    std::int64_t sourceRate = 0;
    // The in-kernel copy (copy_file_range); off, the read/write path runs.
    bool kernelCopy = true;
    // Called at the start of every copy with its source and destination,
    // before either is opened: stands for another program acting at that
    // moment (taking the destination's name, removing a folder).
    std::function<void(const QByteArray &source, const QByteArray &destination)> beforeCopy;
    // Called after every piece of data written, with the bytes of this file
    // written so far.
    std::function<void(std::int64_t written)> afterChunk;
};

// Copies source to destination: the whole file, with the source's
// modification time and permission bits, named once its data is all written.
// Taken when a file (or link) of the destination's name exists,
// and nothing was changed; Failed when the source is unreadable or not a plain
// file, the folder is missing, a write fails or the disk is full; Stopped when
// *stop became true before the data was all copied (it is looked at between
// pieces of at most 8 MiB, or a twentieth of a second of a slow source).
// Failed or stopped, nothing of the copy is left under any name.
// When progress is given, the bytes copied are added to it as the copy goes
// (from any thread: it may be read while the copy runs).
FileOutcome copyNew(const QByteArray &source, const QByteArray &destination, const CopyOptions &options = {},
                    std::atomic<std::int64_t> *progress = nullptr, const std::atomic<bool> *stop = nullptr);

// The size of the plain file at path (links followed), or -1 when there is
// none.
std::int64_t plainFileSize(const QByteArray &path);

// True for the names this program gives its hidden temporaries:
// ".pelmora-<process id>-<16 hexadecimal digits>.part". No camera or editor
// writes such a name.
bool isTemporaryName(const QByteArray &name);

// Removes the hidden temporaries in folder that a copy left behind when its
// process was killed (those of processes that no longer run), and nothing
// else. Returns how many were removed.
int removeLeftTemporaries(const QByteArray &folder);

} // namespace FileCopy
