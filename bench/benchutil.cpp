/*
 * Supports benchmark cases: it times a program against a baseline or a known pace, runs child
 * processes under time limits, controls the page cache of test folders, reads memory figures from
 * /proc and reports each case against its goal. A Case resets the per-case state, fail() marks the
 * case failed and prints each reason once, and one of the report functions ends the case; the Case
 * destructor then catches a case that printed no result. Run-wide flags only ever turn from
 * success to failure. Scratch folders are registered so that the watchdog of a hung case can
 * remove them before it ends the process.
 */
#include "benchutil.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <poll.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

// Passed to posix_spawnp so that each child inherits this process's environment.
extern char **environ;

namespace Bench {

namespace {
// Cleared by any missed goal or failed case and never set back, so it covers the whole run.
bool g_allMet = true;
// Set when a case fails, either in endCase or in the Case destructor for a case that reported
// nothing.
bool g_anyFailed = false;
bool g_caseFailed = false; // the case being measured
// Reset by the Case constructor; the Case destructor reads it to find a case that ended without
// any report call.
bool g_caseReported = false; // its result line printed
std::set<std::string> g_reasons; // its failures, as printed

// The temporary folders alive, removed by a case that outlives its limit
// before the benchmark ends.
std::mutex g_scratchMutex;
// Filled by the Scratch constructor and emptied by its destructor, both under g_scratchMutex; the
// watchdog holds the same mutex while it removes what is left.
std::set<QByteArray> g_scratches;
}

namespace {
// The steal field of /proc/stat's "cpu" line, in seconds; -1 when unknown.
double stealSeconds()
{
    // Reads the leading "cpu" token and its first eight numbers; the eighth is steal, in clock
    // ticks, so 250 ticks at 100 ticks per second gives 2.5 s. A missing file or a short line
    // fails the stream, which gives -1.
    std::ifstream stat("/proc/stat");
    std::string cpu;
    unsigned long long field[8] = {};
    stat >> cpu;
    for (unsigned long long &value : field)
        stat >> value;
    if (!stat || cpu != "cpu")
        return -1;
    return double(field[7]) / double(::sysconf(_SC_CLK_TCK));
}
}

// Shared by the StealWatch and its sampling thread, which captures the pointer; the thread must be
// joined before the block is deleted.
struct StealWatch::Samples
{
    Clock::time_point start;
    std::mutex mutex;
    std::vector<std::pair<double, double>> samples; // (seconds from start, steal seconds)
    std::atomic<bool> running{true};
    std::thread thread;
};

StealWatch::StealWatch(Clock::time_point start) : m_samples(new Samples)
{
    m_samples->start = start;
    // Samples about every 5 ms. The running flag is checked after each sample, so one last sample
    // is always taken at or after stop(), which lets between() find an end for any span up to that
    // point.
    m_samples->thread = std::thread([s = m_samples] {
        while (true) {
            const double steal = stealSeconds();
            const double at = std::chrono::duration<double>(Clock::now() - s->start).count();
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                s->samples.emplace_back(at, steal);
            }
            if (!s->running)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

StealWatch::~StealWatch()
{
    // The sampling thread still uses m_samples, so it is joined before the delete.
    stop();
    delete m_samples;
}

void StealWatch::stop()
{
    // A second stop(), including the one in the destructor, finds the thread already joined and
    // does nothing.
    if (m_samples->thread.joinable()) {
        m_samples->running = false;
        m_samples->thread.join();
    }
}

// Returns the steal, in seconds, accrued between from and to (both in seconds since start).
// Example: samples at 0, 5, 10 and 15 ms with steal 1.00, 1.00, 1.02 and 1.03, from 6 ms and to 12
// ms: before is 1.00 (sample at 5 ms), after is 1.03 (first sample at or past 12 ms), and the
// result is 0.03.
double StealWatch::between(double from, double to) const
{
    std::lock_guard<std::mutex> lock(m_samples->mutex);
    const auto &samples = m_samples->samples;
    // The last sample at or before `from` and the first at or after `to`:
    // the steal counted between them covers the whole span.
    double before = -1, after = -1;
    for (const auto &[at, steal] : samples) {
        if (steal < 0)
            continue;
        // The first valid sample is taken even when it lies after from, so a span that starts
        // before sampling begins counts from that sample.
        if (at <= from || before < 0)
            before = steal;
        if (at >= to) {
            after = steal;
            break;
        }
    }
    // When no sample reaches to, the last sample is the end; if its steal is unknown (-1), the
    // check below yields 0.
    if (after < 0 && !samples.empty())
        after = samples.back().second;
    return before >= 0 && after >= before ? after - before : 0;
}

double StealWatch::total() const
{
    // A bound that no sample reaches: before is the first valid sample and after falls back on the
    // last one.
    return between(0, 1e18);
}

// Measures how often the event loop of the creating thread turns. A 5 ms timer fires only while
// that loop runs, so a blocked loop shows up as a gap between turns. The steal watch shares the
// same start, so gap times and steal samples can be compared with between().
struct TurnWatch::State
{
    explicit State(Clock::time_point start) : start(start), last(start), steal(start) { }
    Clock::time_point start, last;
    StealWatch steal;
    QTimer tick;
    std::vector<Gap> gaps;
    int turns = 0;

    // Records a gap as (start, length) in seconds since start. For example, with last at 1.000 s
    // and now at 1.120 s, {1.000, 0.120} is recorded when 0.12 s exceeds NoticedGap, which is
    // taken as seconds.
    void turn()
    {
        const auto now = Clock::now();
        auto since = [this](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
        if (now - last > std::chrono::duration<double>(NoticedGap))
            gaps.push_back({since(last), since(now) - since(last)});
        last = now;
    }
};

TurnWatch::TurnWatch(Clock::time_point start) : m(new State(start))
{
    m->tick.setInterval(5);
    m->tick.setTimerType(Qt::PreciseTimer);
    // The lambda holds the State pointer; the timer lives inside State, so its connection ends
    // when State is deleted.
    QObject::connect(&m->tick, &QTimer::timeout, [s = m] {
        ++s->turns;
        s->turn();
    });
    m->tick.start();
}

TurnWatch::~TurnWatch()
{
    delete m;
}

void TurnWatch::stop()
{
    // A second stop() does nothing. The final turn() records a gap that is still open at stop
    // time, and stopping the steal thread freezes its samples for later reads.
    if (!m->tick.isActive())
        return;
    m->turn();
    m->tick.stop();
    m->steal.stop();
}

const std::vector<Gap> &TurnWatch::gaps() const
{
    return m->gaps;
}

int TurnWatch::turns() const
{
    return m->turns;
}

const StealWatch &TurnWatch::steal() const
{
    return m->steal;
}

bool allGoalsMet()
{
    return g_allMet;
}

bool anyCaseFailed()
{
    return g_anyFailed;
}

// Marks the run as missing a goal without failing the current case.
void goalMissed()
{
    g_allMet = false;
}

// Marks the current case failed. g_reasons is cleared at the start and end of every case, so a
// reason repeated over many runs prints once per case.
void fail(const std::string &reason)
{
    g_caseFailed = true;
    // Each reason once per case, however many runs it ended.
    if (!g_reasons.insert(reason).second)
        return;
    std::printf("  ! %s\n", reason.c_str());
    std::fflush(stdout);
}

// Runs rounds + 1 rounds, each timing program and then baseline, with prepare before each timed
// call so both start from the same state, and interleaving spreads changing machine conditions
// over both. With rounds 5 there are 12 timed calls, and 5 pairs go to the medians.
Pair alternate(int rounds, const std::function<void()> &prepare,
               const std::function<void()> &program, const std::function<void()> &baseline)
{
    std::vector<double> p, b;
    for (int r = -1; r < rounds; ++r) {
        if (prepare)
            prepare();
        const double tp = secondsOf(program);
        if (prepare)
            prepare();
        const double tb = secondsOf(baseline);
        if (r >= 0) { // the first round warms caches and is not counted
            p.push_back(tp);
            b.push_back(tb);
        }
    }
    // Any value at all, even an empty one, turns on the per-round listing.
    if (std::getenv("BENCH_VERBOSE")) {
        std::printf("  rounds, program / baseline ms:");
        for (size_t i = 0; i < p.size(); ++i)
            std::printf(" %.1f/%.1f", p[i] * 1e3, b[i] * 1e3);
        std::printf("\n");
    }
    return {median(p), median(b)};
}

namespace {
// Ends the case's result: true when it failed (its FAILED line printed).
bool endCase(const char *name, bool measured, const std::string &note)
{
    // A case fails when fail() was called or when the caller's values were not a measurement.
    // g_caseReported is set even then, so the Case destructor prints no second line.
    const bool failed = g_caseFailed || !measured;
    g_caseFailed = false;
    g_caseReported = true;
    g_reasons.clear();
    if (failed) {
        g_anyFailed = true;
        g_allMet = false;
        std::printf("%-48s FAILED (see above)%s%s\n", name, note.empty() ? "" : "  ", note.c_str());
        std::fflush(stdout);
    }
    return failed;
}
}

void report(const char *name, const Pair &m, double goal, const std::string &note)
{
    // A time that is not positive is no measurement (a run that failed, a clock
    // that did not move): never a ratio that meets its goal.
    const bool measured = std::isfinite(m.program) && std::isfinite(m.baseline) && m.program > 0 && m.baseline > 0;
    if (endCase(name, measured, note))
        return;
    // Example: program 12 ms and baseline 10 ms give 1.20; a goal of 1.25 is met, a goal of 1.10
    // is MISSED.
    const double ratio = m.program / m.baseline;
    const bool met = ratio <= goal;
    if (!met)
        g_allMet = false;
    std::printf("%-48s program %9.2f ms  baseline %9.2f ms  ratio %5.2f  (goal <= %.2f %s)%s%s\n",
                name, m.program * 1e3, m.baseline * 1e3, ratio, goal, met ? "met" : "MISSED",
                note.empty() ? "" : "  ", note.c_str());
    std::fflush(stdout);
}

void reportBeyond(const char *name, double program, double known, double goalShare, const std::string &note)
{
    // The share beyond the paced time: program 110 ms against known 100 ms gives 0.10, shown as
    // 10.00 %, which misses a goalShare of 0.05. A program faster than known gives a negative
    // share, which is met.
    const bool measured = std::isfinite(program) && program > 0 && known > 0;
    if (endCase(name, measured, note))
        return;
    const double share = (program - known) / known;
    const bool met = share <= goalShare;
    if (!met)
        g_allMet = false;
    std::printf("%-48s program %9.2f ms  paced    %9.2f ms  beyond %6.2f %% (goal <= %.0f %% %s)%s%s\n", name,
                program * 1e3, known * 1e3, share * 100, goalShare * 100, met ? "met" : "MISSED",
                note.empty() ? "" : "  ", note.c_str());
    std::fflush(stdout);
}

void reportValue(const char *name, double value, const char *unit, double limit, const std::string &note)
{
    // Zero is treated as no measurement, so a memory figure read as 0 (statusField with no such
    // line) fails the case rather than meeting its limit.
    if (endCase(name, std::isfinite(value) && value > 0, note))
        return;
    const bool met = value <= limit;
    if (!met)
        g_allMet = false;
    std::printf("%-48s %9.1f %s  (goal <= %.1f %s)%s%s\n", name, value, unit, limit, met ? "met" : "MISSED",
                note.empty() ? "" : "  ", note.c_str());
    std::fflush(stdout);
}

// Held on the heap so that the address captured by the watchdog thread stays valid until the
// destructor has joined it.
struct Case::Watch
{
    std::string name;
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    std::thread thread;
};

// Each case starts with clean per-case state. Its watchdog waits up to the limit for the
// destructor to set over; the predicate covers an end signalled before the wait starts and
// spurious wakeups.
Case::Case(std::string name, double limitSeconds) : m_watch(new Watch)
{
    m_watch->name = std::move(name);
    g_caseFailed = false;
    g_caseReported = false;
    g_reasons.clear();
    Watch *watch = m_watch;
    const auto limit = std::chrono::duration<double>(limitSeconds);
    watch->thread = std::thread([watch, limit, limitSeconds] {
        std::unique_lock<std::mutex> lock(watch->mutex);
        if (watch->ended.wait_for(lock, limit, [watch] { return watch->over; }))
            return;
        // The case hangs (an operation that never returns): its line, then
        // the end of the benchmark, which cannot go on past it.
        std::printf("%-48s FAILED (did not end within %.0f s)\n", watch->name.c_str(), limitSeconds);
        std::printf("some cases FAILED (see above)\n");
        std::fflush(stdout);
        // Holding the scratch mutex keeps a Scratch from being added or removed meanwhile. _Exit
        // runs no destructors or exit handlers, so the folders are removed here.
        std::lock_guard<std::mutex> scratchLock(g_scratchMutex);
        for (const QByteArray &path : g_scratches)
            removeTree(path);
        std::_Exit(1);
    });
}

Case::~Case()
{
    {
        // Setting over under the mutex keeps the watchdog from testing the predicate and then
        // missing the notification.
        std::lock_guard<std::mutex> lock(m_watch->mutex);
        m_watch->over = true;
    }
    m_watch->ended.notify_all();
    m_watch->thread.join();
    if (!g_caseReported) {
        // The case gave up on its way (its reason printed by fail()) or
        // forgot its result: either way it is no success.
        g_anyFailed = true;
        g_allMet = false;
        std::printf("%-48s FAILED (ended without a result)\n", m_watch->name.c_str());
        std::fflush(stdout);
    }
    g_caseFailed = false;
    g_reasons.clear();
    delete m_watch;
}

// CPU time of the calling thread only: 2 s plus 500000000 ns gives 2.5.
double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Scratch::Scratch(const char *tag, const char *parent)
{
    // An explicit parent, then TMPDIR, then /tmp; an empty string, from either source, also falls
    // back on /tmp.
    const char *tmp = parent ? parent : std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pelmora-bench-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the trailing XXXXXX in place, hence a writable, NUL-terminated copy of the
    // pattern; a failure ends the whole process.
    if (!::mkdtemp(buffer.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    m_path = buffer.data();
    std::lock_guard<std::mutex> lock(g_scratchMutex);
    g_scratches.insert(m_path);
}

Scratch::~Scratch()
{
    // Unregistered before removal, under the mutex, so the watchdog cannot remove the same tree at
    // the same time.
    std::lock_guard<std::mutex> lock(g_scratchMutex);
    g_scratches.erase(m_path);
    removeTree(m_path);
}

// Writes count files named prefix, index, suffix: count 3 with prefix "f" and suffix ".jpg" gives
// f0.jpg, f1.jpg and f2.jpg. All of them share the same content, derived from each byte's index.
// An existing folder is kept, and O_TRUNC rewrites each file from the start.
void makeFiles(const QByteArray &folder, int count, const QByteArray &prefix, const QByteArray &suffix, size_t bytes)
{
    ::mkdir(folder.constData(), 0755);
    std::vector<char> content(bytes);
    for (size_t i = 0; i < bytes; ++i)
        content[i] = char((i * 2654435761u) >> 13);
    for (int i = 0; i < count; ++i) {
        const QByteArray path = folder + "/" + prefix + QByteArray::number(i) + suffix;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A file that cannot be opened is skipped, and a write that makes no progress ends that
        // file short.
        if (fd < 0)
            continue;
        size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::write(fd, content.data() + done, bytes - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ::close(fd);
    }
}

namespace {
// Called by nftw for each entry. FTW_DEPTH visits a folder's contents before the folder, so
// remove() meets only empty folders; FTW_PHYS removes links instead of following them. A nonzero
// return stops the walk.
int removeOne(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}
}

void removeTree(const QByteArray &path)
{
    if (!path.isEmpty())
        ::nftw(path.constData(), removeOne, 64, FTW_DEPTH | FTW_PHYS);
}

namespace {
// Visits the regular files directly in folder, without descending. Names starting with a dot are
// skipped; O_NOFOLLOW makes links fail to open, so they are skipped too, and fstat checks the very
// file that was opened.
template<typename Visit>
void forEachFile(const QByteArray &folder, Visit visit)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *d = ::readdir(dir)) {
        if (d->d_name[0] == '.')
            continue;
        const int fd = ::openat(::dirfd(dir), d->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            visit(fd);
        ::close(fd);
    }
    ::closedir(dir);
}
}

void dropFileCaches(const QByteArray &folder)
{
    // Dirty pages cannot be dropped, so each file is synced before POSIX_FADV_DONTNEED; offset 0
    // with length 0 covers the whole file.
    forEachFile(folder, [](int fd) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    });
}

// Maps each file and asks mincore for one byte per page, whose low bit means resident. A
// 10000-byte file with 4096-byte pages gives 3 entries. Empty files are skipped, since a
// zero-length map fails.
size_t residentPages(const QByteArray &folder)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    size_t resident = 0;
    forEachFile(folder, [&](int fd) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_size == 0)
            return;
        const size_t size = size_t(st.st_size);
        void *map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED)
            return;
        std::vector<unsigned char> in((size + page - 1) / page);
        if (::mincore(map, size, in.data()) == 0)
            for (const unsigned char p : in)
                resident += p & 1;
        ::munmap(map, size);
    });
    return resident;
}

bool inMemoryFileSystem(const QByteArray &path)
{
    struct statfs fs;
    // False when statfs fails, so a path that does not exist counts as on disk.
    return ::statfs(path.constData(), &fs) == 0
           && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

// Returns true as soon as no page is resident, after up to five drops 20 ms apart. Any failure
// goes through fail(), so the current case fails as well.
bool dropForColdRun(const QByteArray &folder)
{
    if (inMemoryFileSystem(folder)) {
        fail(folder.toStdString() + " is on a file system held in memory (tmpfs or ramfs): its pages cannot be "
             "dropped and a cold run would be warm; give a folder on a disk (TMPDIR)");
        return false;
    }
    // Pages being written back or briefly held by another reader can outlast
    // one drop: a few tries before the run counts as not cold.
    size_t left = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        dropFileCaches(folder);
        left = residentPages(folder);
        if (left == 0)
            return true;
        ::usleep(20 * 1000);
    }
    fail(std::to_string(left) + " pages of the files in " + folder.toStdString()
         + " stayed in memory after dropping them (mincore): the run would not be cold");
    return false;
}

void warmFileCaches(const QByteArray &folder)
{
    // 128 KiB chunks; reading every file to its end puts its pages in the cache, and a read error
    // ends that file.
    std::vector<char> buffer(size_t(1) << 17);
    // pread: a library that paces read() (a slow card's) leaves this alone.
    forEachFile(folder, [&](int fd) {
        off_t at = 0;
        for (ssize_t n; (n = ::pread(fd, buffer.data(), buffer.size(), at)) > 0;)
            at += n;
    });
}

bool sameFileSystem(const QByteArray &a, const QByteArray &b)
{
    struct stat sa, sb;
    // False when either path cannot be stat'ed; the same st_dev means the same file system.
    return ::stat(a.constData(), &sa) == 0 && ::stat(b.constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

namespace {
// Finds the first line starting with field. n + 1 skips the colon, atol skips the spaces, and the
// value in kB is turned into bytes: "VmHWM:   20480 kB" gives 20971520. A missing line gives 0.
long statusField(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1) * 1024;
    return 0;
}
}

long peakRss()
{
    return statusField("VmHWM");
}

long currentRss()
{
    return statusField("VmRSS");
}

void resetPeakRss()
{
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
}

namespace {

// ok is set only when the child exits with status 0. start is taken just before the spawn, and end
// right after the child is reaped.
struct ChildRun
{
    bool ok = false;
    Clock::time_point start;
    Clock::time_point end;
    std::string output; // standard output, when asked for
};

// Starts the child, waits for its end (not past the limit) and checks how it
// ended; every way of failing fails the current case.
ChildRun runChild(const std::vector<std::string> &args, double limitSeconds, bool keepOutput)
{
    ChildRun run;
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    // Both ends close on exec. The dup2 onto fd 1 gives the child its own inheritable copy, so
    // only that copy stays open in the child.
    if (keepOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        fail(std::string("pipe: ") + std::strerror(errno));
        return run;
    }
    // The child's own messages are not part of the results.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (keepOutput)
        ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    run.start = Clock::now();
    pid_t pid;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // Once the parent's write end is closed, read() returns 0 when the child's copy closes, which
    // ends the output loop.
    if (keepOutput)
        ::close(pipeFds[1]);
    if (spawned != 0) {
        if (keepOutput)
            ::close(pipeFds[0]);
        fail(args[0] + " did not start: " + std::strerror(spawned));
        return run;
    }
    // One deadline, measured from the spawn, limits the reading and the waiting together.
    const auto deadline = run.start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
    auto millisecondsLeft = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Clamped at 0: poll with a timeout of 0 returns at once, so a deadline that has passed
        // reads as a timeout.
        return int(std::max<long long>(0, left));
    };
    bool timedOut = false;
    if (keepOutput) {
        // The output until the child closes it (at its end).
        char chunk[4096];
        for (;;) {
            pollfd readable = {pipeFds[0], POLLIN, 0};
            const int ready = ::poll(&readable, 1, millisecondsLeft());
            if (ready < 0 && errno == EINTR)
                continue;
            // The child still holds its output open at the deadline.
            if (ready == 0) {
                timedOut = true;
                break;
            }
            const ssize_t n = ::read(pipeFds[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            run.output.append(chunk, size_t(n));
        }
        ::close(pipeFds[0]);
    }
    if (!timedOut) {
        // Waits for the end without polling (a pidfd turns readable when the
        // child ends), but not past the limit.
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            pollfd ended = {pidfd, POLLIN, 0};
            int ready;
            do
                ready = ::poll(&ended, 1, millisecondsLeft());
            while (ready < 0 && errno == EINTR);
            ::close(pidfd);
            timedOut = ready == 0;
        }
    }
    // The killed child is reaped, so no zombie remains.
    if (timedOut) {
        // A child that hangs (a message box nobody can close) is killed.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        fail(args[0] + " did not end within " + std::to_string(int(limitSeconds)) + " s and was killed");
        return run;
    }
    int status = 0;
    pid_t ended;
    do
        ended = ::waitpid(pid, &status, 0);
    while (ended < 0 && errno == EINTR);
    run.end = Clock::now();
    if (ended < 0) {
        fail(args[0] + ": waitpid: " + std::strerror(errno));
        return run;
    }
    if (WIFSIGNALED(status)) {
        fail(args[0] + " ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")");
        return run;
    }
    // Example: output "loading\nerror: x\n\n" loses its trailing newlines and then keeps only
    // "error: x".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // What the child said last, when its output was kept, tells why.
        std::string said = run.output;
        while (!said.empty() && said.back() == '\n')
            said.pop_back();
        said = said.substr(said.find_last_of('\n') == std::string::npos ? 0 : said.find_last_of('\n') + 1);
        fail(args[0] + " exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
             + (said.empty() ? std::string() : ": " + said));
        return run;
    }
    run.ok = true;
    return run;
}

} // namespace

// Wall seconds from just before the spawn to the reaping, or -1 after any failure, already
// reported through fail().
double runProcess(const std::vector<std::string> &args, double limitSeconds)
{
    const ChildRun run = runChild(args, limitSeconds, false);
    return run.ok ? std::chrono::duration<double>(run.end - run.start).count() : -1;
}

double runProcessOutput(const std::vector<std::string> &args, std::string &output, double limitSeconds)
{
    const ChildRun run = runChild(args, limitSeconds, true);
    // The output is returned even when the run failed, so the caller can inspect what the child
    // printed.
    output = run.output;
    return run.ok ? std::chrono::duration<double>(run.end - run.start).count() : -1;
}

// "a\n\nb" gives "a", "" and "b"; a trailing newline adds no empty line, and empty output gives no
// call.
void forEachLine(const std::string &output, const std::function<void(const std::string &line)> &each)
{
    size_t from = 0;
    while (from < output.size()) {
        size_t to = output.find('\n', from);
        if (to == std::string::npos)
            to = output.size();
        each(output.substr(from, to - from));
        from = to + 1;
    }
}

// Each mark must start a line as "mark <nanoseconds>", read as a time of Clock. The result is its
// offset from the spawn: a mark 250 ms after run.start gives 0.25. A missing mark or one outside
// the run fails the case and returns an empty list.
std::vector<double> runProcessToMarks(const std::vector<std::string> &args, const std::vector<const char *> &marks,
                                      double limitSeconds)
{
    const ChildRun run = runChild(args, limitSeconds, true);
    if (!run.ok)
        return {};
    std::vector<double> times;
    for (const char *mark : marks) {
        const std::string prefix = std::string(mark) + " ";
        // The first occurrence wins: the start of the output, otherwise a newline followed by the
        // prefix; in the second case at points at the newline, which the increment below skips.
        size_t at = run.output.compare(0, prefix.size(), prefix) == 0 ? 0 : run.output.find("\n" + prefix);
        if (at == std::string::npos) {
            fail(args[0] + " ended without reporting '" + mark + "'");
            return {};
        }
        if (at != 0)
            ++at;
        const long long nanoseconds = std::atoll(run.output.c_str() + at + prefix.size());
        const Clock::time_point marked{std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds))};
        // Must fall after the spawn and no later than the reaping.
        if (marked <= run.start || marked > run.end) {
            fail(args[0] + " reported '" + mark + "' at a time outside its run");
            return {};
        }
        times.push_back(std::chrono::duration<double>(marked - run.start).count());
    }
    return times;
}

double runProcessToMark(const std::vector<std::string> &args, const char *mark, double limitSeconds)
{
    const std::vector<double> times = runProcessToMarks(args, {mark}, limitSeconds);
    // -1 when the run or its mark failed, already reported through fail().
    return times.empty() ? -1 : times.front();
}

// The order of a list of names, found without the program's code: a
// collator of the toolkit for Japanese (ICU underneath), numbers compared by
// their value, letter case ignored, through one sort key per name; names
// that collate equal in their bytes' order.
void sortAsNames(std::vector<QByteArray> &names)
{
    QCollator collator(QLocale(QLocale::Japanese, QLocale::Japan));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const QByteArray &name : names)
        keys.push_back(collator.sortKey(QFile::decodeName(name)));
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Ties in the collation are broken by raw bytes, which keeps the order total: "File2" and
    // "file2" collate equal without case, and 'F' sorts before 'f'. Numeric mode places "img2"
    // before "img10".
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : names[a] < names[b];
    });
    std::vector<QByteArray> sorted;
    sorted.reserve(names.size());
    for (const size_t i : order)
        sorted.push_back(std::move(names[i]));
    names.swap(sorted);
}

} // namespace Bench
