// The benchmarks: each case runs one of the program's operations on data made
// here, alternately with its physical baseline on the same data, and prints the
// medians and their ratio. Run through `make bench`.
//
// Every use of the program's windows is in the small helpers at the top ("the
// program's side"); the cases below them only call those.
#include "app/common/application.h"
#include "app/forms.h"
#include "app/previewwindow/previewwindow.h"
#include "app/foldernamedialog/foldernamedialog.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/themefilelistbox.h"
#include "benchutil.h"
#include "xdisplay.h"
#include "platform/filecopy.h"
#include "platform/findfile.h"
#include "platform/paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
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

#include <algorithm>
#include <atomic>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <numeric>
#include <set>
#include <string>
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
    mainWindow->setSourceFolder(folder);
    mainWindow->listSourceFiles();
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

// A click on the Add button, then the wait until the Add is over: the Add
// button, disabled while an Add runs, is enabled again. The wait sleeps until
// the next event comes; it does not poll.
void pressAdd()
{
    QTest::mouseClick(mainWindow->addButton(), Qt::LeftButton);
    while (!mainWindow->addButton()->isEnabled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// True while the rename command's name dialog is expected.
bool g_askingForName = false;

// Renames the current theme to newName through the rename command and its
// name dialog (its OK pressed as soon as it shows).
void renameCurrentTheme(const QByteArray &newName)
{
    folderNameDialog->setFolderName(newName); // the name given, shown in place of the old one
    QTimer::singleShot(0, folderNameDialog, [] { folderNameDialog->okButton()->click(); });
    g_askingForName = true;
    mainWindow->onRenameTheme();
    g_askingForName = false;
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
// notice) fails the case and is closed as soon as it is up, instead of
// waiting for a user that is not there. It costs nothing while no window
// shows: an event filter of the application that wakes on a Show event; only
// the folder-name dialog of a rename, which the rename case answers, is
// expected.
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
        if (!dialog || (g_askingForName && qobject_cast<FolderNameDialog *>(dialog)))
            return false;
        QString text = dialog->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            text += QStringLiteral(" \"") + box->text() + QStringLiteral("\"");
        fail("a message was shown: " + text.replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
        // Closed once its own event loop runs.
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
        return false;
    }
};

// ---- the physical baselines and the cases ----

std::string g_binDir;

// The physical baseline of a listing: read the folder (readdir, and a stat of
// each entry for the folders of a base folder) and sort the names.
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
    sortAsNames(names);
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
// against a bare Qt program that builds the same controls and lists and
// sorts the same themes with none of the program's logic (the goal), with
// the figure against a main window of one list beside it. On the offscreen
// platform, or on an X server with a window manager (where a window is first
// exposed once the manager has framed and mapped it), as a user meets it.
// A second line shows what each side's time is made of: loading and starting
// the libraries (to main()), the toolkit, the windows and the themes (to the
// window shown), and the first drawing (to its first expose).
void caseStartUp(const char *name, int themes, int rounds, bool onX)
{
    Scratch scratch("startup");
    for (int i = 0; i < themes; ++i) {
        const QByteArray path = scratch.path() + "/Theme" + QByteArray::number(i);
        ::mkdir(path.constData(), 0755);
    }
    std::unique_ptr<XDisplay> display;
    if (onX) {
        display = std::make_unique<XDisplay>();
        if (!display->problem().empty()) {
            fail(display->problem());
            report(name, {}, 1.15);
            return;
        }
    }
    char previous[4096];
    if (!::getcwd(previous, sizeof previous))
        previous[0] = 0;
    if (::chdir(scratch.path().constData()) != 0) {
        fail("cannot enter the base folder");
        return;
    }
    // The probe checks that the theme list holds them all when its window
    // is first drawn.
    ::setenv("BENCH_EXPECTED_THEMES", std::to_string(themes).c_str(), 1);
    const std::string probe = g_binDir + "/bench_startup_probe";
    const std::string sameControls = g_binDir + "/bench_samecontrols_window";
    const std::string oneList = g_binDir + "/bench_bare_window";
    const std::vector<const char *> marks = {"main", "shown", "exposed"};
    // Each side's times to the marks, a round at a time.
    std::vector<std::vector<double>> program(marks.size()), baseline(marks.size());
    std::vector<double> oneListTimes;
    for (int r = -1; r < rounds; ++r) {
        const std::vector<double> tp = runProcessToMarks({probe}, marks, 30);
        const std::vector<double> ts = runProcessToMarks({sameControls}, marks, 30);
        const double tb = runProcessToMark({oneList}, "exposed", 30);
        if (r < 0 || tp.size() != marks.size() || ts.size() != marks.size())
            continue;
        for (size_t m = 0; m < marks.size(); ++m) {
            program[m].push_back(tp[m]);
            baseline[m].push_back(ts[m]);
        }
        oneListTimes.push_back(tb);
    }
    if (previous[0] && ::chdir(previous) != 0)
        std::perror("chdir");
    const double oneListMedian = median(oneListTimes);
    const double programMedian = median(program.back());
    char beside[160];
    std::snprintf(beside, sizeof beside, "one-list window %.2f ms, ratio %.2f", oneListMedian * 1e3,
                  oneListMedian > 0 ? programMedian / oneListMedian : 0.0);
    report(name, {programMedian, median(baseline.back())}, 1.15, beside);
    // The phases' medians: each round's time from one mark to the next.
    auto phases = [&](const std::vector<std::vector<double>> &times) {
        std::string text;
        const char *labels[] = {"to main", "to shown", "to drawn"};
        for (size_t m = 0; m < marks.size(); ++m) {
            std::vector<double> steps;
            for (size_t i = 0; i < times[m].size(); ++i)
                steps.push_back(times[m][i] - (m == 0 ? 0 : times[m - 1][i]));
            char part[48];
            std::snprintf(part, sizeof part, "%s%s %.1f", m ? ", " : "", labels[m], median(steps) * 1e3);
            text += part;
        }
        return text;
    };
    std::printf("    made of (ms)  program: %s;  same controls: %s\n", phases(program).c_str(), phases(baseline).c_str());
    std::fflush(stdout);
}

// Add as a user waits for it: the click on Add in the shown main window until
// the Add is over (its copies on the disk) and the windows have drawn the
// refreshed theme file list, against `cp -n` of the same files into an empty
// folder followed by `sync -f` of that folder, two processes. The source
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
    const std::vector<std::string> sync = {"sync", "-f", copies.toStdString()};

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
        pressAdd();
        drawPendingChanges();
        copied = themeFileCount();
        justRan = Program;
    }, [&] {
        if (runProcess(cp) >= 0)
            runProcess(sync);
        justRan = Baseline;
    });
    checkCopies(copies, "cp"); // the last run
    if (copied != files)
        fail("the theme file list shows " + std::to_string(copied) + " of " + std::to_string(files) + " copies");
    report(name, medians, 1.1);
}

