// The source list's filed marks and shot order against bare programs doing
// the least the same answers need:
//   marks, cold: no cache, the pages of every file dropped (and checked
//     dropped) before each run; against a walk that reads the size of every
//     theme file and hashes, with the same SHA-256 on as many threads, the
//     files whose size is that of a source file.
//   marks, warm: the cache filled by an earlier run; against the walk of
//     sizes alone.
//   shot order: 1,000 camera JPEGs, no cache; against libexif reading
//     DateTimeOriginal from the same first bytes on as many threads.
//   the window's longest gap from the Enter of the source folder until the
//   marks are all in, and the index's memory for 100,000 files beyond their
//   names.
// BENCH_MARKS_FILE_BYTES sets the size of the source pictures (2,500,000
// unless given); BENCH_MARKS_ROUNDS the rounds of each case (3 unless given).
#include "benchutil.h"

#include "app/common/application.h"
#include "app/forms.h"
#include "app/mainwindow/mainwindow.h"

#include "core/filedmarks/baseindex.h"
#include "core/filedmarks/contentdigest.h"
#include "core/filedmarks/parallelwork.h"
#include "core/filedmarks/shottime.h"
#include "core/filedmarks/sourceinsights.h"
#include "platform/filestamp.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libexif/exif-data.h>
#include <openssl/evp.h>

using namespace Bench;

namespace {

constexpr int Themes = 1000;
constexpr int FilesPerTheme = 100;
constexpr int SourceFiles = 1000;

int envNumber(const char *name, int fallback)
{
    const char *text = std::getenv(name);
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

bool writeFile(const QByteArray &path, const char *data, size_t size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return ::close(fd) == 0 && done == size;
}

// An Exif APP1 segment holding DateTimeOriginal.
QByteArray exifApp1(int index)
{
    ExifData *exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_EXIF], entry);
    char text[20];
    std::snprintf(text, sizeof text, "2024:%02d:%02d %02d:%02d:%02d", 1 + index % 12, 1 + index % 28, index % 24,
                  index % 60, (index * 7) % 60);
    entry->tag = EXIF_TAG_DATE_TIME_ORIGINAL;
    entry->format = EXIF_FORMAT_ASCII;
    entry->components = 20;
    entry->size = 20;
    entry->data = static_cast<unsigned char *>(std::calloc(1, 20));
    std::memcpy(entry->data, text, 19);
    exif_entry_unref(entry);
    unsigned char *bytes = nullptr;
    unsigned int length = 0;
    exif_data_save_data(exif, &bytes, &length);
    QByteArray segment("\xFF\xE1", 2);
    segment += char((length + 2) >> 8);
    segment += char((length + 2) & 0xFF);
    segment += QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
    std::free(bytes);
    exif_data_unref(exif);
    return segment;
}

// The source folder (camera JPEGs of distinct sizes, each an Exif block and
// bytes of its own) and the base folder (1,000 themes of 100 files; one file
// in a hundred a copy of a source file, the others small and of sizes no
// source file has).
struct Setup
{
    QByteArray source, base, cache;
    std::vector<QByteArray> names;
    std::vector<QByteArray> themes;
};

bool makeSetup(Setup &s, const QByteArray &root, size_t pictureBytes)
{
    s.source = root + "/card";
    s.base = root + "/base";
    s.cache = root + "/cache";
    ::mkdir(s.source.constData(), 0755);
    ::mkdir(s.base.constData(), 0755);
    std::vector<char> bytes(pictureBytes + SourceFiles * 7 + 16);
    std::vector<QByteArray> pictures;
    for (int i = 0; i < SourceFiles; ++i) {
        quint32 x = quint32(i) * 2654435761u + 1;
        for (char &b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = char(x);
        }
        const QByteArray head = QByteArray("\xFF\xD8", 2) + exifApp1(i);
        const size_t size = pictureBytes + size_t(i) * 7;
        QByteArray picture = head + QByteArray(bytes.data(), qsizetype(size - size_t(head.size())));
        const QByteArray name = "IMG_" + QByteArray::number(1000 + i) + ".JPG";
        if (!writeFile(s.source + '/' + name, picture.constData(), size_t(picture.size())))
            return false;
        s.names.push_back(name);
        pictures.push_back(picture);
    }
    std::vector<char> small(9000, 'x');
    for (int t = 0; t < Themes; ++t) {
        const QByteArray theme = "テーマ" + QByteArray::number(t);
        ::mkdir((s.base + '/' + theme).constData(), 0755);
        s.themes.push_back(theme);
        for (int f = 0; f < FilesPerTheme; ++f) {
            const QByteArray path = s.base + '/' + theme + '/' + theme + QByteArray::number(1000 + f) + ".jpg";
            const bool ok = f == 0 ? writeFile(path, pictures[size_t(t)].constData(), size_t(pictures[size_t(t)].size()))
                                   : writeFile(path, small.data(), 1000 + size_t((t * FilesPerTheme + f) % 8000));
            if (!ok)
                return false;
        }
    }
    return true;
}

