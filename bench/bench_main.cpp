// The benchmarks: each case runs one of the program's operations on data made
// here, alternately with its physical baseline on the same data, and prints the
// medians and their ratio. Run through `make bench`.
//
// Every use of the program's windows is in the small helpers at the top ("the
// program's side"); the cases below them only call those.
#include "app/common/application.h"
#include "app/forms.h"
#include "app/imageform/previewwindow.h"
#include "app/newfolder/foldernamedialog.h"
#include "app/pelmoraMain/mainwindow.h"
#include "app/pelmoraMain/sortedlistbox.h"
#include "app/pelmoraMain/sourcelistbox.h"
#include "app/pelmoraMain/themefilelistbox.h"
#include "benchutil.h"
#include "platform/collation.h"
#include "platform/filecopy.h"
#include "platform/findfile.h"
#include "platform/paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <jpeglib.h>
#include <csetjmp>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <malloc.h>
#include <memory>
#include <set>
#include <string>
#include <atomic>
#include <thread>

using namespace Bench;

namespace {

// ---- the program's side: its windows, as a user works them ----

// The windows of the program while a Program object lives.
MainWindow *mainWindow = nullptr;
FolderNameDialog *folderNameDialog = nullptr;
PreviewWindow *previewWindow = nullptr;

// The program's windows in a base folder (its current directory), for the life
// of the object.
class Program
{
public:
    explicit Program(const QByteArray &base)
    {
        if (::getcwd(m_previous, sizeof m_previous) == nullptr)
            m_previous[0] = 0;
        if (::chdir(base.constData()) != 0)
            std::perror("chdir");
        m_forms = std::make_unique<Forms>();
        mainWindow = m_forms->mainWindow();
        folderNameDialog = m_forms->folderNameDialog();
        previewWindow = m_forms->previewWindow();
    }
    ~Program()
    {
        mainWindow = nullptr;
        folderNameDialog = nullptr;
        previewWindow = nullptr;
        m_forms.reset();
        if (m_previous[0] && ::chdir(m_previous) != 0)
            std::perror("chdir");
    }

private:
    std::unique_ptr<Forms> m_forms;
    char m_previous[4096];
};



// Shows the main window and waits until it is on screen; false if it never was.
bool showMainWindow()
{
    mainWindow->show();
    return QTest::qWaitForWindowExposed(mainWindow);
}

void hideMainWindow()
{
    mainWindow->hide();
}

// Handles what the windows have pending: the repaints of lists that changed.
void drawPendingChanges()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The source file list filled from a folder, as choosing the folder does.
void listSourceFolder(const QByteArray &folder)
{
    mainWindow->listFiles(mainWindow->sourceFileList(), Paths::join(folder, "*.*"));
}

void clearSourceList()
{
    mainWindow->sourceFileList()->clearNames();
}

int sourceListCount()
{
    return mainWindow->sourceFileList()->count();
}

QListView *sourceListView()
{
    return mainWindow->sourceFileList();
}

// Types the folder into the "SourceFolder" line and presses Enter.
void enterSourceFolder(const QByteArray &folder)
{
    mainWindow->sourceFolderEdit()->setText(QString::fromUtf8(folder));
    QTest::keyClick(mainWindow->sourceFolderEdit(), Qt::Key_Return);
}

void selectAllSourceFiles()
{
    mainWindow->sourceFileList()->selectAll();
}

int selectedSourceFileCount()
{
    return int(mainWindow->sourceFileList()->selectedRows().size());
}

void refreshThemeList()
{
    mainWindow->refreshThemeList();
}

void clearThemeList()
{
    mainWindow->themeList()->clearNames();
}

int themeListCount()
{
    return mainWindow->themeList()->count();
}

// Selects the theme of that name as the user would.
void selectTheme(const QByteArray &name)
{
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName(name));
    mainWindow->onThemeChosen();
}

int themeFileCount()
{
    return mainWindow->themeFileList()->count();
}

// A click on the Add button; returns once its handler has.
void pressAdd()
{
    QTest::mouseClick(mainWindow->addButton(), Qt::LeftButton);
}

// Renames the current theme to newName through the rename command and its
// name dialog (its OK pressed as soon as it shows).
void renameCurrentTheme(const QByteArray &newName)
{
    folderNameDialog->setFolderName(newName); // the name given, shown in place of the old one
    QTimer::singleShot(0, folderNameDialog, [] { folderNameDialog->okButton()->click(); });
    mainWindow->onRenameTheme();
}

