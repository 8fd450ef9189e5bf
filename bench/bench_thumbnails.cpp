// The benchmarks of the thumbnail view: a camera card's folder of 1,000
// pictures of 6000 x 4000 shown as thumbnails in the source file list, cold
// (an empty thumbnail cache, the pictures' pages dropped from the page cache)
// and warm (the cache the program wrote, read by a fresh process with the
// cache's and the pictures' pages dropped), each against a bare program that
// makes the same thumbnails with libjpeg and libexif alone, on as many
// threads, drawing nothing. Also the listing of
// 100,000 files with the view on, the peak memory while scrolling through the
// folder, and the longest time the user-interface thread went without its turn
// while thumbnails were made. Run through `make bench`.
//
// The pictures: one picture encoded once per kind (with an Exif thumbnail and
// without), its bytes written to every file of that kind. The files share
// their content, but each is a file of its own on the disk (its own pages in
// the page cache) and has its own thumbnail in the cache, named by its URI.
#include "app/common/application.h"
#include "app/forms.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortednamemodel.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/thumbnailview.h"
#include "benchutil.h"
#include "exifblock.h"
#include "core/thumbnail/thumbnailscheduler.h"
#include "platform/paths.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <jpeglib.h>
#include <libexif/exif-data.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>

using namespace Bench;

namespace {

constexpr int PictureWidth = 6000;
constexpr int PictureHeight = 4000;
// The Exif thumbnail: 160 pixels wide in the picture's own proportions (3:2).
// A thumbnail of other proportions (the 4:3 of 160 x 120 with black bars) is
// refused by the program for a 3:2 picture, and would leave it decoding the
// picture; the baseline would then have to do so too.
constexpr int ExifWidth = 160;
constexpr int ExifHeight = 107;
constexpr int Pictures = 1000;
// Low enough to encode quickly, high enough that the picture data is of a
// camera's size (some megabytes), which the reduced decoding has to read through.
constexpr int Quality = 80;
constexpr int WindowWidth = 1280;
constexpr int WindowHeight = 800;

// ---- the pictures ----

// A photograph-like picture at any size: smooth gradients, waves and fine
// texture, the same scene at every size (coordinates taken relative).
void sceneRow(int y, int width, int height, unsigned char *rgb)
{
    const double v = double(y) / height;
    for (int x = 0; x < width; ++x) {
        const double u = double(x) / width;
        const unsigned grain = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 28; // 0..15
        const double wave = std::sin(u * 40 + v * 13) * 40 + std::sin(v * 57 - u * 7) * 25;
        rgb[3 * x + 0] = static_cast<unsigned char>(std::clamp(int(u * 200 + wave) + int(grain), 0, 255));
        rgb[3 * x + 1] = static_cast<unsigned char>(std::clamp(int(v * 180 + wave * 0.5) + int(grain), 0, 255));
        rgb[3 * x + 2] = static_cast<unsigned char>(std::clamp(int(120 + (u - v) * 90 - wave * 0.7) + int(grain), 0, 255));
    }
}

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1);
}

// The scene encoded as a baseline JPEG with libjpeg, without a JFIF header.
QByteArray encodeScene(int width, int height, int quality)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOnError;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return QByteArray();
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_IFAST;
    cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        sceneRow(int(cinfo.next_scanline), width, height, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// The JPEG with an APP1 segment holding the Exif block right after its start
// of image, as cameras write it.
QByteArray withExif(const QByteArray &jpeg, const QByteArray &exif)
{
    const int length = int(exif.size()) + 2;
    QByteArray out = jpeg.left(2);
    out += char(0xFF);
    out += char(0xE1);
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += exif;
    out += jpeg.mid(2);
    return out;
}

QByteArray pictureName(int i)
{
    return "IMG_" + QByteArray::number(i).rightJustified(4, '0') + ".JPG";
}

bool writeFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    return done == bytes.size();
}

// The camera card: the even-numbered pictures with an Exif thumbnail, the odd
// ones without, so that every screen holds both kinds.
struct Card
{
    QByteArray folder;
    qint64 exifBytes = 0;  // a picture's file with its Exif thumbnail
    qint64 plainBytes = 0; // one without
    std::vector<QByteArray> paths; // in list order
};

bool makeCard(Card &card, const QByteArray &folder)
{
    card.folder = folder;
    ::mkdir(folder.constData(), 0755);
    const QByteArray plain = encodeScene(PictureWidth, PictureHeight, Quality);
    const QByteArray thumbnail = encodeScene(ExifWidth, ExifHeight, 90);
    if (plain.isEmpty() || thumbnail.isEmpty())
        return false;
    const QByteArray exif = withExif(plain, exifBlock(1, thumbnail));
    card.exifBytes = exif.size();
    card.plainBytes = plain.size();
    for (int i = 0; i < Pictures; ++i) {
        const QByteArray path = folder + "/" + pictureName(i);
        if (!writeFile(path, i % 2 == 0 ? exif : plain))
            return false;
        card.paths.push_back(path);
    }
    ::sync();
    return true;
}

// ---- the physical baseline: libjpeg and libexif alone ----