void dropAll(const Setup &s)
{
    dropForColdRun(s.source);
    for (const QByteArray &theme : s.themes)
        dropFileCaches(s.base + '/' + theme);
}

// Pages of the source pictures and the copies still in memory (mincore).
size_t residentPages(const Setup &s)
{
    size_t resident = 0;
    auto count = [&](const QByteArray &path) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const size_t pages = (size_t(st.st_size) + 4095) / 4096;
            std::vector<unsigned char> in(pages);
            if (::mincore(map, size_t(st.st_size), in.data()) == 0)
                for (unsigned char p : in)
                    resident += p & 1;
            ::munmap(map, size_t(st.st_size));
        }
        ::close(fd);
    };
    for (const QByteArray &name : s.names)
        count(s.source + '/' + name);
    for (const QByteArray &theme : s.themes)
        count(s.base + '/' + theme + '/' + theme + "1000.jpg");
    return resident;
}

// The marks as the windows get them: from setFolders() to marksDone. The
// longest time the owner's thread went without its 1 ms timer is kept.
double programMarks(const Setup &s, int threads, int *filed = nullptr)
{
    SourceInsights::Options options;
    options.cacheFolder = s.cache;
    options.threads = threads;
    SourceInsights insights(options);
    QEventLoop loop;
    QObject::connect(&insights, &SourceInsights::marksDone, &loop, &QEventLoop::quit);
    const double took = secondsOf([&] {
        insights.setFolders(s.base, s.source, s.names);
        loop.exec();
    });
    int count = 0;
    for (const QByteArray &name : s.names)
        count += insights.isFiled(name) ? 1 : 0;
    if (filed)
        *filed = count;
    return took;
}

// The sizes of the source files and of every theme file: readdir and a stat
// an entry. Returns the theme files of a source size.
std::vector<QByteArray> bareWalk(const Setup &s, std::unordered_set<qint64> &sourceSizes)
{
    sourceSizes.clear();
    struct stat st;
    for (const QByteArray &name : s.names)
        if (::stat((s.source + '/' + name).constData(), &st) == 0)
            sourceSizes.insert(st.st_size);
    std::vector<QByteArray> candidates;
    DIR *base = ::opendir(s.base.constData());
    while (const dirent *t = base ? ::readdir(base) : nullptr) {
        if (t->d_name[0] == '.' || t->d_type != DT_DIR)
            continue;
        const QByteArray folder = s.base + '/' + t->d_name;
        DIR *dir = ::opendir(folder.constData());
        while (const dirent *d = dir ? ::readdir(dir) : nullptr) {
            if (d->d_name[0] == '.' || ::fstatat(::dirfd(dir), d->d_name, &st, 0) != 0)
                continue;
            if (sourceSizes.count(st.st_size))
                candidates.push_back(folder + '/' + d->d_name);
        }
        if (dir)
            ::closedir(dir);
    }
    if (base)
        ::closedir(base);
    return candidates;
}

void sha256File(const QByteArray &path, unsigned char *out)
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(1 << 20);
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0)
        EVP_DigestUpdate(context, buffer.data(), size_t(n));
    if (fd >= 0)
        ::close(fd);
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, out, &length);
    EVP_MD_CTX_free(context);
}

// The walk, then the same hash on the same threads of the source files and
// the theme files of a source size.
void bareWalkAndHash(const Setup &s, int threads, QThreadPool &pool)
{
    std::unordered_set<qint64> sizes;
    std::vector<QByteArray> files = bareWalk(s, sizes);
    for (const QByteArray &name : s.names)
        files.push_back(s.source + '/' + name);
    std::vector<std::array<unsigned char, 32>> digests(files.size());
    runParallel(pool, threads, files.size(), {}, [&](size_t i) { sha256File(files[i], digests[i].data()); });
}

void caseMarksCold(const Setup &s, int threads, int rounds)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    size_t leftResident = 0;
    int filed = 0;
    const Pair m = alternate(rounds, [&] {
        removeTree(s.cache);
        dropAll(s);
        leftResident = std::max(leftResident, residentPages(s));
    }, [&] { programMarks(s, threads, &filed); }, [&] { bareWalkAndHash(s, threads, pool); });
    if (filed != SourceFiles)
        fail("the program marked " + std::to_string(filed) + " of " + std::to_string(SourceFiles) + " files");
    char note[160];
    std::snprintf(note, sizeof note, "%d threads; pages left after dropping: %zu", threads, leftResident);
    report("marks: 1000 sources, 100000 base files, cold", m, 1.3, note);
}