// Double-clicks the theme file list's first entry and draws the preview
// window once; true if the preview window is shown.
bool previewFirstThemeFile()
{
    mainWindow->themeFileList()->setCurrentRow(0);
    mainWindow->onThemeFileActivated();
    previewWindow->grab(); // the first full draw, decoding included
    return previewWindow->isVisible();
}

void closePreview()
{
    previewWindow->hide();
}

// The main window shown, the source folder entered and all its files
// selected, as before a click on Add.
void showWithSourceSelected(const QByteArray &source, int files)
{
    if (!showMainWindow())
        fail("the main window was not exposed");
    enterSourceFolder(source);
    selectAllSourceFiles();
    if (selectedSourceFileCount() != files)
        fail("the source list selects " + std::to_string(selectedSourceFileCount()) + " of " + std::to_string(files) + " files");
}

// While it lives, a message box or dialog that an operation opens (a failure
// notice) is closed at once and fails the case, instead of waiting for a user
// that is not there.
class UnexpectedDialogs
{
public:
    UnexpectedDialogs()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                QString text = dialog->windowTitle();
                if (auto *box = qobject_cast<QMessageBox *>(dialog))
                    text += QStringLiteral(" \"") + box->text() + QStringLiteral("\"");
                fail("a message was shown: " + text.replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
                dialog->close();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// ---- the physical baselines and the cases ----

std::string g_binDir;

// The physical baseline of a listing: read the folder and sort the names with
// the lists' collation.
std::vector<QByteArray> readAndSort(const QByteArray &folder, bool statEach)
{
    std::vector<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    const int fd = ::dirfd(dir);
    while (const dirent *d = ::readdir(dir)) {
        if (d->d_name[0] == '.')
            continue;
        if (statEach) {
            struct stat st;
            if (::fstatat(fd, d->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode))
                continue;
        } else if (d->d_type != DT_REG) {
            continue;
        }
        names.emplace_back(d->d_name);
    }
    ::closedir(dir);
    NameCollation::instance().sort(names);
    return names;
}

void caseListSourceFolder(int files, int rounds)
{
    Scratch scratch("list");
    const QByteArray source = scratch.path() + "/card";
    makeFiles(source, files, "IMG_", ".JPG");
    Program program(scratch.path());
    // Memory first, on a fresh heap: the list's growth at its peak while it
    // fills, beyond the bytes of the names themselves.
    std::string memoryNote;
    if (files >= 1000000) {
        size_t nameBytes = 0;
        FindFile::forEach(Paths::join(source, "*.*"), 0, [&](const DirEntry &e) { nameBytes += size_t(e.name.size()) + 1; });
        ::malloc_trim(0);
        const long before = currentRss();
        resetPeakRss();
        listSourceFolder(source);
        const long peak = peakRss() - before;
        const long held = currentRss() - before;
        char text[200];
        const double peakPerEntry = double(peak - long(nameBytes)) / files;
        std::snprintf(text, sizeof text, "peak %.0f B/entry beyond names (goal <= 150), held %.0f B/entry",
                      peakPerEntry, double(held - long(nameBytes)) / files);
        memoryNote = text;
        if (peakPerEntry > 150) {
            memoryNote += " MISSED";
            goalMissed();
        }
    }
    // Both sides start from nothing and keep what they made until the next
    // preparation frees it, outside the timed runs: the program's list is
    // cleared there, and so are the baseline's names.
    int listed = 0;
    std::vector<QByteArray> baselineNames;
    const Pair medians = alternate(rounds, [&] {
        clearSourceList();
        std::vector<QByteArray>().swap(baselineNames);
    }, [&] {
        listSourceFolder(source);
        listed = sourceListCount();
    }, [&] { baselineNames = readAndSort(source, false); });
    if (listed != files)
        fail("the list holds " + std::to_string(listed) + " of " + std::to_string(files) + " names");
    if (baselineNames.size() != size_t(files))
        fail("the baseline read " + std::to_string(baselineNames.size()) + " of " + std::to_string(files) + " names");
    std::vector<QByteArray>().swap(baselineNames);

    std::string note = memoryNote;
    if (files >= 1000000) {
        // One page-down repaint of the filled list.
        listSourceFolder(source);
        QListView *list = sourceListView();
        list->setCurrentIndex(list->model()->index(0, 0));
        if (!showMainWindow())
            fail("the main window was not exposed");
        list->setFocus();
        std::vector<double> repaint;
        QWidget *viewport = list->viewport();
        QImage page(viewport->size(), QImage::Format_RGB32);
        for (int i = 0; i < 9; ++i) {
            repaint.push_back(secondsOf([&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
                QCoreApplication::sendEvent(list, &press);
                viewport->render(&page); // paints the visible page
            }));
        }
        if (list->currentIndex().row() <= 0)
            fail("page down did not move through the list");
        char text[64];
        std::snprintf(text, sizeof text, "; page-down repaint %.2f ms", median(repaint) * 1e3);
        note += text;
        hideMainWindow();
    }
    const std::string name = "list a source folder of " + std::to_string(files) + " files";
    report(name.c_str(), medians, 1.5, note);
}

void caseListThemes(int themes, int rounds)
{
    Scratch scratch("themes");
    for (int i = 0; i < themes; ++i) {
        const QByteArray path = scratch.path() + "/Theme" + QByteArray::number(i);
        ::mkdir(path.constData(), 0755);
    }
    Program program(scratch.path());
    // As for the source folder: what each side made is freed outside the runs.
    std::vector<QByteArray> baselineNames;
    int listed = 0;
    const Pair medians = alternate(rounds, [&] {
        clearThemeList();
        std::vector<QByteArray>().swap(baselineNames);
    }, [&] {
        refreshThemeList();
        listed = themeListCount();
    }, [&] { baselineNames = readAndSort(scratch.path(), true); });
    if (listed != themes)
        fail("the theme list holds " + std::to_string(listed) + " of " + std::to_string(themes) + " themes");
    if (baselineNames.size() != size_t(themes))
        fail("the baseline read " + std::to_string(baselineNames.size()) + " of " + std::to_string(themes) + " themes");
    report(("list a base folder of " + std::to_string(themes) + " themes").c_str(), medians, 1.5);
}

// Start-up: the program's start to its main window first exposed and drawn,
// against a bare Qt program showing the same theme list in a main window.
void caseStartUp(int themes, int rounds)
{
    Scratch scratch("startup");
    for (int i = 0; i < themes; ++i) {
        const QByteArray path = scratch.path() + "/Theme" + QByteArray::number(i);
        ::mkdir(path.constData(), 0755);
    }
    char previous[4096];
    if (!::getcwd(previous, sizeof previous))
        previous[0] = 0;
    if (::chdir(scratch.path().constData()) != 0) {
        fail("cannot enter the base folder");
        return;
    }
    const std::string probe = g_binDir + "/bench_startup_probe";
    const std::string bare = g_binDir + "/bench_bare_window";
    std::vector<double> p, b;
    for (int r = -1; r < rounds; ++r) {
        const double tp = runProcessToMark({probe}, "exposed");
        const double tb = runProcessToMark({bare}, "exposed");
        if (r >= 0) {
            p.push_back(tp);
            b.push_back(tb);
        }
    }
    if (previous[0] && ::chdir(previous) != 0)
        std::perror("chdir");
    const std::string name = themes > 0 ? "start-up in a base folder of " + std::to_string(themes) + " themes"
                                        : std::string("start-up in an empty base folder");
    report(name.c_str(), {median(p), median(b)}, 1.25);
}

// Add as a user waits for it: the click on Add in the shown main window until
// the handler returns and the windows have drawn the refreshed theme file
// list, against `cp -n` of the same files into an empty folder. The source
// folder is in `sourceParent` when given (another file system, as a camera
// card is), else beside the base folder.
void caseAdd(const char *name, const char *sourceParent, int files, size_t bytes, int rounds)
{
    Scratch scratch("add");
    std::unique_ptr<Scratch> card;
    QByteArray source = scratch.path() + "/card";
    if (sourceParent) {
        card = std::make_unique<Scratch>("card", sourceParent);
        source = card->path() + "/card";
    }
    makeFiles(source, files, "IMG_", ".JPG", bytes);
    const QByteArray base = scratch.path() + "/base";
    const QByteArray theme = base + "/Theme";
    ::mkdir(base.constData(), 0755);
    const QByteArray copies = scratch.path() + "/copies";
    if (sourceParent && sameFileSystem(source, base))
        fail(std::string(sourceParent) + " is on the base folder's file system");

    Program program(base);
    showWithSourceSelected(source, files);

    std::vector<std::string> cp = {"cp", "-n"};
    for (int i = 0; i < files; ++i)
        cp.push_back((source + "/IMG_" + QByteArray::number(i) + ".JPG").toStdString());
    cp.push_back(copies.toStdString());

    // Every copy whole: as many files as selected, as many bytes as their sources.
    auto checkCopies = [&](const QByteArray &folder, const char *who) {
        struct stat st;
        size_t count = 0, total = 0;
        for (const QByteArray &file : readAndSort(folder, false)) {
            if (file.startsWith("MisCopy"))
                continue;
            ++count;
            if (::stat((folder + "/" + file).constData(), &st) == 0)
                total += size_t(st.st_size);
        }
        if (count != size_t(files) || total != size_t(files) * bytes)
            fail(std::string(who) + " made " + std::to_string(count) + " of " + std::to_string(files) + " copies, "
                 + std::to_string(total) + " of " + std::to_string(size_t(files) * bytes) + " bytes");
    };
    int copied = 0;
    enum { Neither, Program, Baseline } justRan = Neither;
    const Pair medians = alternate(rounds, [&] {
        if (justRan == Program)
            checkCopies(theme, "Add");
        else if (justRan == Baseline)
            checkCopies(copies, "cp");
        // The last run's copies written back and dropped from the cache, then
        // removed; an empty theme and an empty folder, the source files in the
        // cache for both sides, everything written back.
        ::sync();
        dropFileCaches(theme);
        dropFileCaches(copies);
        removeTree(theme);
        removeTree(copies);
        ::mkdir(theme.constData(), 0755);
        ::mkdir(copies.constData(), 0755);
        refreshThemeList();
        selectTheme("Theme");
        drawPendingChanges();
        warmFileCaches(source);
        ::sync();
        // A quiet moment, as before a user's click: the memory the removed
        // copies held is free again for good (a virtual machine hands freed
        // memory back to its host about 2 s later, and writing into such
        // memory is slower than into memory freed a moment ago), so that no
        // run is helped by the memory the run before it gave up.
        ::usleep(3000 * 1000);
    }, [&] {
        UnexpectedDialogs noDialogs;
        pressAdd();
        drawPendingChanges();
        copied = themeFileCount();
        justRan = Program;
    }, [&] {
        runProcess(cp);
        justRan = Baseline;
    });
    checkCopies(copies, "cp"); // the last run
    if (copied != files)
        fail("the theme file list shows " + std::to_string(copied) + " of " + std::to_string(files) + " copies");
    report(name, medians, 1.1);
}

void caseRenameTheme(int pictures, int rounds)
{
    Scratch scratch("rename");
    const QByteArray base = scratch.path();
    makeFiles(base + "/Trip", pictures, "Trip", ".jpg", 100);
    Program program(base);
    // Each run renames the theme to the other name, its pictures renumbered.
    QByteArray names[2] = {"Trip", "Journey"};
    int current = 0;
    std::vector<double> p, b;
    for (int r = -1; r < rounds; ++r) {
        refreshThemeList();
        selectTheme(names[current]);
        // The program's rename, timed from the command to the refreshed lists.
        const double tp = secondsOf([&] { renameCurrentTheme(names[1 - current]); });
        current = 1 - current;
        // The baseline: the same folder move and file renames, in a plain loop.
        const QByteArray from = names[current], to = names[1 - current];
        const double tb = secondsOf([&] {
            ::renameat2(AT_FDCWD, (base + "/" + from).constData(), AT_FDCWD, (base + "/" + to).constData(), RENAME_NOREPLACE);
            const int dir = ::open((base + "/" + to).constData(), O_RDONLY | O_DIRECTORY);
            for (int i = 1; i <= pictures; ++i) {
                const QByteArray serial = QByteArray::number(i).rightJustified(3, '0');
                ::renameat2(dir, (from + serial + ".jpg").constData(), dir, (to + serial + ".jpg").constData(), RENAME_NOREPLACE);
            }
            ::close(dir);
        });
        current = 1 - current;
        if (r >= 0) {
            p.push_back(tp);
            b.push_back(tb);
        }
    }
    refreshThemeList();
    selectTheme(names[current]);
    if (themeFileCount() != pictures)
        fail("the renamed theme lists " + std::to_string(themeFileCount()) + " of " + std::to_string(pictures) + " pictures");
    report("rename a theme of 5000 pictures", {median(p), median(b)}, 1.5);
}

struct JpegFailure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg alone: the file read and decoded with the preview's options.
// Fresh memory for a decoded picture or a file's bytes, as any reader needs:
// anonymous pages with the huge-page hint, not zero-filled by us.
class FreshMemory
{
public:
    explicit FreshMemory(size_t bytes) : m_bytes(bytes)
    {
        void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_data = p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
        if (m_data)
            ::madvise(m_data, bytes, MADV_HUGEPAGE);
    }
    ~FreshMemory()
    {
        if (m_data)
            ::munmap(m_data, m_bytes);
    }
    unsigned char *data() const { return m_data; }

private:
    unsigned char *m_data;
    size_t m_bytes;
};

size_t fileSize(FILE *file)
{
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return size > 0 ? size_t(size) : 0;
}

bool libjpegDecode(const QByteArray &path)
{
    FILE *file = std::fopen(path.constData(), "rb");
    if (!file)
        return false;
    const size_t size = fileSize(file);
    FreshMemory data(size);
    const size_t got = std::fread(data.data(), 1, size, file);
    std::fclose(file);
    if (got != size)
        return false;

    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFailure *>(c->err)->jump, 1); };
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 4;
    FreshMemory pixels(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Reads a whole file into fresh memory.
size_t readWhole(const QByteArray &path)
{
    FILE *file = std::fopen(path.constData(), "rb");
    if (!file)
        return 0;
    const size_t size = fileSize(file);
    FreshMemory data(size);
    const size_t got = std::fread(data.data(), 1, size, file);
    std::fclose(file);
    return got;
}

// A photograph-like test picture: smooth gradients with fine detail.
QImage testPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const unsigned noise = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 27;
            line[x] = qRgb((x * 255 / width + int(noise)) & 255, (y * 255 / height) & 255, ((x + y) / 16 + int(noise)) & 255);
        }
    }
    return image;
}