bool readAt(int fd, std::vector<unsigned char> &buffer, size_t offset, size_t length)
{
    buffer.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buffer.data() + done, length - done, off_t(offset + done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Decodes a JPEG in memory, at 1/scale of its size, into BGRX rows; the
// decoded size, or 0 x 0 when the data is no JPEG.
bool decodeJpeg(const unsigned char *data, size_t size, int scale, int &width, int &height)
{
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOnError;
    std::vector<unsigned char> pixels;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(scale);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    width = int(cinfo.output_width);
    height = int(cinfo.output_height);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return width > 0 && height > 0;
}

// How a bare thumbnail came out.
enum class BareMade { None, Decoded, FromExif };

// One file's thumbnail the cheapest way: the Exif thumbnail when the head
// of the file has one (only the head read), else the whole file decoded at
// 1/8.
BareMade bareThumbnail(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return BareMade::None;
    struct stat st;
    std::vector<unsigned char> data;
    bool made = false;
    int width = 0, height = 0;
    if (::fstat(fd, &st) == 0 && readAt(fd, data, 0, std::min<size_t>(size_t(st.st_size), 4096))
        && data.size() >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && data[3] == 0xE1) {
        // An APP1 segment first: read it whole and let libexif find the thumbnail.
        const size_t length = (size_t(data[4]) << 8) | data[5];
        std::vector<unsigned char> segment;
        if (readAt(fd, segment, 4, length)) {
            ExifData *exif = exif_data_new_from_data(segment.data() + 2, unsigned(length - 2));
            if (exif && exif->data && exif->size)
                made = decodeJpeg(exif->data, exif->size, 1, width, height);
            if (exif)
                exif_data_unref(exif);
        }
    }
    if (made) {
        ::close(fd);
        return BareMade::FromExif;
    }
    if (readAt(fd, data, 0, size_t(st.st_size)))
        made = decodeJpeg(data.data(), data.size(), 8, width, height);
    ::close(fd);
    return made ? BareMade::Decoded : BareMade::None;
}

// The thumbnails of the files made by `threads` threads, each taking the next
// file; the number made, and in `fromExif` how many of them were Exif
// thumbnails.
int bareThumbnails(const std::vector<QByteArray> &paths, int threads, int *fromExif = nullptr)
{
    std::atomic<size_t> next{0};
    std::atomic<int> made{0}, exif{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (size_t i = next++; i < paths.size(); i = next++) {
                const BareMade how = bareThumbnail(paths[i]);
                made += how != BareMade::None ? 1 : 0;
                exif += how == BareMade::FromExif ? 1 : 0;
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    if (fromExif)
        *fromExif = exif;
    return made;
}

// The physical baseline of a listing (as the listing benchmarks have it):
// read the folder and sort the names with a Japanese collator of the toolkit,
// numbers by value, case ignored.
std::vector<QByteArray> readAndSort(const QByteArray &folder)
{
    std::vector<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *d = ::readdir(dir))
        if (d->d_name[0] != '.' && d->d_type == DT_REG)
            names.emplace_back(d->d_name);
    ::closedir(dir);
    sortAsNames(names);
    return names;
}

// ---- the program's side: its windows, as a user works them ----

// The program's windows in a base folder (its current directory) with the
// thumbnail cache in `cacheHome` (XDG_CACHE_HOME, read when a list's
// thumbnails are first made), for the life of the object: a start of the
// program. The thumbnail view is on, by the user's remembered choice or by
// its menu item.
class Program
{
public:
    Program(const QByteArray &base, const QByteArray &cacheHome)
    {
        ::setenv("XDG_CACHE_HOME", cacheHome.constData(), 1);
        if (::getcwd(m_previous, sizeof m_previous) == nullptr)
            m_previous[0] = 0;
        if (::chdir(base.constData()) != 0)
            std::perror("chdir");
        m_forms = std::make_unique<Forms>();
        auto *view = window()->findChild<QAction *>(QStringLiteral("Thumbnails1"));
        if (!view) {
            fail("the main window has no \"Thumbnails1\" menu item");
            return;
        }
        if (!view->isChecked())
            view->trigger();
        if (!list()->thumbnailView() || !scheduler())
            fail("the thumbnail view did not turn on");
    }
    ~Program()
    {
        m_forms.reset();
        if (m_previous[0] && ::chdir(m_previous) != 0)
            std::perror("chdir");
    }

    MainWindow *window() const { return m_forms->mainWindow(); }
    SortedListBox *list() const { return window()->sourceFileList(); }
    ThumbnailScheduler *scheduler() const { return list()->thumbnailScheduler(); }

    // The main window at a laptop screen's size, 1280 x 800 (the window's own
    // first size shows four thumbnails in the source list).
    bool show()
    {
        window()->resize(WindowWidth, WindowHeight);
        window()->show();
        return QTest::qWaitForWindowExposed(window());
    }

    // Types the folder into the "SourceFolder" line and presses Enter.
    void enterSourceFolder(const QByteArray &folder)
    {
        window()->sourceFolderEdit()->setText(QString::fromUtf8(folder));
        QTest::keyClick(window()->sourceFolderEdit(), Qt::Key_Return);
    }

private:
    std::unique_ptr<Forms> m_forms;
    char m_previous[4096];
};

// The entries of the list in view, first and last (-1, -1 when none): the
// list is laid out in list order, row after row, so the first one is found
// by halving and the rest follow until one lies below the view.
std::pair<int, int> rowsInView(SortedListBox *list)
{
    const int rows = list->count();
    const QRect view = list->viewport()->rect();
    auto cell = [list](int row) { return list->visualRect(list->names()->index(row)); };
    int low = 0, high = rows;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (cell(middle).bottom() < view.top())
            low = middle + 1;
        else
            high = middle;
    }
    int first = -1, last = -1;
    for (int row = low; row < rows; ++row) {
        const QRect rect = cell(row);
        if (rect.top() > view.bottom())
            break;
        if (!rect.intersects(view))
            continue;
        if (first < 0)
            first = row;
        last = row;
    }
    return {first, last};
}

// Watches the source list's drawing: notes when it is first drawn with all
// `expected` names (the listing shown), and when it is drawn with every entry
// in view having its thumbnail (a screen drawn), and counts the thumbnails
// delivered.
class ListWatch : public QObject
{
public:
    ListWatch(Program &program, int expected) : m_program(program), m_expected(expected)
    {
        program.list()->viewport()->installEventFilter(this);
        connect(program.scheduler(), &ThumbnailScheduler::thumbnailReady, this,
                [this](const QByteArray &path, Thumbnails::Outcome outcome) {
                    if (m_delivered.insert(path).second)
                        m_made += outcome == Thumbnails::Outcome::Made;
                });
    }

    bool listedDrawn = false; // drawn with all names
    bool screenDrawn = false; // drawn with every thumbnail in view, since the last reset
    Clock::time_point listedAt, screenAt; // the end of those drawings
    int drawings = 0; // of the list with all its names
    int firstRow = -1, lastRow = -1; // in view at that drawing
    std::string broken; // a thumbnail in view that could not be made

    void resetScreen() { screenDrawn = false; }
    int delivered() const { return int(m_delivered.size()); }
    int made() const { return m_made; }
    const std::unordered_set<QByteArray> &deliveredPaths() const { return m_delivered; }

protected:
    // A drawing of the list with all its names: the drawing is done here, the
    // event passed on to the list within this filter, so that its end is known.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_drawing)
            return false;
        SortedListBox *list = m_program.list();
        if (list->count() != m_expected)
            return false;
        const auto [first, last] = rowsInView(list);
        bool all = first >= 0;
        ThumbnailScheduler *scheduler = m_program.scheduler();
        for (int row = first; all && row <= last; ++row) {
            const QByteArray path = Paths::join(list->folder(), list->names()->nameAt(row));
            const ThumbnailScheduler::Result *result = scheduler->cached(path);
            if (!result)
                all = false;
            else if (result->outcome != Thumbnails::Outcome::Made && broken.empty())
                broken = path.toStdString();
        }
        m_drawing = true;
        QCoreApplication::sendEvent(watched, event);
        m_drawing = false;
        ++drawings;
        const auto now = Clock::now();
        if (!listedDrawn) {
            listedDrawn = true;
            listedAt = now;
        }
        if (all && !screenDrawn) {
            screenDrawn = true;
            screenAt = now;
            firstRow = first;
            lastRow = last;
        }
        return true;
    }

private:
    Program &m_program;
    bool m_drawing = false;
    int m_expected;
    std::unordered_set<QByteArray> m_delivered;
    int m_made = 0;
};

// Handles events (as the program's event loop does) until `done` says so or
// the limit passes; false then. The thread sleeps until the next event comes
// (it does not poll: a polling loop would take a core from the workers); a
// timer's event every 100 ms makes sure the limit is seen.
template<typename Done>
bool runUntil(Done done, double limitSeconds = 120)
{
    QDeadlineTimer deadline(qint64(limitSeconds * 1000));
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// While it lives, a message box or dialog that shows fails the case and is
// closed at once: a picture that cannot be read must never bring one up.
class UnexpectedDialogs : public QObject
{
public:
    UnexpectedDialogs() { qApp->installEventFilter(this); }
    ~UnexpectedDialogs() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog)
            return false;
        QString text = dialog->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text += QStringLiteral(" \"") + box->text() + QStringLiteral("\"");
        fail("a message was shown: " + text.replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
        return false;
    }
};

// ---- the user-interface thread's turns ----


// Every gap over 20 ms between two turns of a 5 ms timer of the
// user-interface thread, from the watch's start (before the Enter, so that
// the listing's own time counts) until stop(); beside each, the machine's
// steal time meanwhile (the only part the program cannot cause).
class TurnWatch
{
public:
    TurnWatch() : m_start(Clock::now()), m_last(m_start), m_steal(m_start)
    {
        m_tick.setInterval(5);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double>(now - m_last).count());
            if (now - m_last > std::chrono::duration<double>(NoticedGap))
                window.push_back({since(m_last), since(now) - since(m_last)});
            m_last = now;
        });
        m_tick.start();
    }
    ~TurnWatch() { stop(); }

    void stop()
    {
        if (!m_tick.isActive())
            return;
        m_tick.stop();
        m_steal.stop();
        for (const Gap &gap : window)
            steal.push_back(m_steal.between(gap.start, gap.start + gap.length));
        stealTotal = m_steal.total();
    }

    std::vector<Gap> window;
    std::vector<double> steal; // of each gap, seconds of CPU time of all CPUs
    double stealTotal = 0;
    double longest = 0; // the longest time between two turns, noticed or not