void caseMarksWarm(const Setup &s, int threads, int rounds)
{
    programMarks(s, threads); // fills the cache
    int filed = 0;
    std::unordered_set<qint64> sizes;
    const Pair m = alternate(rounds, [] {}, [&] { programMarks(s, threads, &filed); },
                             [&] { bareWalk(s, sizes); });
    if (filed != SourceFiles)
        fail("the program marked " + std::to_string(filed) + " of " + std::to_string(SourceFiles) + " files");
    report("marks: warm cache, against the walk of sizes", m, 1.3);
}

// The marks as a user waits for them: the program's main window shown on the
// base folder, the source folder typed into its source folder line and Enter
// pressed, until every mark is in. Every gap of the window's thread over
// 20 ms from before the Enter (the listing of the source folder counts), as
// measured, with the machine's steal time during it beside: the only part
// the program cannot cause. The longest, less that, is the result. Two cold
// runs (no cache, pages dropped) and a warm one.
struct WindowRun
{
    double longest = 0; // seconds
    double stolen = 0;  // the machine's steal time during that gap
    int filed = 0;
};

WindowRun windowMarks(const Setup &s)
{
    WindowRun run;
    char previous[4096];
    if (!::getcwd(previous, sizeof previous))
        previous[0] = 0;
    if (::chdir(s.base.constData()) != 0) {
        fail("cannot enter the base folder");
        return run;
    }
    {
        Forms forms;
        MainWindow *window = forms.mainWindow();
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            fail("the main window was not exposed");
        bool done = false;
        QObject::connect(&window->sourceInsights(), &SourceInsights::marksDone, window, [&done] { done = true; });
        QLineEdit *edit = window->sourceFolderEdit();
        edit->setText(QFile::decodeName(s.source));
        TurnWatch turns(Clock::now());
        QTest::keyClick(edit, Qt::Key_Return);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        turns.stop();
        if (std::getenv("BENCH_VERBOSE")) {
            std::printf("  window gaps (s from before the Enter, ms):");
            for (const Gap &gap : turns.gaps())
                std::printf(" %.3f %.0f", gap.start, gap.length * 1e3);
            std::printf("\n");
        }
        for (const Gap &gap : turns.gaps()) {
            const double stolen = std::min(gap.length, turns.steal().between(gap.start, gap.start + gap.length));
            if (gap.length - stolen > run.longest - run.stolen) {
                run.longest = gap.length;
                run.stolen = stolen;
            }
        }
        for (const QByteArray &name : s.names)
            run.filed += window->sourceInsights().isFiled(name) ? 1 : 0;
    }
    if (previous[0] && ::chdir(previous) != 0)
        std::perror("chdir");
    return run;
}

void caseGap(const Setup &s)
{
    // The program's own cache of marks under the benchmark's cache folder.
    ::setenv("XDG_CACHE_HOME", s.cache.constData(), 1);
    std::vector<WindowRun> runs;
    for (int cold = 0; cold < 2; ++cold) {
        removeTree(s.cache);
        dropAll(s);
        runs.push_back(windowMarks(s));
    }
    runs.push_back(windowMarks(s));
    WindowRun worst;
    for (const WindowRun &run : runs) {
        if (run.filed != SourceFiles)
            fail("the window marked " + std::to_string(run.filed) + " of " + std::to_string(SourceFiles) + " files");
        if (run.longest - run.stolen >= worst.longest - worst.stolen)
            worst = run;
    }
    char note[240];
    std::snprintf(note, sizeof note,
                  "from the Enter in the main window; longest gap as measured: cold %.1f / %.1f ms, warm %.1f ms; "
                  "the machine's steal time during the longest %.1f ms",
                  runs[0].longest * 1e3, runs[1].longest * 1e3, runs[2].longest * 1e3, worst.stolen * 1e3);
    reportValue("marks: the window's longest gap", (worst.longest - worst.stolen) * 1e3, "ms", 50, note);
}