// The theme's folder renamed from `from` to `to` with all its pictures
// renumbered under the new name: "" when so, else what is wrong.
std::string renamedWhole(const QByteArray &base, const QByteArray &from, const QByteArray &to, int pictures)
{
    struct stat st;
    if (::stat((base + "/" + from).constData(), &st) == 0)
        return "the folder " + from.toStdString() + " is still there";
    int named = 0, others = 0;
    for (const QByteArray &file : readAndSort(base + "/" + to, false)) {
        const QByteArray serial = file.mid(to.size(), file.size() - to.size() - 4);
        if (file.startsWith(to) && file.endsWith(".jpg") && serial.size() >= 3 && serial.toInt() >= 1
            && serial.toInt() <= pictures)
            ++named;
        else
            ++others;
    }
    if (named != pictures || others != 0)
        return "the folder " + to.toStdString() + " holds " + std::to_string(named) + " of " + std::to_string(pictures)
               + " renamed pictures and " + std::to_string(others) + " other files";
    return {};
}

void caseRenameTheme(int pictures, int rounds)
{
    Scratch scratch("rename");
    const QByteArray base = scratch.path();
    // The pictures numbered as the program numbers them, Trip001.jpg on, so
    // that each rename of either side renames them all.
    makeFiles(base + "/made", pictures, "Trip", ".jpg", 100);
    ::mkdir((base + "/Trip").constData(), 0755);
    for (int i = 0; i < pictures; ++i) {
        const QByteArray serial = QByteArray::number(i + 1).rightJustified(3, '0');
        ::rename((base + "/made/Trip" + QByteArray::number(i) + ".jpg").constData(),
                 (base + "/Trip/Trip" + serial + ".jpg").constData());
    }
    ::rmdir((base + "/made").constData());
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
        std::string wrong = renamedWhole(base, names[current], names[1 - current], pictures);
        if (!wrong.empty())
            fail("the program's rename: " + wrong);
        current = 1 - current;
        // The baseline: the same folder move and file renames, in a plain
        // loop; each call must succeed.
        const QByteArray from = names[current], to = names[1 - current];
        int failed = 0;
        const double tb = secondsOf([&] {
            failed += ::renameat2(AT_FDCWD, (base + "/" + from).constData(), AT_FDCWD, (base + "/" + to).constData(),
                                  RENAME_NOREPLACE) != 0;
            const int dir = ::open((base + "/" + to).constData(), O_RDONLY | O_DIRECTORY);
            for (int i = 1; i <= pictures; ++i) {
                const QByteArray serial = QByteArray::number(i).rightJustified(3, '0');
                failed += ::renameat2(dir, (from + serial + ".jpg").constData(), dir, (to + serial + ".jpg").constData(),
                                      RENAME_NOREPLACE) != 0;
            }
            ::close(dir);
        });
        wrong = renamedWhole(base, from, to, pictures);
        if (failed || !wrong.empty())
            fail("the baseline's rename: " + std::to_string(failed) + " calls failed; " + wrong);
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

namespace {

constexpr double StallGoal = 0.050;

} // namespace

// The Add of a gigabyte from a slow source (a camera card on another file
// system read at 40 MiB/s), against `cp -n` + `sync -f` of the same files
// from the same card. The pace is kept outside the program: a library
// preloaded into this benchmark's process of its own (pacedAddProcess()) and
// so into `cp` paces every read of the card's files, as one card reader
// does; neither side may take less than the bytes take at that pace (a
// pacing that ran fast would show as a better result). Beside it, the times
// the window did not handle its events: every gap over 20 ms between two
// turns of a 5 ms timer of the user-interface thread, as measured, and the
// machine's steal time during each (from /proc/stat: what no program here
// causes); none may exceed 50 ms less that. And the CPU time of the
// user-interface thread during the Add.
//
// This part runs in the paced process: the card's files under `source`
// (PELMORA_SLOW_SOURCE), the results printed as lines the parent reads.
void pacedAdd(const QByteArray &source, int files, size_t bytes, int rounds)
{
    Scratch scratch("slowadd");
    makeFiles(source, files, "IMG_", ".JPG", bytes);
    const QByteArray base = scratch.path() + "/base";
    const QByteArray theme = base + "/Theme";
    const QByteArray copies = scratch.path() + "/copies";
    ::mkdir(base.constData(), 0755);
    if (sameFileSystem(source, base))
        fail(source.toStdString() + " is on the base folder's file system");

    Program program(base);
    showWithSourceSelected(source, files);

    std::vector<std::string> cp = {"cp", "-n"};
    for (int i = 0; i < files; ++i)
        cp.push_back((source + "/IMG_" + QByteArray::number(i) + ".JPG").toStdString());
    cp.push_back(copies.toStdString());
    const std::vector<std::string> sync = {"sync", "-f", copies.toStdString()};

    std::vector<double> times, baseline;
    std::vector<Gap> windowGaps; // of all rounds, each round's after the one before
    std::vector<std::pair<Gap, double>> unseen; // window gaps over the goal less steal time, and that length
    double stealTime = 0, stealTotal = 0; // the machine's steal time during the gaps, and in all
    double cpu = 0, wall = 0;
    int copied = 0;
    for (int r = -1; r < rounds; ++r) {
        ::sync();
        dropFileCaches(theme);
        removeTree(theme);
        ::mkdir(theme.constData(), 0755);
        refreshThemeList();
        selectTheme("Theme");
        drawPendingChanges();
        warmFileCaches(source);
        ::sync();

        const auto start = Clock::now();
        auto since = [&start](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
        TurnWatch turns(start);
        const double cpuBefore = threadCpuSeconds();
        pressAdd();
        drawPendingChanges();
        const double cpuUsed = threadCpuSeconds() - cpuBefore;
        const double took = since(Clock::now());
        turns.stop();
        const std::vector<Gap> &window = turns.gaps();
        const StealWatch &steal = turns.steal();
        copied = themeFileCount();
        // The baseline on the same card, paced alike (`cp` inherits the
        // preloaded library), into an empty folder.
        removeTree(copies);
        ::mkdir(copies.constData(), 0755);
        warmFileCaches(source);
        ::sync();
        double cpTook = runProcess(cp);
        if (cpTook >= 0) {
            const double syncTook = runProcess(sync);
            cpTook = syncTook >= 0 ? cpTook + syncTook : -1;
        }
        // A timer that did not run would see no gap at all: it must have
        // run about every 5 ms.
        if (turns.turns() < int(took / 0.005 / 2))
            fail("the window's timer ran " + std::to_string(turns.turns()) + " times in " + std::to_string(int(took * 1e3)) + " ms");
        if (r < 0)
            continue;
        times.push_back(took);
        baseline.push_back(cpTook);
        cpu += cpuUsed;
        wall += took;
        const double offset = r * 1000.0; // the rounds apart on one time line
        for (const Gap &gap : window) {
            // Only the machine's steal time is not the program's.
            const double stolen = std::min(gap.length, steal.between(gap.start, gap.start + gap.length));
            windowGaps.push_back({gap.start + offset, gap.length});
            stealTime += stolen;
            if (gap.length - stolen > StallGoal)
                unseen.push_back({{gap.start + offset, gap.length}, gap.length - stolen});
        }
        stealTotal += steal.total();
    }
    if (copied != files)
        fail("the theme file list shows " + std::to_string(copied) + " of " + std::to_string(files) + " copies");

    auto longest = [](const std::vector<Gap> &gaps) {
        double most = 0;
        for (const Gap &gap : gaps)
            most = std::max(most, gap.length);
        return most * 1e3;
    };
    char note[400];
    std::snprintf(note, sizeof note,
                  "window gaps over 20 ms as measured: %zu (longest %.0f ms); the machine's steal time during them "
                  "%.0f ms, in all %.0f ms; gaps over 50 ms less it: %zu (goal: none); "
                  "user-interface thread CPU %.0f ms a round (%.2f %% of the Add)",
                  windowGaps.size(), longest(windowGaps), stealTime * 1e3, stealTotal * 1e3, unseen.size(),
                  cpu / std::max(1, rounds) * 1e3, wall > 0 ? cpu / wall * 100 : 0.0);
    std::string text = note;
    if (!unseen.empty()) {
        std::printf("missed\n");
        text += " MISSED:";
        for (const auto &[gap, alone] : unseen) {
            std::snprintf(note, sizeof note, " round %d at %.3f s, %.0f ms (%.0f ms less steal time);", int(gap.start / 1000) + 1,
                          std::fmod(gap.start, 1000.0), gap.length * 1e3, alone * 1e3);
            text += note;
        }
    }
    if (std::getenv("BENCH_VERBOSE")) {
        std::printf("  window gaps (round:s ms):");
        for (const Gap &gap : windowGaps)
            std::printf(" %d:%.3f %.0f", int(gap.start / 1000) + 1, std::fmod(gap.start, 1000.0), gap.length * 1e3);
        std::printf("\n");
    }
    std::printf("paced %.9f %.9f\nnote %s\n", median(times), median(baseline), text.c_str());
}

// The paced process: pelmora_bench --paced-add FILES BYTES ROUNDS, with the
// pacing library preloaded and PELMORA_SLOW_SOURCE naming the card folder.
int pacedAddProcess(int argc, char **argv)
{
    PelmoraApplication app(argc, argv);
    const char *source = std::getenv("PELMORA_SLOW_SOURCE");
    const char *preload = std::getenv("LD_PRELOAD");
    if (!source || !*source || !preload || !std::strstr(preload, "slowsource")) {
        fail("the paced process runs without its pacing library and card");
        return 1;
    }
    pacedAdd(source, std::atoi(argv[2]), size_t(std::atoll(argv[3])), std::atoi(argv[4]));
    return anyCaseFailed() ? 1 : 0;
}

void caseSlowAdd(const char *name, const char *cardParent, int files, size_t bytes, std::int64_t rate, int rounds)
{
    Scratch card("slowcard", cardParent);
    const QByteArray source = card.path() + "/card";
    const double paced = double(files) * double(bytes) / double(rate);
    ::setenv("LD_PRELOAD", PELMORA_SLOW_SOURCE_LIBRARY, 1);
    ::setenv("PELMORA_SLOW_SOURCE", source.constData(), 1);
    ::setenv("PELMORA_SLOW_RATE", std::to_string(rate).c_str(), 1);
    std::string output;
    const bool ended = runProcessOutput({g_binDir + "/pelmora_bench", "--paced-add", std::to_string(files),
                                         std::to_string(bytes), std::to_string(rounds)},
                                        output, 3600) >= 0;
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("PELMORA_SLOW_SOURCE");
    ::unsetenv("PELMORA_SLOW_RATE");

    double program = -1, bare = -1;
    std::string note;
    forEachLine(output, [&](const std::string &line) {
        if (line.rfind("  ! ", 0) == 0)
            fail(line.substr(4));
        else if (line.rfind("note ", 0) == 0)
            note = line.substr(5);
        else if (line == "missed")
            goalMissed();
        else if (line.rfind("  ", 0) == 0)
            std::printf("%s\n", line.c_str()); // BENCH_VERBOSE's lines
        else
            std::sscanf(line.c_str(), "paced %lf %lf", &program, &bare);
    });
    if (!ended || program <= 0 || bare <= 0)
        fail("the paced process did not report its times");
    // Below the pacing's time, the pacing did not hold.
    if (program > 0 && program < paced)
        fail("the Add took " + std::to_string(program) + " s, less than the " + std::to_string(paced)
             + " s the pacing allows: the pacing ran fast");
    if (bare > 0 && bare < paced)
        fail("cp and sync took " + std::to_string(bare) + " s, less than the " + std::to_string(paced)
             + " s the pacing allows: the pacing ran fast");
    char pacing[120];
    std::snprintf(pacing, sizeof pacing, "the pacing alone %.2f s; ", paced);
    report(name, {program, bare}, 1.05, pacing + note);
}

// The peak memory of decoding a progressive JPEG that claims 16384 x 16384
// (bench_jpeg_peak, a process of its own that holds little else): at most the
// bytes of the picture it holds at the end (none when it refuses the
// picture) and 64 MB.
void caseJpegPeak()
{
    const std::string peakProgram = g_binDir + "/bench_jpeg_peak";
    std::string output;
    const double seconds = runProcessOutput({peakProgram}, output, 120);
    long long peak = -1, held = -1;
    const size_t peakAt = output.find("\npeak ");
    const size_t heldAt = output.find("\nheld ");
    if (peakAt != std::string::npos)
        peak = std::atoll(output.c_str() + peakAt + 6);
    if (heldAt != std::string::npos)
        held = std::atoll(output.c_str() + heldAt + 6);
    if (seconds >= 0 && (peak <= 0 || held < 0))
        fail("bench_jpeg_peak did not report its peak and the bytes it held: " + output);
    constexpr double MiB = 1 << 20;
    const double limit = double(std::max(0LL, held)) / MiB + 64;
    const std::string line = output.substr(0, output.find('\n'));
    char note[300];
    std::snprintf(note, sizeof note, "%s; the picture held at the end %.0f MiB", line.c_str(), double(std::max(0LL, held)) / MiB);
    reportValue("decode a progressive JPEG claiming 16384x16384", double(peak) / MiB, "MiB peak", limit, note);
}

int main(int argc, char **argv)
{
    // The offscreen platform's notices ("does not support raise()") are not results.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // The cases asked for, checked before anything starts.

    if (argc == 5 && std::strcmp(argv[1], "--paced-add") == 0)
        return pacedAddProcess(argc, argv);
    static const std::set<std::string> known = {"list100k", "list1m", "themes", "startup", "startup-empty", "startup-x", "startup-x-empty",
                                                "add", "add-small", "add-card", "add-slow", "rename", "jpeg", "bmp", "jpeg-peak"};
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
    // Every case within a time limit (a hang ends the benchmark as FAILED),
    // with a message box that shows counted as its failure, and counted as
    // FAILED when it returns without a result line.
    auto run = [&](const char *key, const char *name, double limitSeconds, const std::function<void()> &measure) {
        if (!wanted(key))
            return;
        Case running(name, limitSeconds);
        UnexpectedDialogs noDialogs;
        measure();
    };
    // The camera card: a folder on another file system, BENCH_CARD or the
    // memory file system /dev/shm.
    const char *cardFolder = std::getenv("BENCH_CARD");
    const char *card = cardFolder && *cardFolder ? cardFolder : "/dev/shm";

    std::printf("%-48s %-22s %-23s %s\n", "case", "program (median)", "baseline (median)", "ratio");
    run("list100k", "list a source folder of 100000 files", 600, [] { caseListSourceFolder(100000, 7); });
    run("list1m", "list a source folder of 1000000 files", 1800, [] { caseListSourceFolder(1000000, 5); });
    run("themes", "list a base folder of 10000 themes", 300, [] { caseListThemes(10000, 9); });
    run("startup", "start-up in a base folder of 10000 themes", 300,
        [] { caseStartUp("start-up in a base folder of 10000 themes", 10000, 11, false); });
    run("startup-empty", "start-up in an empty base folder", 300,
        [] { caseStartUp("start-up in an empty base folder", 0, 11, false); });
    run("startup-x", "start-up on X, 10000 themes", 300,
        [] { caseStartUp("start-up on X, 10000 themes", 10000, 11, true); });
    run("startup-x-empty", "start-up on X, empty base folder", 300,
        [] { caseStartUp("start-up on X, empty base folder", 0, 11, true); });
    run("add", "Add 200 files of 5 MB", 1200, [] { caseAdd("Add 200 files of 5 MB", nullptr, 200, 5 << 20, 11); });
    run("add-small", "Add 1000 files of 20 KB", 1200,
        [] { caseAdd("Add 1000 files of 20 KB", nullptr, 1000, 20 << 10, 11); });
    run("add-card", "Add 200 files of 5 MB from another file system", 1200,
        [card] { caseAdd("Add 200 files of 5 MB from another file system", card, 200, 5 << 20, 11); });
    run("add-slow", "Add 1000 MiB from a 40 MiB/s source", 900, [card] {
        caseSlowAdd("Add 1000 MiB from a 40 MiB/s source", card, 200, 5 << 20, std::int64_t(40) << 20, 3);
    });
    run("rename", "rename a theme of 5000 pictures", 600, [] { caseRenameTheme(5000, 7); });
    run("jpeg", "preview a 6000x4000 JPEG", 600, [] { casePreview("preview a 6000x4000 JPEG", "photo.jpg", 7, 1.15); });
    run("bmp", "preview a 6000x4000 24-bit BMP", 600,
        [] { casePreview("preview a 6000x4000 24-bit BMP", "photo.bmp", 7, 3.0); });
    run("jpeg-peak", "decode a progressive JPEG claiming 16384x16384", 180, [] { caseJpegPeak(); });
    if (anyCaseFailed())
        std::printf("some cases FAILED (see above)\n");
    else
        std::printf("%s\n", allGoalsMet() ? "all goals met" : "some goals MISSED (see above)");
    return anyCaseFailed() ? 1 : 0;
}