void casePreview(const char *name, const char *file, int rounds, double goal)
{
    Scratch scratch("preview");
    const QByteArray theme = scratch.path() + "/Photo";
    ::mkdir(theme.constData(), 0755);
    const QByteArray path = theme + "/" + file;
    const QImage picture = testPicture(6000, 4000);
    if (QByteArray(file).endsWith(".jpg"))
        picture.save(QString::fromUtf8(path), "JPEG", 90);
    else
        picture.convertToFormat(QImage::Format_RGB888).save(QString::fromUtf8(path), "BMP");
    const bool jpeg = QByteArray(file).endsWith(".jpg");
    Program program(scratch.path());
    selectTheme("Photo");
    bool shown = false;
    const Pair medians = alternate(rounds, [] { closePreview(); }, [&] {
        shown = previewFirstThemeFile();
    }, [&] {
        if (jpeg ? !libjpegDecode(path) : readWhole(path) == 0)
            fail("the baseline could not read the picture");
    });
    if (!shown)
        fail("the preview did not show");
    report(name, medians, goal);
}

} // namespace

// The Add of a gigabyte from a slow source (a camera card read at 40 MB/s,
// made with the copy layer's source-rate seam): the whole Add against the same
// bytes read at that rate, and the longest time the user-interface thread
// went without handling events while the copies ran.
void caseSlowAdd(int files, size_t bytes, std::int64_t rate, int rounds)
{
    Scratch scratch("slowadd");
    const QByteArray source = scratch.path() + "/card";
    makeFiles(source, files, "IMG_", ".JPG", bytes);
    const QByteArray base = scratch.path() + "/base";
    const QByteArray theme = base + "/Theme";
    ::mkdir(base.constData(), 0755);

    Program program(base);
    showWithSourceSelected(source, files);

    // The baseline: the same files read whole, paced to the same rate as the
    // copy layer paces its source.
    auto readAtRate = [&] {
        std::vector<char> buffer(size_t(std::max<std::int64_t>(rate / 20, 4096)));
        const auto start = Clock::now();
        std::int64_t done = 0;
        for (int i = 0; i < files; ++i) {
            const int fd = ::open((source + "/IMG_" + QByteArray::number(i) + ".JPG").constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                fail("the baseline could not open a source file");
                return;
            }
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
                done += n;
                std::this_thread::sleep_until(start + std::chrono::microseconds(done * 1000000 / rate));
            }
            ::close(fd);
        }
        if (done != std::int64_t(files) * std::int64_t(bytes))
            fail("the baseline read " + std::to_string(done) + " bytes");
    };

    double longestStall = 0;
    double longestIdleGap = 0;
    int copied = 0;
    FileCopy::Faults::setSourceRate(rate);
    const Pair medians = alternate(rounds, [&] {
        ::sync();
        dropFileCaches(theme);
        removeTree(theme);
        ::mkdir(theme.constData(), 0755);
        refreshThemeList();
        selectTheme("Theme");
        drawPendingChanges();
        warmFileCaches(source);
        ::sync();
    }, [&] {
        // A timer the user-interface thread serves every 5 ms while it is free:
        // the longest gap between two of its turns is the longest stall.
        QTimer tick;
        tick.setInterval(5);
        tick.setTimerType(Qt::PreciseTimer);
        auto last = Clock::now();
        double gap = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            gap = std::max(gap, std::chrono::duration<double>(now - last).count());
            last = now;
        });
        tick.start();
        last = Clock::now();
        // A control: a thread of no toolkit beside it, asleep for 5 ms at a
        // time. Its longest gap is what the machine itself holds a thread up
        // (the scheduler, the kernel's writing back of the copies).
        std::atomic<bool> adding{true};
        double idleGap = 0;
        std::thread idle([&] {
            auto previous = Clock::now();
            while (adding) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const auto now = Clock::now();
                idleGap = std::max(idleGap, std::chrono::duration<double>(now - previous).count());
                previous = now;
            }
        });
        UnexpectedDialogs noDialogs;
        pressAdd();
        tick.stop();
        adding = false;
        idle.join();
        longestStall = std::max(longestStall, gap);
        longestIdleGap = std::max(longestIdleGap, idleGap);
        drawPendingChanges();
        copied = themeFileCount();
    }, readAtRate);
    FileCopy::Faults::setSourceRate(0);
    if (copied != files)
        fail("the theme file list shows " + std::to_string(copied) + " of " + std::to_string(files) + " copies");
    char note[160];
    std::snprintf(note, sizeof note, "longest stall of the window %.0f ms (goal <= 50); of an idle thread beside it %.0f ms",
                  longestStall * 1000, longestIdleGap * 1000);
    if (longestStall > 0.050)
        goalMissed();
    report("Add 1 GB from a 40 MB/s source", medians, 1.05, note);
}

