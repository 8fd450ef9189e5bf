// Add runs as a job that the main window watches. While it runs the window
// shows its progress and a stop button, the commands that would start another
// Add or change a folder are off (by every way: mouse, keys, assistive tools),
// and the rest of the window stays usable. Stop ends the file being copied at
// once; quitting the program stops the Add, keeps the copies made and ends
// cleanly; the progress never widens the window.
#include "app/common/application.h"
#include "core/addjob.h"
#include "app/widgets/addprogressview.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/themefilelistbox.h"
#include "app/startup.h"
#include "platform/filecopy.h"
#include "resources/texts.h"
#include "addwait.h"
#include "testsupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using Names = QList<QByteArray>;

namespace {

// Every entry of a folder, hidden ones too, sorted by bytes.
Names folderEntries(const QByteArray &folder)
{
    Names names;
    const QStringList entries = QDir(QFile::decodeName(folder))
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
    for (const QString &entry : entries)
        names << QFile::encodeName(entry);
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray sourceContent(int i, int size)
{
    return QByteArray(size, char('a' + i));
}

// The commands that are off while an Add runs, by name for the messages.
struct Command
{
    const char *name;
    std::function<bool()> enabled;
};

QList<Command> stockCommands()
{
    return {
        {"Add (SpeedButton2)", [] { return mainWindow->addButton()->isEnabled(); }},
        {"new folder (N2)", [] { return mainWindow->newThemeAction()->isEnabled(); }},
        {"rename (Rename1)", [] { return mainWindow->renameAction()->isEnabled(); }},
        {"rename, pop-up menu (Rename2)", [] { return mainWindow->popupRenameAction()->isEnabled(); }},
        {"base folder move (B1)", [] { return mainWindow->moveBaseAction()->isEnabled(); }},
        {"source folder (N4)", [] { return mainWindow->sourceFolderAction()->isEnabled(); }},
        {"source folder button (SpeedButton1)", [] { return mainWindow->sourceFolderButton()->isEnabled(); }},
        {"base folder line (Edit1)", [] { return mainWindow->baseFolderEdit()->isEnabled(); }},
        {"source folder line (Edit2)", [] { return mainWindow->sourceFolderEdit()->isEnabled(); }},
        {"drop on the theme file list", [] { return mainWindow->themeFileList()->viewport()->acceptDrops(); }},
    };
}

// What stays usable while an Add runs.
QList<Command> otherCommands()
{
    return {
        {"about (A1)", [] { return mainWindow->aboutAction()->isEnabled(); }},
        {"help (Contents1)", [] { return mainWindow->contentsAction()->isEnabled(); }},
        {"exit (Exit1)", [] { return mainWindow->exitAction()->isEnabled(); }},
        {"theme list", [] { return mainWindow->themeList()->isEnabled(); }},
        {"theme file list (preview, scrolling)", [] { return mainWindow->themeFileList()->isEnabled(); }},
        {"source file list (preview, scrolling)", [] { return mainWindow->sourceFileList()->isEnabled(); }},
    };
}

// The names of the commands whose state is not `enabled`.
QStringList commandsNot(const QList<Command> &commands, bool enabled)
{
    QStringList wrong;
    for (const Command &command : commands)
        if (command.enabled() != enabled)
            wrong << QString::fromUtf8(command.name);
    return wrong;
}

QMimeData *ownDragData()
{
    auto *data = new QMimeData;
    data->setData(QLatin1String(SourceListBox::DragMimeType), QByteArray::number(QCoreApplication::applicationPid()));
    return data;
}

void pressByAssistiveTool(QObject *control)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    QAccessibleActionInterface *actions = accessible->actionInterface();
    QVERIFY(actions);
    actions->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

class TestAddJob : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void progressShownWhileRunning();
    void commandsOffWhileRunning_data();
    void commandsOffWhileRunning();
    void nothingStartsASecondAdd();
    void themeStaysWhileRunning();
    void stopWithinAFile_data();
    void stopWithinAFile();
    void closeDuringAdd_data();
    void closeDuringAdd();
    void terminatedDuringAdd_data();
    void terminatedDuringAdd();
    void windowWidthStays_data();
    void windowWidthStays();

private:
    // `files` source files of `size` bytes, all selected, the theme Trip chosen.
    void prepare(int files, int size);
    // The theme Trip chosen, the source folder open and all its files selected.
    void openAndSelectAll(int expected);
    void setCopyOptions(std::int64_t sourceRate, std::function<void(std::int64_t)> afterChunk = {});
    // Clicks Add and runs `during` every few milliseconds while the Add runs,
    // until it returns true (not at all when the Add is over first); returns
    // once the window has shown the Add's end.
    QByteArray theme() const { return tree->at("base/Trip"); }

    std::unique_ptr<TempTree> tree;
    std::unique_ptr<CurrentDirectory> cwd;
};

void TestAddJob::init()
{
    tree = std::make_unique<TempTree>();
    tree->dir("base/Trip");
    tree->dir("base/Other");
    tree->dir("src");
    cwd = std::make_unique<CurrentDirectory>(tree->at("base"));
    createWindows();
}

void TestAddJob::cleanup()
{
    destroyWindows();
    cwd.reset();
    tree.reset();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestAddJob::prepare(int files, int size)
{
    for (int i = 1; i <= files; ++i)
        tree->file("src/IMG_" + QByteArray::number(i) + ".jpg", sourceContent(i, size));
    openAndSelectAll(files);
}

void TestAddJob::openAndSelectAll(int expected)
{
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName("Trip"));
    mainWindow->onThemeChosen();
    mainWindow->sourceFolderEdit()->setText(QFile::decodeName(tree->at("src")));
    QTest::keyClick(mainWindow->sourceFolderEdit(), Qt::Key_Return);
    QTest::keyClick(mainWindow->sourceFileList(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(mainWindow->sourceFileList()->selectedCount(), expected);
}

void TestAddJob::setCopyOptions(std::int64_t sourceRate, std::function<void(std::int64_t)> afterChunk)
{
    FileCopy::CopyOptions options;
    options.sourceRate = sourceRate;
    options.afterChunk = std::move(afterChunk);
    mainWindow->setCopyOptions(options);
}

// The click returns at once; the progress and the stop button show while the
// copies go on, and are gone with the Add.
void TestAddJob::progressShownWhileRunning()
{
    prepare(3, 256 * 1024);
    setCopyOptions(2 * 1024 * 1024);
    mainWindow->show();
    MessageRecorder messages;
    QLabel *label = mainWindow->addProgressView()->label();
    QToolButton *stop = mainWindow->addProgressView()->stopButton();
    QCOMPARE(label->objectName(), QStringLiteral("AddProgress"));
    QCOMPARE(stop->objectName(), QStringLiteral("AddStop"));
    QVERIFY(!label->isVisible() && !stop->isVisible());

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(mainWindow->addButton(), Qt::LeftButton);
    // Back from the click long before the 0.4 s the copies take.
    QVERIFY2(clock.elapsed() < 200, QByteArray::number(clock.elapsed()).constData());
    QVERIFY(mainWindow->isAddRunning());
    QVERIFY(label->isVisible());
    QVERIFY(stop->isVisible() && stop->isEnabled());
    QVERIFY(QGuiApplication::overrideCursor());
    QTRY_VERIFY(label->text().contains(QStringLiteral("/ 3 ファイル")));
    QVERIFY(waitForAdd());

    QVERIFY(!label->isVisible() && !stop->isVisible());
    QCOMPARE(folderEntries(theme()), (Names{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"}));
    QCOMPARE(mainWindow->themeFileList()->count(), 3);
    QVERIFY(messages.requests.isEmpty());
}

void TestAddJob::commandsOffWhileRunning_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("copies made") << "copied" << QStringList{};
    QTest::newRow("a copy failed") << "failure" << QStringList{QString::fromUtf8(Texts::MisCopyNotice)};
    QTest::newRow("stopped") << "stopped" << QStringList{QString::fromUtf8(Texts::AddStopped).arg(1)};
    // The report's name is taken by a folder: the Add ends with the error box.
    QTest::newRow("the report cannot be created")
        << "report" << QStringList{MessageBoxes::withFullStop(QString::fromUtf8("ファイル %1 を作成できません"))};
    // An error that ends the worker itself reaches the error box the same way.
    QTest::newRow("the worker fails") << "worker" << QStringList{MessageBoxes::withFullStop("the copy layer failed")};
}

// Off while the Add runs, on again after it, however it ends; the commands
// that do not touch the stock stay on throughout.
void TestAddJob::commandsOffWhileRunning()
{
    QFETCH(QString, ending);
    QFETCH(QStringList, messages);
    prepare(3, 256 * 1024);
    if (ending == "failure" || ending == "report")
        tree->file("base/Trip/Trip002.jpg", "taken by another program");
    if (ending == "report")
        tree->dir("base/Trip/MisCopy.txt");
    setCopyOptions(2 * 1024 * 1024);
    if (ending == "worker") {
        FileCopy::CopyOptions options;
        options.sourceRate = 2 * 1024 * 1024;
        int copies = 0;
        options.beforeCopy = [copies](const QByteArray &, const QByteArray &) mutable {
            if (++copies == 2)
                throw std::runtime_error("the copy layer failed");
        };
        mainWindow->setCopyOptions(options);
    }
    mainWindow->show();
    QVERIFY(commandsNot(stockCommands(), true).isEmpty());
    MessageRecorder recorder;

    QStringList onWhileRunning;
    QStringList offWhileRunning;
    bool stopped = false;
    int checks = 0;
    clickAddWhile([&] {
        ++checks;
        onWhileRunning << commandsNot(stockCommands(), false);
        offWhileRunning << commandsNot(otherCommands(), true);
        if (ending == "stopped" && !stopped && mainWindow->addJob()->progress().filesDone >= 1) {
            QTest::mouseClick(mainWindow->addProgressView()->stopButton(), Qt::LeftButton);
            stopped = true;
        }
        return false;
    });
    QVERIFY(checks > 0);
    onWhileRunning.removeDuplicates();
    offWhileRunning.removeDuplicates();
    QVERIFY2(onWhileRunning.isEmpty(), qPrintable(onWhileRunning.join(", ")));
    QVERIFY2(offWhileRunning.isEmpty(), qPrintable(offWhileRunning.join(", ")));

    QStringList expected = messages;
    if (ending == "report")
        expected = {messages.first().arg(QFile::decodeName(theme() + "/MisCopy.txt"))};
    QCOMPARE(recorder.texts(), expected);
    const QStringList offAfter = commandsNot(stockCommands(), true);
    QVERIFY2(offAfter.isEmpty(), qPrintable(offAfter.join(", ")));
    QVERIFY(!mainWindow->isAddRunning());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// While an Add runs no way starts a second one or changes a folder: an
// assistive tool's "press" on the buttons and menu items, their triggers,
// Enter in the path lines, a drop on the theme file list.
void TestAddJob::nothingStartsASecondAdd()
{
    prepare(3, 256 * 1024);
    setCopyOptions(2 * 1024 * 1024);
    mainWindow->show();
    MessageRecorder messages;
    int chooserOpened = 0;
    mainWindow->chooseFolder = [&]() -> std::optional<QByteArray> {
        ++chooserOpened;
        return tree->at("src");
    };
    const QByteArray baseBefore = mainWindow->baseFolder();
    std::unique_ptr<QMimeData> drag(ownDragData());
    QStringList enabled;
    bool tried = false;

    clickAddWhile([&] {
        // Each of these would run a command (and a dialog) if it were on.
        enabled << commandsNot(stockCommands(), false);
        if (!enabled.isEmpty())
            return true;
        pressByAssistiveTool(mainWindow->addButton());
        pressByAssistiveTool(mainWindow->sourceFolderButton());
        for (QAction *action : {mainWindow->newThemeAction(), mainWindow->renameAction(),
                                mainWindow->popupRenameAction(), mainWindow->moveBaseAction(),
                                mainWindow->sourceFolderAction()})
            action->trigger();
        QTest::mouseClick(mainWindow->addButton(), Qt::LeftButton);
        mainWindow->baseFolderEdit()->setText(QFile::decodeName(tree->at("src")));
        QTest::keyClick(mainWindow->baseFolderEdit(), Qt::Key_Return);
        QTest::keyClick(mainWindow->sourceFolderEdit(), Qt::Key_Return);
        // A drop handed to the list directly (the platform hands none: the
        // list takes no drops now): the Add it asks for is not started.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(mainWindow->themeFileList()->viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(mainWindow->themeFileList()->viewport(), &drop);
        QCoreApplication::sendPostedEvents();
        tried = true;
        return true;
    });
    QVERIFY2(enabled.isEmpty(), qPrintable(enabled.join(", ")));
    QVERIFY(tried);

    // One Add: its three copies, no report of copies that failed as taken.
    QVERIFY(waitForAdd());
    QCOMPARE(folderEntries(theme()), (Names{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"}));
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(TempTree::read(theme() + "/Trip00" + QByteArray::number(i) + ".jpg"), sourceContent(i, 256 * 1024));
    QVERIFY(messages.requests.isEmpty());
    QCOMPARE(chooserOpened, 0);
    QCOMPARE(mainWindow->baseFolder(), baseBefore);
    QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));

    // Afterwards the same press starts an Add.
    pressByAssistiveTool(mainWindow->addButton());
    QVERIFY(mainWindow->isAddRunning());
    QVERIFY(waitForAdd());
    QCOMPARE(folderEntries(theme()).size(), 6);
}

// A theme chosen by mouse or keys while an Add runs does not become current:
// the theme list keeps showing the theme the Add files into.
void TestAddJob::themeStaysWhileRunning()
{
    prepare(3, 256 * 1024);
    setCopyOptions(2 * 1024 * 1024);
    mainWindow->show();
    MessageRecorder messages;
    SortedListBox *themes = mainWindow->themeList();
    const int trip = themes->indexOfName("Trip");
    const int other = themes->indexOfName("Other");
    bool tried = false;
    clickAddWhile([&] {
        const QRect row = themes->visualRect(themes->model()->index(other, 0));
        QTest::mouseClick(themes->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseClick(themes->viewport(), Qt::RightButton, {}, row.center());
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QTest::keyClick(themes, other < trip ? Qt::Key_Up : Qt::Key_Down);
        tried = true;
        return true;
    });
    QVERIFY(tried);
    QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
    QCOMPARE(themes->currentRow(), trip);
    QCOMPARE(mainWindow->themeFileList()->count(), 3);
    QVERIFY(messages.requests.isEmpty());
}

void TestAddJob::stopWithinAFile_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::addColumn<bool>("slowSource"); // else a fast source and a slow disk
    QTest::newRow("stop button, slow card") << false << true;
    QTest::newRow("Esc, slow card") << true << true;
    QTest::newRow("stop button, slow disk") << false << false;
}

// One large file: the stop ends its copy within a tenth of a second, long
// before its end, and nothing of it is left.
void TestAddJob::stopWithinAFile()
{
    QFETCH(bool, byEsc);
    QFETCH(bool, slowSource);
    const int size = 64 * 1024 * 1024;
    tree->file("src/VIDEO.MP4", QByteArray(size, 'v'));
    openAndSelectAll(1);
    if (slowSource) {
        setCopyOptions(16 * 1024 * 1024); // 4 s for the file
    } else {
        // Every piece written takes a while, as on a slow disk.
        setCopyOptions(0, [](std::int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
    }
    mainWindow->show();
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    MessageRecorder messages;

    QElapsedTimer sinceStop;
    qint64 stoppedAt = -1;   // the job's clock
    std::atomic<qint64> workerEnded{-1}; // the job's clock, written by its worker
    auto observer = std::make_shared<AddJob::Observer>();
    observer->workerEnded = [&](std::int64_t elapsedMs) { workerEnded = elapsedMs; };
    mainWindow->setAddObserver(observer);
    qint64 windowDone = -1;  // from the stop to the window's end of the Add
    qint64 bytesAtStop = 0;
    clickAddWhile([&] {
        AddJob *job = mainWindow->addJob();
        // Wait on the bytes, not on the files: well into the one file.
        if (job->progress().bytesDone < 12 * 1024 * 1024)
            return false;
        connect(job, &AddJob::finished, this, [&] { windowDone = sinceStop.elapsed(); });
        bytesAtStop = job->progress().bytesDone;
        sinceStop.start();
        stoppedAt = job->progress().elapsedMs;
        if (byEsc)
            QTest::keyClick(mainWindow->themeFileList(), Qt::Key_Escape);
        else
            QTest::mouseClick(mainWindow->addProgressView()->stopButton(), Qt::LeftButton);
        return true;
    });
    mainWindow->setAddObserver(nullptr);
    const qint64 latency = workerEnded - stoppedAt;
    qInfo("stopped after %lld of %d bytes; the copy ended %lld ms after the stop, the window showed it after %lld ms",
          bytesAtStop, size, latency, windowDone);
    QVERIFY(stoppedAt >= 0 && workerEnded >= 0);
    QVERIFY2(latency <= 100, QByteArray::number(latency).constData());
    QVERIFY2(windowDone >= 0 && windowDone < 1000, QByteArray::number(windowDone).constData());
    QVERIFY(bytesAtStop < size / 2);

    // Nothing of the file, hidden or not; the stop is told, no report.
    QCOMPARE(folderEntries(theme()), Names{});
    QCOMPARE(mainWindow->themeFileList()->count(), 0);
    QCOMPARE(messages.texts(), QStringList{QString::fromUtf8(Texts::AddStopped).arg(0)});
}

void TestAddJob::closeDuringAdd_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close box") << "close";
    QTest::newRow("exit menu item") << "exit";
}

// Closing the main window while an Add runs stops the Add as the stop button
// does, keeps the copies made and closes the window without a message.
void TestAddJob::closeDuringAdd()
{
    QFETCH(QString, how);
    const int size = 1024 * 1024;
    prepare(3, size);
    setCopyOptions(4 * 1024 * 1024);
    mainWindow->show();
    MessageRecorder messages;
    qint64 closing = -1;
    clickAddWhile([&] {
        // The second file well under way.
        if (mainWindow->addJob()->progress().bytesDone < size + size / 4)
            return false;
        QElapsedTimer clock;
        clock.start();
        if (how == "close")
            mainWindow->close();
        else
            mainWindow->exitAction()->trigger();
        closing = clock.elapsed();
        return true;
    });
    qInfo("the window closed %lld ms after it was asked to", closing);
    QVERIFY(closing >= 0 && closing < 1000);
    QVERIFY(!mainWindow->isVisible());
    QVERIFY(!mainWindow->isAddRunning());
    QVERIFY(messages.requests.isEmpty());
    QCOMPARE(folderEntries(theme()), Names{"Trip001.jpg"});
    QCOMPARE(TempTree::read(theme() + "/Trip001.jpg"), sourceContent(1, size));
}

void TestAddJob::terminatedDuringAdd_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The program itself (its start-up and event loop, in a child process) is
// sent a termination signal while an Add copies its second file: it stops the
// Add, keeps the first copy whole, leaves nothing of the second, and ends
// normally.
void TestAddJob::terminatedDuringAdd()
{
    QFETCH(int, signal);
    const int size = 2 * 1024 * 1024;
    for (int i = 1; i <= 3; ++i)
        tree->file("src/IMG_" + QByteArray::number(i) + ".jpg", sourceContent(i, size));
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--add-child"), QFile::decodeName(tree->at("src"))});
    child.setWorkingDirectory(QFile::decodeName(tree->at("base")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    QVERIFY(child.waitForStarted());
    QByteArray said;
    while (!said.contains("copying\n") && child.state() == QProcess::Running && child.waitForReadyRead(20000))
        said += child.readAllStandardOutput();
    QVERIFY2(said.contains("copying\n"), said.constData());

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(child.processId()), signal);
    QVERIFY(child.waitForFinished(10000));
    qInfo("the program ended %lld ms after the signal", clock.elapsed());
    said += child.readAllStandardOutput();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // The event loop ended and the windows were destroyed, no notice shown.
    QVERIFY2(said.endsWith("ended\n"), said.constData());
    QCOMPARE(folderEntries(theme()), Names{"Trip001.jpg"});
    QCOMPARE(TempTree::read(theme() + "/Trip001.jpg"), sourceContent(1, size));
}

void TestAddJob::windowWidthStays_data()
{
    QTest::addColumn<int>("nameLength");
    QTest::newRow("short names") << 8;
    QTest::newRow("long names") << 200;
}

// The progress text, however long, fits in the status line: the window keeps
// its width during the Add and after it.
void TestAddJob::windowWidthStays()
{
    QFETCH(int, nameLength);
    const QByteArray stem(nameLength, 'n');
    // The base folder (shown in the status line) and the theme deep down.
    const QByteArray deepBase = tree->dir("base/" + stem + "/" + stem);
    tree->dir("base/" + stem + "/" + stem + "/Trip");
    destroyWindows();
    cwd.reset();
    cwd = std::make_unique<CurrentDirectory>(deepBase);
    createWindows();
    for (int i = 1; i <= 120; ++i)
        tree->file("src/" + stem + QByteArray::number(i) + ".jpg", sourceContent(i % 20, 20 * 1024));
    openAndSelectAll(120);
    setCopyOptions(2 * 1024 * 1024);
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    const int width = mainWindow->width();
    MessageRecorder messages;

    QList<int> widths;
    int statusBarNeeds = 0;
    QString progress;
    clickAddWhile([&] {
        widths << mainWindow->width();
        statusBarNeeds = std::max(statusBarNeeds, mainWindow->statusBar()->minimumSizeHint().width());
        progress = mainWindow->addProgressView()->label()->text();
        return false;
    });
    QVERIFY(!progress.isEmpty());
    widths << mainWindow->width();
    widths.removeAll(width);
    QCOMPARE(widths, QList<int>()); // every width seen was the one before the Add
    // The status line, the progress and the stop button need little of the
    // window's width: a window much narrower than the designed 587 pixels
    // would still hold them.
    QVERIFY2(statusBarNeeds < 587 / 2, qPrintable(QString::number(statusBarNeeds)));
    // The label holds the whole text (what assistive tools read); it is only
    // drawn cut.
    QVERIFY2(progress.contains(QStringLiteral("/ 120 ファイル")), qPrintable(progress));
    QVERIFY2(progress.endsWith(QStringLiteral("(Esc で中止)")), qPrintable(progress));
    QCOMPARE(mainWindow->themeFileList()->count(), 120);
}

// The child of terminatedDuringAdd: the program as started, with the theme
// Trip, the source folder and its files selected, and an Add of them from a
// slow card; says "copying" once the second file is under way.
static int runAddChild(int argc, char **argv)
{
    const QByteArray source = argv[2];
    std::atomic<int> started{0};
    std::atomic<bool> told{false};
    int exitCode = Startup::run(argc, argv, [&](PelmoraApplication &) {
        MainWindow *window = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *main = qobject_cast<MainWindow *>(widget))
                window = main;
        if (!window)
            return;
        window->themeList()->setCurrentRow(window->themeList()->indexOfName("Trip"));
        window->onThemeChosen();
        window->chooseFolder = [source] { return std::optional<QByteArray>(source); };
        window->onChooseSourceFolder();
        for (int row = 0; row < window->sourceFileList()->count(); ++row)
            window->sourceFileList()->setRowSelected(row, true);
        FileCopy::CopyOptions options;
        options.sourceRate = 4 * 1024 * 1024;
        options.beforeCopy = [&](const QByteArray &, const QByteArray &) { ++started; };
        options.afterChunk = [&](std::int64_t written) {
            if (started.load() == 2 && written >= 256 * 1024 && !told.exchange(true))
                [[maybe_unused]] const ssize_t n = ::write(1, "copying\n", 8);
        };
        window->setCopyOptions(options);
        window->addButton()->click();
    });
    [[maybe_unused]] const ssize_t n = ::write(1, "ended\n", 6);
    return exitCode;
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--add-child") == 0)
        return runAddChild(argc, argv);
    PelmoraApplication app(argc, argv);
    TestAddJob test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addjob.moc"