void caseShotOrder(const Setup &s, int threads, int rounds)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    int known = 0;
    auto program = [&] {
        SourceInsights::Options options;
        options.cacheFolder = QByteArray(); // nothing kept: every file read
        options.threads = threads;
        SourceInsights insights(options);
        insights.setMarksShown(false);
        QEventLoop loop;
        QObject::connect(&insights, &SourceInsights::shotTimesDone, &loop, &QEventLoop::quit);
        insights.setFolders(s.base, s.source, s.names);
        insights.setShotTimesWanted(true);
        loop.exec();
        known = 0;
        for (const QByteArray &name : s.names)
            known += insights.shotTimeOf(name) ? 1 : 0;
    };
    auto bare = [&] {
        std::vector<qint64> seconds(s.names.size());
        runParallel(pool, threads, s.names.size(), {}, [&](size_t i) {
            FileStamp stamp;
            const QByteArray head = FileStamps::readHead(s.source + '/' + s.names[i], ShotTimes::HeadBytes, &stamp);
            // The APP1 right after SOI, as the benchmark's pictures have it.
            if (head.size() < 6)
                return;
            const int length = (uchar(head[4]) << 8) | uchar(head[5]);
            ExifData *exif = exif_data_new_from_data(reinterpret_cast<const uchar *>(head.constData()) + 6,
                                                     unsigned(std::min<qsizetype>(length - 2, head.size() - 6)));
            if (!exif)
                return;
            if (ExifEntry *e = exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL))
                seconds[i] = e->size;
            exif_data_unref(exif);
        });
    };
    const Pair m = alternate(rounds, [&] { dropForColdRun(s.source); }, program, bare);
    if (known != SourceFiles)
        fail("the program knew " + std::to_string(known) + " shot times");
    report("shot order: 1000 camera JPEGs, cold", m, 1.3);
}

void caseMemory(const Setup &s)
{
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    const BaseIndex index = BaseIndex::ofBaseFolder(s.base);
    const size_t after = mallinfo2().uordblks;
    size_t nameBytes = 0;
    for (size_t i = 0; i < index.size(); ++i)
        nameBytes += size_t(index.name(i).size());
    for (const QByteArray &theme : index.themes())
        nameBytes += size_t(theme.size());
    const double perFile = (double(after - before) - double(nameBytes)) / double(index.size());
    char note[200];
    std::snprintf(note, sizeof note, "%zu files; heap %.1f MB, names %.1f MB; the index's own count %.1f bytes a file",
                  index.size(), (after - before) / 1e6, nameBytes / 1e6,
                  double(index.bytesBeyondNames()) / double(index.size()));
    reportValue("marks: index memory a file beyond its name", perFile, "bytes", 100, note);
}

} // namespace

int main(int argc, char **argv)
{
    PelmoraApplication app(argc, argv);
    static const std::set<std::string> known = {"marks-cold", "marks-warm", "marks-gap", "marks-memory", "shot-order"};
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (!known.count(argv[i])) {
            std::fprintf(stderr, "unknown case '%s'; the cases: marks-cold marks-warm marks-gap marks-memory shot-order\n", argv[i]);
            return 2;
        }
        only.insert(argv[i]);
    }
    auto wanted = [&](const char *name) { return only.empty() || only.count(name); };
    const int rounds = envNumber("BENCH_MARKS_ROUNDS", 3);
    const size_t pictureBytes = size_t(envNumber("BENCH_MARKS_FILE_BYTES", 2500000));
    const int threads = std::max(1, QThread::idealThreadCount());

    Scratch scratch("marks");
    Setup setup;
    const double took = secondsOf([&] {
        if (!makeSetup(setup, scratch.path(), pictureBytes))
            setup.names.clear();
    });
    if (setup.names.size() != size_t(SourceFiles)) {
        std::printf("the folders could not be made\n");
        return 1;
    }
    std::printf("(%d source pictures of %.1f MB and %d base files in %d themes made in %.1f s)\n", SourceFiles,
                pictureBytes / 1e6, Themes * FilesPerTheme, Themes, took);
    std::printf("%-48s %-22s %-23s %s\n", "case", "program (median)", "baseline (median)", "ratio");
    if (wanted("marks-cold")) {
        Case c("marks: 1000 sources, 100000 base files, cold", 1800);
        caseMarksCold(setup, threads, rounds);
    }
    if (wanted("marks-warm")) {
        Case c("marks: warm cache, against the walk of sizes", 600);
        caseMarksWarm(setup, threads, rounds);
    }
    if (wanted("marks-gap")) {
        Case c("marks: the window's longest gap", 900);
        caseGap(setup);
    }
    if (wanted("shot-order")) {
        Case c("shot order: 1000 camera JPEGs, cold", 600);
        caseShotOrder(setup, threads, rounds);
    }
    if (wanted("marks-memory")) {
        Case c("marks: index memory a file beyond its name", 300);
        caseMemory(setup);
    }
    if (anyCaseFailed())
        std::printf("some cases FAILED (see above)\n");
    return anyCaseFailed() || !allGoalsMet() ? 1 : 0;
}