int main(int argc, char **argv)
{
    // The offscreen platform's notices ("does not support raise()") are not results.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // The cases asked for, checked before anything starts.

    static const std::set<std::string> known = {"list100k", "list1m", "themes", "startup", "startup-empty",
                                                "add", "add-card", "add-slow", "rename", "jpeg", "bmp"};
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue; // the toolkit's own options
        if (!known.count(argv[i])) {
            std::fprintf(stderr, "unknown case '%s'; the cases:", argv[i]);
            for (const std::string &k : known)
                std::fprintf(stderr, " %s", k.c_str());
            std::fprintf(stderr, "\n");
            return 2;
        }
        only.insert(argv[i]);
    }
    PelmoraApplication app(argc, argv);
    g_binDir = QCoreApplication::applicationDirPath().toStdString();
    auto wanted = [&](const char *name) { return only.empty() || only.count(name); };

    std::printf("%-48s %-22s %-23s %s\n", "case", "program (median)", "baseline (median)", "ratio");
    if (wanted("list100k"))
        caseListSourceFolder(100000, 7);
    if (wanted("list1m"))
        caseListSourceFolder(1000000, 5);
    if (wanted("themes"))
        caseListThemes(10000, 9);
    if (wanted("startup"))
        caseStartUp(10000, 11);
    if (wanted("startup-empty"))
        caseStartUp(0, 11);
    if (wanted("add"))
        caseAdd("Add 200 files of 5 MB", nullptr, 200, 5 << 20, 11);
    if (wanted("add-card")) {
        // The camera card: a folder on another file system, BENCH_CARD or the
        // memory file system /dev/shm.
        const char *card = std::getenv("BENCH_CARD");
        caseAdd("Add 200 files of 5 MB from another file system", card && *card ? card : "/dev/shm", 200, 5 << 20, 11);
    }
    if (wanted("add-slow"))
        caseSlowAdd(200, 5 << 20, std::int64_t(40) << 20, 3);
    if (wanted("rename"))
        caseRenameTheme(5000, 7);
    if (wanted("jpeg"))
        casePreview("preview a 6000x4000 JPEG", "photo.jpg", 7, 1.15);
    if (wanted("bmp"))
        casePreview("preview a 6000x4000 24-bit BMP", "photo.bmp", 7, 3.0);
    if (anyCaseFailed())
        std::printf("some cases FAILED (see above)\n");
    else
        std::printf("%s\n", allGoalsMet() ? "all goals met" : "some goals MISSED (see above)");
    return anyCaseFailed() ? 1 : 0;
}
