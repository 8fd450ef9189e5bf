#pragma once
#include "platform/fileoutcome.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Copying a file to a name that must not exist yet. An existing file is never
// replaced, not even one that another program creates after we looked, and a
// copy gets its name only once all its bytes are written and flushed to the
// disk: a copy cut short (a failure, a stop, the program killed, the power
// cut) is never seen under the name. Copies are written in batches (Batch):
// the data of a whole batch is flushed at once, then the copies are named in
// their order, then the folder that holds the names is flushed (or the names
// go to the disk with the next batch's flush). A kill leaves unnamed files,
// which the file system drops, or hidden temporaries (removeLeftTemporaries).
//
// Where the file system has no unnamed files nor a move that never replaces
// (FAT and exFAT through FUSE), a copy is written under its own name from the
// start: there a kill or a power cut while it is written can leave that copy
// short, or empty, under its name.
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
    // A request's size for the in-kernel copy (copy_file_range); 0: the
    // program's own (8 MiB). Smaller lets a test end a copy part-way.
    std::int64_t kernelRequest = 0;

    // A batch ends once it has run this long since its first copy began, or
    // holds this many bytes or this many copies, whichever comes first: its
    // copies are then flushed and named, so the names keep coming during a
    // long Add. Each flush of the file system costs a few milliseconds
    // however little it carries: with small files, batches of 64 made the
    // flushes on the second thread slower than the writing they were to
    // hide. A batch holds one open file for each copy; two batches (one
    // written, one finishing) stay well within the usual 1024 descriptors,
    // and a batch ends sooner where the process may open fewer.
    std::chrono::milliseconds batchTime{1000};
    std::int64_t batchBytes = std::int64_t(256) << 20;
    int batchFiles = 256;

    // The steps of finishing a batch, in their order: the data about to be
    // flushed and flushed (once for the batch), each copy named (before its
    // file is closed), the folder holding the names flushed.
    enum class Step { Flushing, Flushed, Named, FolderFlushed };
    // Called at each step with the copy's destination (Named) or the folder
    // (the others): shows tests the order and stands for a kill at that moment.
    // For a batch finished in the background it is called on that thread.
    std::function<void(Step step, const QByteArray &path)> onStep;
    // Called as a batch's data is to be flushed; an errno it returns (not 0)
    // stands for a disk that failed that flush (EIO).
    std::function<int()> flushError;
};

// Copies written and not yet named, named together once their data is on the
// disk. Not for use from more than one thread at a time; it may finish one
// batch on a thread of its own (finishInBackground) while the next is
// written.
class Batch
{
public:
    explicit Batch(CopyOptions options = {});
    // Copies not finished are dropped: their unnamed files vanish, hidden
    // temporaries are removed. Copies finishing in the background are waited
    // for and keep their names. Names not flushed yet are flushed.
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // Writes source's data, modification time and permission bits into a new
    // file that becomes destination at finish(). Done when written; the other
    // outcomes as copyNew, with nothing of this copy left anywhere.
    FileOutcome write(const QByteArray &source, const QByteArray &destination,
                      std::atomic<std::int64_t> *progress = nullptr, const std::atomic<bool> *stop = nullptr);
    // Copies written and neither finished nor handed to the background.
    int pending() const;
    // The batch has run long enough or holds enough: time to finish it.
    bool full() const;
    // When the folders that hold a batch's new names are flushed.
    enum class Names {
        FlushedNow,
        // With the next batch's flush of its file system, which puts these
        // names on the disk with that batch's data (one flush where there
        // would be two); by the last batch's finish or the batch's end at the
        // latest.
        FlushedWithNextBatch,
    };
    // Flushes the written copies' data to the disk (one flush of the file
    // system where it reaches the disk, else each file's data), then names
    // them in the order written, then flushes their folder as `names` says.
    // Returns each copy's outcome in that order: Taken when its name was
    // taken since it was written, Failed when its data could not be flushed
    // (it gets no name). The batch is empty again afterwards.
    // Copies still finishing in the background are waited for first, and
    // their outcomes come before those of the copies finished here.
    std::vector<FileOutcome> finish(Names names = Names::FlushedNow);
    // The same flush and naming as finish(), of the copies written so far,
    // but on a second thread, so that the next copies are written while the
    // disk takes these. At most one batch is finishing: the one handed over
    // before is waited for first, and its outcomes are returned (in the
    // order written; none when there was none). The outcomes of the copies
    // handed over now come with the next finishInBackground(),
    // waitForBackground() or finish().
    std::vector<FileOutcome> finishInBackground(Names names = Names::FlushedWithNextBatch);
    // Waits for the batch finishing in the background, if any, and returns
    // its outcomes; the copies written since stay pending.
    std::vector<FileOutcome> waitForBackground();

private:
    struct State;
    std::unique_ptr<State> m;
};

// Copies source to destination: the whole file, with the source's
// modification time and permission bits, named once its data is all written
// and flushed (a batch of one).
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

// This machine in the names of its hidden temporaries: eight hexadecimal
// digits drawn from its host name, so that a folder shared between machines
// tells whose temporary is whose.
QByteArray machineTag();

// True for the names this program gives its hidden temporaries:
// ".pelmora-<machine tag>-<process id>-<16 hexadecimal digits>.part". No
// camera or editor writes such a name.
bool isTemporaryName(const QByteArray &name);

// Removes the hidden temporaries in folder that a copy on this machine left
// behind when its process was killed (those of processes that no longer run
// here), and nothing else: another machine's temporary may be a copy in
// progress there. Returns how many were removed.
int removeLeftTemporaries(const QByteArray &folder);

} // namespace FileCopy
