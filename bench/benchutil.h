#pragma once
// Small helpers for the benchmarks: timing, medians, temporary data, memory.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace Bench {

using Clock = std::chrono::steady_clock;

inline double secondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Pair
{
    double program = 0;
    double baseline = 0;
};

// Runs the program and the baseline alternately, `rounds` times each (after one
// warm-up of each), with a preparation step before every single run. With
// BENCH_VERBOSE set in the environment, every round's two times are printed.
Pair alternate(int rounds, const std::function<void()> &prepare,
               const std::function<void()> &program, const std::function<void()> &baseline);

// Marks the case being measured as failed (a run that did not start, crashed,
// or did not do its work): the reason is printed at once, and the case's
// report line says FAILED instead of a ratio verdict.
void fail(const std::string &reason);

// Prints one result line: case, medians, ratio, goal, and an optional note.
// The line says FAILED when fail() was called since the last report or when a
// median is not a positive time; anyCaseFailed() then stays true.
void report(const char *name, const Pair &medians, double goal, const std::string &note = {});

// Prints the result line of a case measured by one value against a limit (a
// peak of memory): FAILED as report() does, else the value, and whether it
// is within the limit.
void reportValue(const char *name, double value, const char *unit, double limit, const std::string &note = {});

// Prints the result line of a case whose baseline is a time known in advance
// (the pacing of a slow source): the program's median, that time, what the
// program took beyond it as a share of it, and the goal for that share.
// Fails as report() does.
void reportBeyond(const char *name, double programMedian, double knownSeconds, double goalShare,
                  const std::string &note = {});

// One case while it runs. Within its time limit it must report (report() or
// reportBeyond()); a case that returns without a result line is printed as
// FAILED when this object dies, and one that outlives its limit is printed
// as FAILED and ends the benchmark at once (exit status 1), its temporary
// data removed.
class Case
{
public:
    Case(std::string name, double limitSeconds);
    ~Case();
    Case(const Case &) = delete;
    Case &operator=(const Case &) = delete;

private:
    struct Watch;
    Watch *m_watch;
};

// The CPU time the calling thread has used, in seconds.
double threadCpuSeconds();

// A temporary folder removed with everything in it when the object dies; in
// parent when given, else in $TMPDIR or /tmp.
class Scratch
{
public:
    explicit Scratch(const char *tag, const char *parent = nullptr);
    ~Scratch();
    const QByteArray &path() const { return m_path; }

private:
    QByteArray m_path;
};

void makeFiles(const QByteArray &folder, int count, const QByteArray &prefix, const QByteArray &suffix, size_t bytes = 0);
void removeTree(const QByteArray &path);

// The page cache of every file in a folder, written back and then dropped
// (posix_fadvise DONTNEED), so that no run finds another's pages.
void dropFileCaches(const QByteArray &folder);
// The pages of the files in a folder that are in the page cache (mincore).
size_t residentPages(const QByteArray &folder);
// True when the path is on a file system held in memory (tmpfs, ramfs).
bool inMemoryFileSystem(const QByteArray &path);
// For a case measured cold: drops the folder's files' pages as
// dropFileCaches() does, and checks with residentPages() that none is left.
// Fails the case when the folder is on a file system held in memory (where
// nothing can be dropped) or when pages stay in memory after a few tries,
// and then gives false.
bool dropForColdRun(const QByteArray &folder);
// Reads every file of a folder through, so that its pages are in the cache.
void warmFileCaches(const QByteArray &folder);
// True when both paths are on one file system.
bool sameFileSystem(const QByteArray &a, const QByteArray &b);

// Peak resident memory since the last reset (VmHWM), in bytes.
long peakRss();
void resetPeakRss();
long currentRss();

// Times a child process (posix_spawn + wait), in seconds. A child that cannot
// be started, ends by a signal, exits non-zero or outlives the time limit
// (killed then) fails the current case and gives -1.
double runProcess(const std::vector<std::string> &argv, double limitSeconds = 300);

// Runs a child process as runProcess does and keeps its standard output.
double runProcessOutput(const std::vector<std::string> &argv, std::string &output, double limitSeconds = 300);
// Calls `each` with every line of a child's output, in order, without its
// line end.
void forEachLine(const std::string &output, const std::function<void(const std::string &line)> &each);

// Times a child process from its start to the moment it reports on its
// standard output as "<mark> <steady clock nanoseconds>" (the start-up probes'
// "exposed" line), in seconds. Fails the case as runProcess does, and also
// when the child ends without that line.
double runProcessToMark(const std::vector<std::string> &argv, const char *mark, double limitSeconds = 300);
// The same for several marks: the time to each, in the order given; empty
// when the case failed.
std::vector<double> runProcessToMarks(const std::vector<std::string> &argv, const std::vector<const char *> &marks,
                                      double limitSeconds = 300);

bool allGoalsMet();
bool anyCaseFailed();
// A goal given in a note (not the ratio's) was missed.
void goalMissed();

// A time a thread went without its turn: from `start` (seconds from when the
// watch began) for `length` seconds.
struct Gap
{
    double start;
    double length;
};

// The part of a gap that none of the other gaps covers: a window's gap that an
// idle thread saw at the same moment is the machine's, not the program's.
inline double uncovered(const Gap &gap, const std::vector<Gap> &others)
{
    double covered = 0;
    for (const Gap &other : others) {
        const double from = std::max(gap.start, other.start);
        const double to = std::min(gap.start + gap.length, other.start + other.length);
        if (to > from)
            covered += to - from;
    }
    return gap.length - covered;
}

// The machine's steal time from /proc/stat (the time a hypervisor gave this
// guest's CPUs to others: what no program here can cause), sampled every
// 5 ms on a thread of its own from `start` on until stop().
class StealWatch
{
public:
    explicit StealWatch(Clock::time_point start);
    ~StealWatch();
    StealWatch(const StealWatch &) = delete;
    StealWatch &operator=(const StealWatch &) = delete;
    void stop();
    // The steal time of all CPUs together between two moments (seconds
    // from `start`), in seconds of CPU time, as far as the samples and the
    // kernel's clock ticks tell.
    double between(double from, double to) const;
    // Since `start` until stop().
    double total() const;

private:
    struct Samples;
    Samples *m_samples;
};

// Gaps shorter than this are not recorded.
constexpr double NoticedGap = 0.020;

// The turns of the calling thread's event loop (a window's thread): every gap
// over NoticedGap between two turns of a 5 ms timer, from construction until
// stop(), in seconds from `start`, and the machine's steal time meanwhile.
class TurnWatch
{
public:
    explicit TurnWatch(Clock::time_point start);
    ~TurnWatch();
    TurnWatch(const TurnWatch &) = delete;
    TurnWatch &operator=(const TurnWatch &) = delete;
    // Ends the watch; a gap that lasted until now counts.
    void stop();
    const std::vector<Gap> &gaps() const;
    // How often the timer ran: a timer that did not run sees no gap at all.
    int turns() const;
    const StealWatch &steal() const;

private:
    struct State;
    State *m;
};

// The order of a list of names, found without the program's code: a
// collator of the toolkit for Japanese (ICU underneath), numbers compared by
// their value, letter case ignored, through one sort key per name; names
// that collate equal in their bytes' order.
void sortAsNames(std::vector<QByteArray> &names);

} // namespace Bench