private:
    double since(Clock::time_point t) const { return std::chrono::duration<double>(t - m_start).count(); }

    Clock::time_point m_start, m_last;
    QTimer m_tick;
    StealWatch m_steal;
};

// ---- the cases ----

// Failures that belong to every line of a case that prints several: each
// line after the first is failed again by them.
std::vector<std::string> g_reasons;

void problem(const std::string &reason)
{
    g_reasons.push_back(reason);
    fail(reason);
}

void failAgain()
{
    for (const std::string &reason : g_reasons)
        fail(reason);
}

// The pictures' pages dropped before a cold run; a run that cannot be
// cold fails every result of the case.
void makeCold(const QByteArray &folder)
{
    // What earlier runs left for the disk to write (the program's cache
    // files, the removal of the last cache) is written first: neither side
    // pays for the other's writes in its timed part.
    ::sync();
    if (!dropForColdRun(folder))
        problem("the pictures' pages could not be dropped: the runs were not cold");
}

// Waits, without handling events, until the scheduler has nothing pending,
// being made or waiting to be written to the cache.
void waitUntilIdle(const ThumbnailScheduler &scheduler)
{
    while (scheduler.pendingCount() > 0 || scheduler.runningCount() > 0 || scheduler.writingCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int countFiles(const QByteArray &folder)
{
    int count = 0;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *d = ::readdir(dir))
            count += d->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The CPU time of the whole process (all its threads), in seconds.
double processCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// On from the first screen through the folder, a screen on as soon as each
// screen is drawn, until every picture's thumbnail has come.
void walkScreens(Program &program, ListWatch &watch)
{
    QScrollBar *bar = program.list()->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        watch.resetScreen();
        bar->setValue(bar->value() + bar->pageStep());
        if (!runUntil([&] { return watch.screenDrawn; })) {
            problem("a screen's thumbnails were not all drawn within 120 s");
            break;
        }
    }
    if (!runUntil([&] { return watch.delivered() >= Pictures; }))
        problem("thumbnails were made of " + std::to_string(watch.delivered()) + " of " + std::to_string(Pictures)
                + " pictures");
}

struct ColdRun
{
    double cpu = 0;         // the process's CPU time from Enter until all were made
    double uiCpu = 0;       // of that, the user-interface thread's
    int drawings = 0;       // the list's drawings meanwhile
    double listed = 0;      // Enter until the list was drawn with all names
    double firstScreen = 0; // ... until the first screen's thumbnails were drawn
    double whole = 0;       // ... until all were made and in the cache, scrolled through a screen at a time
    int firstRow = -1, lastRow = -1; // the first screen
    int threads = 0;
    int fromExif = 0;       // thumbnails taken from the pictures' Exif thumbnails
    std::vector<Gap> window;   // the user-interface thread's gaps from before the Enter on
    std::vector<double> steal; // the machine's steal time during each
    double stealTotal = 0;
    double longestTurn = 0;    // the longest time between two turns, gap or not
};

// One start of the program on a cold cache: Enter in the source line, the
// first screen drawn, then a screen on as soon as each screen is drawn,
// until every picture has its thumbnail. Fails the case when thumbnails are
// missing, in the program or in the cache folder.
ColdRun runCold(const Card &card, const QByteArray &base, const QByteArray &cacheHome, bool wholeFolder)
{
    ColdRun run;
    Program program(base, cacheHome);
    if (!program.scheduler())
        return run;
    run.threads = program.scheduler()->options().threads;
    auto exifCount = std::make_shared<std::atomic<int>>(0);
    auto observer = std::make_shared<ThumbnailScheduler::Observer>();
    observer->made = [exifCount](const QByteArray &, const Thumbnails::Made &made) {
        if (made.fromExif)
            ++*exifCount;
    };
    program.scheduler()->setObserver(observer);
    if (!program.show())
        problem("the main window was not exposed");
    ListWatch watch(program, Pictures);
    QCoreApplication::processEvents();
    makeCold(card.folder);

    const auto start = Clock::now();
    auto since = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    const double cpuBefore = processCpuSeconds();
    const double uiCpuBefore = threadCpuSeconds();
    TurnWatch turns;
    program.enterSourceFolder(card.folder);
    if (!runUntil([&] { return watch.listedDrawn; }))
        problem("the source list was never drawn with its " + std::to_string(Pictures) + " names");
    run.listed = seconds(start, watch.listedAt);
    if (!runUntil([&] { return watch.screenDrawn; }))
        problem("the first screen's thumbnails were not all drawn within 120 s");
    run.firstScreen = seconds(start, watch.screenAt);
    run.firstRow = watch.firstRow;
    run.lastRow = watch.lastRow;
    if (!wholeFolder)
        return run;

    // On through the folder, a screen at a time.
    walkScreens(program, watch);
    run.drawings = watch.drawings;
    turns.stop();
    run.window = std::move(turns.window);
    run.steal = std::move(turns.steal);
    run.stealTotal = turns.stealTotal;
    run.longestTurn = turns.longest;
    // The whole folder is done when the last cache file is written as well:
    // the program writes them after showing the thumbnails.
    waitUntilIdle(*program.scheduler());
    run.whole = since();
    run.cpu = processCpuSeconds() - cpuBefore;
    run.uiCpu = threadCpuSeconds() - uiCpuBefore;
    run.fromExif = *exifCount;
    if (!watch.broken.empty())
        problem("no thumbnail could be made of " + watch.broken);
    if (watch.made() != watch.delivered())
        problem(std::to_string(watch.delivered() - watch.made()) + " pictures gave no thumbnail");
    waitUntilIdle(*program.scheduler());
    const int stored = countFiles(cacheHome + "/thumbnails/normal");
    if (stored != Pictures)
        problem("the thumbnail cache holds " + std::to_string(stored) + " of " + std::to_string(Pictures) + " thumbnails");
    return run;
}

struct WarmRun
{
    double listed = 0;
    double firstScreen = 0;
};

// The program's start on the cache a cold run filled, in the process of its
// own that warmStart() starts: the first screen again, every thumbnail read
// from the cache (nothing is written there). The pictures' pages and the
// cache files' pages are dropped first, as after a restart of the machine
// with the cache on its disk.
WarmRun runWarm(const Card &card, const QByteArray &base, const QByteArray &cacheHome)
{
    WarmRun run;
    Program program(base, cacheHome);
    if (!program.scheduler())
        return run;
    if (!program.show())
        problem("the main window was not exposed");
    ListWatch watch(program, Pictures);
    QCoreApplication::processEvents();
    makeCold(card.folder);
    struct stat before, after;
    const QByteArray normal = cacheHome + "/thumbnails/normal";
    if (!dropForColdRun(normal))
        problem("the thumbnail cache's pages could not be dropped");
    ::stat(normal.constData(), &before);

    const auto start = Clock::now();
    program.enterSourceFolder(card.folder);
    if (!runUntil([&] { return watch.listedDrawn; }))
        problem("the source list was never drawn with its " + std::to_string(Pictures) + " names");
    run.listed = seconds(start, watch.listedAt);
    if (!runUntil([&] { return watch.screenDrawn; }))
        problem("the first screen's thumbnails were not all drawn within 120 s");
    run.firstScreen = seconds(start, watch.screenAt);
    if (!watch.broken.empty())
        problem("no thumbnail could be made of " + watch.broken);
    waitUntilIdle(*program.scheduler());
    ::stat(normal.constData(), &after);
    if (before.st_mtim.tv_sec != after.st_mtim.tv_sec || before.st_mtim.tv_nsec != after.st_mtim.tv_nsec
        || countFiles(normal) != Pictures)
        problem("the warm start wrote thumbnails again instead of reading the cache");
    return run;
}

// A warm start as a user has it: a fresh process of this program (started
// with --warm-start) that shows the windows and runs runWarm(), reporting its
// two times on a "warm" line. Its failures become the case's.
WarmRun warmStart(const Card &card, const QByteArray &base, const QByteArray &cacheHome)
{
    WarmRun run;
    std::string output;
    const std::vector<std::string> argv = {QCoreApplication::applicationFilePath().toStdString(), "--warm-start",
                                           card.folder.toStdString(), base.toStdString(), cacheHome.toStdString()};
    const bool ended = runProcessOutput(argv, output, 600) >= 0;
    bool reported = false;
    forEachLine(output, [&](const std::string &line) {
        if (line.rfind("  ! ", 0) == 0)
            problem("warm start: " + line.substr(4));
        else if (std::sscanf(line.c_str(), "warm %lf %lf", &run.listed, &run.firstScreen) == 2)
            reported = true;
    });
    if (!ended || !reported)
        problem("a warm start's process did not report its times");
    return run;
}

// The process warmStart() starts: one warm run, its times on standard output.
int warmStartProcess(int argc, char **argv)
{
    PelmoraApplication app(argc, argv);
    Card card;
    card.folder = argv[2];
    const WarmRun run = runWarm(card, argv[3], argv[4]);
    std::printf("warm %.9f %.9f\n", run.listed, run.firstScreen);
    return anyCaseFailed() ? 1 : 0;
}

std::string verboseTimes(const char *what, const std::vector<double> &times)
{
    std::string text = std::string("  ") + what + " ms:";
    char one[32];
    for (const double t : times) {
        std::snprintf(one, sizeof one, " %.1f", t * 1e3);
        text += one;
    }
    return text;
}

// Cold and warm: the first screen, the whole folder, the user-interface
// thread's longest gap, and the first screen again from the warm cache.
void caseThumbnails(const Card &card, int rounds, int warmRounds)
{
    g_reasons.clear();
    Scratch scratch("thumbs");
    const QByteArray base = scratch.path() + "/base";
    ::mkdir(base.constData(), 0755);
    std::vector<double> listed, first, whole, bareFirst, bareWhole, cpu, bareCpu, uiCpu, drawings;
    std::vector<Gap> window; // of all rounds, each round after the one before on one time line
    std::vector<double> steal; // the machine's steal time during each
    double stealTotal = 0;
    double longestTurn = 0; // of all rounds, when no gap was long enough to be noted
    int firstRow = -1, lastRow = -1, threads = 0;
    int programExif = -1, bareExif = -1; // the last round's Exif thumbnails used
    QByteArray lastCache;
    for (int r = -1; r < rounds; ++r) {
        // A fresh, empty thumbnail cache for each start; the last one kept
        // for the warm starts.
        if (!lastCache.isEmpty())
            removeTree(lastCache);
        lastCache = scratch.path() + "/cache" + QByteArray::number(r + 1);
        ::mkdir(lastCache.constData(), 0700);
        // The first round, which only warms the code, stops at the first screen.
        const ColdRun run = runCold(card, base, lastCache, r >= 0);
        if (run.threads <= 0 || run.firstRow < 0) {
            problem("the program's cold run did not complete");
            break;
        }
        threads = run.threads;
        if (firstRow >= 0 && (run.firstRow != firstRow || run.lastRow != lastRow))
            problem("the first screen was not the same in every run");
        firstRow = run.firstRow;
        lastRow = run.lastRow;
        // The baselines on the same pictures, their pages dropped as well.
        const std::vector<QByteArray> shown(card.paths.begin() + firstRow, card.paths.begin() + lastRow + 1);
        makeCold(card.folder);
        int made = 0;
        const double tFirst = secondsOf([&] { made = bareThumbnails(shown, threads); });
        if (made != int(shown.size()))
            problem("the baseline made " + std::to_string(made) + " of " + std::to_string(shown.size()) + " thumbnails");
        if (r < 0)
            continue; // the first round warms the code and is not counted
        makeCold(card.folder);
        const double cpuBefore = processCpuSeconds();
        int exif = 0;
        const double tWhole = secondsOf([&] { made = bareThumbnails(card.paths, threads, &exif); });
        // Both sides take the same shortcut on the same pictures, or the
        // comparison says nothing.
        if (exif != run.fromExif)
            problem("the program took " + std::to_string(run.fromExif) + " thumbnails from Exif, the baseline "
                    + std::to_string(exif));
        programExif = run.fromExif;
        bareExif = exif;
        bareCpu.push_back(processCpuSeconds() - cpuBefore);
        cpu.push_back(run.cpu);
        uiCpu.push_back(run.uiCpu);
        drawings.push_back(run.drawings);
        if (made != Pictures)
            problem("the baseline made " + std::to_string(made) + " of " + std::to_string(Pictures) + " thumbnails");
        listed.push_back(run.listed);
        first.push_back(run.firstScreen);
        whole.push_back(run.whole);
        bareFirst.push_back(tFirst);
        bareWhole.push_back(tWhole);
        const double offset = r * 1000.0;
        for (const Gap &gap : run.window)
            window.push_back({gap.start + offset, gap.length});
        steal.insert(steal.end(), run.steal.begin(), run.steal.end());
        stealTotal += run.stealTotal;
        longestTurn = std::max(longestTurn, run.longestTurn);
    }

    std::vector<double> warmListed, warmFirst, beyond;
    for (int r = -1; r < warmRounds && !lastCache.isEmpty(); ++r) {
        const WarmRun run = warmStart(card, base, lastCache);
        if (r < 0)
            continue;
        warmListed.push_back(run.listed);
        warmFirst.push_back(run.firstScreen);
        beyond.push_back(run.firstScreen - run.listed);
    }
    if (std::getenv("BENCH_VERBOSE")) {
        std::printf("%s\n%s\n%s\n%s\n%s\n%s\n%s\n", verboseTimes("cold listed", listed).c_str(),
                    verboseTimes("cold first screen", first).c_str(), verboseTimes("bare first screen", bareFirst).c_str(),
                    verboseTimes("cold whole folder", whole).c_str(), verboseTimes("bare whole folder", bareWhole).c_str(),
                    verboseTimes("warm listed", warmListed).c_str(), verboseTimes("warm first screen", warmFirst).c_str());
        std::printf("  window gaps over 50 ms (round:s from before Enter, ms, machine's steal time meanwhile ms):");
        for (size_t i = 0; i < window.size(); ++i)
            if (window[i].length > 0.050)
                std::printf(" %d:%.3f %.0f %.0f", int(window[i].start / 1000) + 1, std::fmod(window[i].start, 1000.0),
                            window[i].length * 1e3, steal[i] * 1e3);
        std::printf("\n");
    }

    const int shownCount = lastRow - firstRow + 1;
    char note[400];
    std::snprintf(note, sizeof note,
                  "%d thumbnails in view (window %dx%d), %d threads; listing drawn %.0f ms; pictures' pages dropped "
                  "before each run, empty cache",
                  shownCount, WindowWidth, WindowHeight, threads, median(listed) * 1e3);
    report("thumbnails: first screen, cold cache", {median(first), median(bareFirst)}, 1.15, note);

    failAgain();
    std::snprintf(note, sizeof note,
                  "%d pictures, scrolled a screen on as soon as each screen was drawn, until all were in the "
                  "cache; Exif thumbnails used %d, "
                  "baseline %d; CPU time of all threads %.1f s (user-interface thread %.1f s, %.0f drawings of the "
                  "list), baseline %.1f s",
                  Pictures, programExif, bareExif, median(cpu), median(uiCpu), median(drawings), median(bareCpu));
    report("thumbnails: whole folder, cold cache", {median(whole), median(bareWhole)}, 1.15, note);

    // The longest time the window went without its turn, as measured from
    // before the Enter (the listing included) until all were made; beside it
    // the machine's steal time during that gap and in all, which no program
    // here causes, and that gap less it.
    failAgain();
    double longest = 0, longestSteal = 0, roundsTime = 0;
    for (size_t i = 0; i < window.size(); ++i)
        if (window[i].length > longest) {
            longest = window[i].length;
            longestSteal = steal[i];
        }
    if (longest == 0)
        longest = longestTurn; // every turn came within the noticed gap
    for (const double t : whole)
        roundsTime += t;
    std::snprintf(note, sizeof note,
                  "as measured, from before Enter until all were made; the machine's steal time during it %.0f ms of "
                  "CPU time (%d CPUs), so %.0f ms less it; steal time in all %.1f%% of the rounds' CPU time",
                  longestSteal * 1e3, int(std::thread::hardware_concurrency()), std::max(0.0, longest - longestSteal) * 1e3,
                  roundsTime > 0 ? 100 * stealTotal / (roundsTime * std::thread::hardware_concurrency()) : 0.0);
    reportValue("thumbnails: user-interface thread's longest gap", longest * 1e3, "ms", 50, note);

    // Warm: beyond the listing, and against the cold first screen.
    failAgain();
    const double speedUp = median(warmFirst) > 0 ? median(first) / median(warmFirst) : 0;
    std::snprintf(note, sizeof note,
                  "a fresh process on the filled cache, its pages dropped: listing drawn %.1f ms, first screen %.1f ms, %.1f x faster "
                  "than cold (goal >= 10 %s)",
                  median(warmListed) * 1e3, median(warmFirst) * 1e3, speedUp, speedUp >= 10 ? "met" : "MISSED");
    if (speedUp < 10)
        goalMissed();
    reportValue("thumbnails: first screen, warm, beyond listing", median(beyond) * 1e3, "ms", 50, note);
    g_reasons.clear();
}

// The memory the thumbnails kept in memory may take, in the limit of the
// peak memory case.
constexpr qint64 ThumbnailMemoryAllowance = 32ll << 20;

// The peak resident memory while scrolling through the folder on a cold
// cache, against a limit: the program's memory with its windows up and the
// folder not yet entered, a fixed allowance for the thumbnails kept in
// memory, and per core what making one thumbnail holds at once (the file's
// bytes, its picture decoded at 1/8, the made thumbnail), twice over for what
// the allocator keeps of them.
void caseMemory(const Card &card)
{
    g_reasons.clear();
    Scratch scratch("thumbmem");
    const QByteArray base = scratch.path() + "/base";
    const QByteArray cacheHome = scratch.path() + "/cache";
    ::mkdir(base.constData(), 0755);
    ::mkdir(cacheHome.constData(), 0700);
    Program program(base, cacheHome);
    if (!program.scheduler())
        return;
    if (!program.show())
        fail("the main window was not exposed");
    ListWatch watch(program, Pictures);
    QCoreApplication::processEvents();
    makeCold(card.folder);
    ::malloc_trim(0);
    const long before = currentRss();
    resetPeakRss();
    program.enterSourceFolder(card.folder);
    if (!runUntil([&] { return watch.screenDrawn; }))
        fail("the first screen's thumbnails were not all drawn within 120 s");
    walkScreens(program, watch);
    const long peak = peakRss();
    // A fixed allowance for the thumbnails kept in memory and a thread per
    // core, whatever the program's own settings are: raising its budget or
    // its threads does not raise the limit.
    const qint64 cacheBudget = ThumbnailMemoryAllowance;
    const int threads = std::max(1, int(std::thread::hardware_concurrency()));
    const qint64 reduced = qint64(PictureWidth / 8) * (PictureHeight / 8) * 4;
    const qint64 perThread = 2 * (std::max(card.exifBytes, card.plainBytes) + reduced + 128 * 128 * 4);
    const double MiB = 1 << 20;
    const double budget = (double(before) + double(cacheBudget) + double(threads) * double(perThread)) / MiB;
    char note[300];
    std::snprintf(note, sizeof note,
                  "limit: %.1f MiB before Enter + %.0f MiB for thumbnails kept + %d cores x %.1f MiB; kept %.1f "
                  "MiB of thumbnails",
                  double(before) / MiB, double(cacheBudget) / MiB, threads, double(perThread) / MiB,
                  double(program.scheduler()->memoryUsed()) / MiB);
    reportValue("thumbnails: peak memory scrolling 1000 pictures", double(peak) / MiB, "MiB", budget, note);
}

// The listing of 100,000 files with the thumbnail view on, the window shown:
// Enter's listing and its first drawing, against the bare listing. The files
// are empty (broken pictures by their names); only the entries in view and
// the next screen may be given thumbnails.
void caseListing(int files, int rounds)
{
    Scratch scratch("thumblist");
    const QByteArray source = scratch.path() + "/card";
    const QByteArray base = scratch.path() + "/base";
    const QByteArray cacheHome = scratch.path() + "/cache";
    ::mkdir(base.constData(), 0755);
    ::mkdir(cacheHome.constData(), 0700);
    makeFiles(source, files, "IMG_", ".JPG");
    Program program(base, cacheHome);
    if (!program.scheduler())
        return;
    if (!program.show())
        fail("the main window was not exposed");
    ListWatch watch(program, files);
    std::vector<QByteArray> baselineNames;
    int listed = 0;
    const Pair medians = alternate(rounds, [&] {
        program.list()->clearNames();
        std::vector<QByteArray>().swap(baselineNames);
        QCoreApplication::processEvents();
        watch.listedDrawn = false;
    }, [&] {
        program.window()->setSourceFolder(source);
        program.window()->listSourceFiles();
        if (!runUntil([&] { return watch.listedDrawn; }))
            fail("the list was never drawn with its " + std::to_string(files) + " names");
        listed = program.list()->count();
    }, [&] { baselineNames = readAndSort(source); });
    if (listed != files)
        fail("the list holds " + std::to_string(listed) + " of " + std::to_string(files) + " names");
    if (baselineNames.size() != size_t(files))
        fail("the baseline read " + std::to_string(baselineNames.size()) + " of " + std::to_string(files) + " names");
    // The thumbnails made: of the entries in view and the next screen only.
    // (The last preparation emptied the list: it is listed and drawn again.)
    watch.listedDrawn = false;
    program.window()->setSourceFolder(source);
    program.window()->listSourceFiles();
    if (!runUntil([&] { return watch.listedDrawn; }))
        fail("the list was never drawn with its " + std::to_string(files) + " names");
    // The list asks for its thumbnails just after it is drawn; then the
    // workers make them and their results arrive as queued signals.
    QCoreApplication::processEvents();
    waitUntilIdle(*program.scheduler());
    QCoreApplication::processEvents();
    const auto [first, last] = rowsInView(program.list());
    const int inView = last - first + 1;
    int furthest = -1;
    for (const QByteArray &path : watch.deliveredPaths())
        furthest = std::max(furthest, program.list()->indexOfName(path.mid(path.lastIndexOf('/') + 1)));
    if (first < 0 || watch.delivered() == 0)
        fail("no thumbnail was asked for in the thumbnail view");
    else if (furthest > last + inView)
        fail("a thumbnail was made of entry " + std::to_string(furthest) + ", beyond the next screen (entries "
             + std::to_string(first) + ".." + std::to_string(last) + " in view)");
    char note[200];
    std::snprintf(note, sizeof note, "listing and its first drawing; thumbnails asked for %d entries (%d in view)",
                  watch.delivered(), inView);
    report("list 100000 files, thumbnail view on", medians, 1.5, note);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    if (argc == 5 && std::strcmp(argv[1], "--warm-start") == 0)
        return warmStartProcess(argc, argv);
    static const std::set<std::string> known = {"thumbs", "thumbs-memory", "thumbs-list100k"};
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        if (!known.count(argv[i])) {
            std::fprintf(stderr, "unknown case '%s'; the cases:", argv[i]);
            for (const std::string &k : known)
                std::fprintf(stderr, " %s", k.c_str());
            std::fprintf(stderr, "\n");
            return 2;
        }
        only.insert(argv[i]);
    }
    // The user's settings (the view's remembered choice) kept apart from the
    // real user's, for this run only.
    Scratch settings("thumbsettings");
    ::setenv("XDG_CONFIG_HOME", settings.path().constData(), 1);
    PelmoraApplication app(argc, argv);
    auto wanted = [&](const char *name) { return only.empty() || only.count(name); };
    auto run = [&](const char *key, const char *name, double limitSeconds, const std::function<void()> &measure) {
        if (!wanted(key))
            return;
        Case running(name, limitSeconds);
        UnexpectedDialogs noDialogs;
        measure();
    };

    std::printf("%-48s %-22s %-23s %s\n", "case", "program (median)", "baseline (median)", "ratio");
    std::unique_ptr<Scratch> cardScratch;
    Card card;
    if (wanted("thumbs") || wanted("thumbs-memory")) {
        cardScratch = std::make_unique<Scratch>("thumbcard");
        const double took = secondsOf([&] {
            if (!makeCard(card, cardScratch->path() + "/DCIM"))
                card.paths.clear();
        });
        if (card.paths.size() != size_t(Pictures)) {
            std::printf("the pictures could not be made\n");
            return 1;
        }
        std::printf("(%d pictures of %dx%d made in %.1f s: %.2f MB with a %dx%d Exif thumbnail, %.2f MB without)\n",
                    Pictures, PictureWidth, PictureHeight, took, card.exifBytes / 1e6, ExifWidth, ExifHeight,
                    card.plainBytes / 1e6);
    }
    // BENCH_THUMB_ROUNDS: the cold rounds (each scrolls through the whole
    // folder once on either side), 3 unless given.
    const char *roundsText = std::getenv("BENCH_THUMB_ROUNDS");
    const int rounds = roundsText && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 3;
    run("thumbs", "thumbnails: first screen, cold cache", 3600, [&] { caseThumbnails(card, rounds, 7); });
    run("thumbs-memory", "thumbnails: peak memory scrolling 1000 pictures", 900, [&] { caseMemory(card); });
    run("thumbs-list100k", "list 100000 files, thumbnail view on", 900,
        [] { caseListing(100000, 7); });
    if (anyCaseFailed())
        std::printf("some cases FAILED (see above)\n");
    else
        std::printf("%s\n", allGoalsMet() ? "all goals met" : "some goals MISSED (see above)");
    return anyCaseFailed() ? 1 : 0;
}
