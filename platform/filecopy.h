#pragma once
#include "platform/fileoutcome.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <functional>

// Copying a file to a name that must not exist yet. The destination is
// created exclusively, so an existing file is never replaced, not even one
// that another program creates after we looked; a copy that fails part-way
// leaves nothing behind.
namespace FileCopy {

// Copies source to destination: the whole file, with the source's
// modification time and permission bits. Taken when a file (or link) of the
// destination's name exists, and nothing was changed; Failed when the source
// is unreadable or not a plain file, the folder is missing, a write fails or
// the disk is full, and then the destination this call created is removed again.
// When progress is given, the bytes copied are added to it as the copy goes
// (from any thread: it may be read while the copy runs).
FileOutcome copyNew(const QByteArray &source, const QByteArray &destination,
                    std::atomic<std::int64_t> *progress = nullptr);

// Test seams, off by default.
namespace Faults {
// Every copy fails as a full disk would (ENOSPC) once it has written this many
// bytes of a file that has more to give; a negative value turns it off.
void setFailAfterBytes(std::int64_t bytes);
// The source gives at most this many bytes per second, as a camera card on a
// slow reader would; 0 (the default) for no limit.
void setSourceRate(std::int64_t bytesPerSecond);
// Turns the in-kernel copy (copy_file_range) off, so the read/write path runs.
void setKernelCopyEnabled(bool enabled);
// Called at the start of every copy with its source and destination, before
// either is opened: stands for another program acting at that moment (taking
// the destination's name, removing a folder). An empty function turns it off.
void setBeforeCopy(std::function<void(const QByteArray &source, const QByteArray &destination)> hook);
} // namespace Faults

} // namespace FileCopy
