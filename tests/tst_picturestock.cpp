// The picture stock on its own, with no window: listing, Add's numbering and
// report, creating and renaming themes. The window tests run the same tables
// through the main window.
#include "core/picturestock.h"
#include "filingfixture.h"
#include "filingtables.h"
#include "platform/collation.h"
#include "platform/filecopy.h"
#include "platform/fileoutcome.h"
#include "platform/filesync.h"
#include "platform/findfile.h"
#include "platform/paths.h"
#include "tempfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using FilingTables::Names;
Q_DECLARE_METATYPE(StockOutcome::Result)
Q_DECLARE_METATYPE(FileCopy::CopyOptions::Path)

namespace {

Names sortedByBytes(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The names in a folder by their bytes, sorted by bytes.
Names folderNames(const QByteArray &folder)
{
    Names names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    return sortedByBytes(names);
}

Names toNames(const std::vector<QByteArray> &names)
{
    return Names(names.begin(), names.end());
}

// As the lists show them: in the one collation of every list.
std::vector<QByteArray> inListOrder(std::vector<QByteArray> names)
{
    NameCollation::instance().sort(names);
    return names;
}

} // namespace

class TestPictureStock : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listings();
    void numbering_data();
    void numbering();
    void stopAfterAFile();
    void namesEachBatchAfterItsFlush_data();
    void namesEachBatchAfterItsFlush();
    void stopWithinALargeFile_data();
    void stopWithinALargeFile();
    void stopWhileABatchFinishes();
    void failedFlushFailsItsBatch_data();
    void failedFlushFailsItsBatch();
    void nameTakenWhileTheLastBatchFinishes_data();
    void nameTakenWhileTheLastBatchFinishes();
    void flushesBeforeTheEnd_data();
    void flushesBeforeTheEnd();
    void removesLeftTemporaries();
    void copyOptionsAreTheStocks();
    void themeNames_data();
    void themeNames();
    void renameRenumbers();
    void renumberTellsWhatStayed();
    void renameRenumbersEveryKind();
    void failedMoveRenumbersNothing();

private:
    std::unique_ptr<TempTree> tree;
    PictureStock stock;
};

void TestPictureStock::init()
{
    tree = std::make_unique<TempTree>();
    tree->dir("base");
    tree->dir("src");
    stock.setBaseFolder(tree->at("base"));
    stock.setSourceFolder(tree->at("src"));
    stock.setCopyOptions({});
}

void TestPictureStock::cleanup()
{
    // Names that are no UTF-8 are removed by their bytes.
    Filing::removeTree(tree->at("base"));
    Filing::removeTree(tree->at("src"));
    tree.reset();
}

void TestPictureStock::listings()
{
    tree->file("base/Trip/Trip001.jpg");
    tree->file("base/Trip/trip002.JPG");
    tree->file("base/Trip/Other.jpg");
    tree->file("base/Trip/.Trip003.jpg");
    tree->dir("base/Trip/TripSub");
    tree->dir("base/Holiday");
    tree->dir("base/.hidden");
    tree->file("base/notes.txt");
    QVERIFY(::symlink(tree->at("base/Holiday").constData(), tree->at("base/Linked").constData()) == 0);
    tree->file("src/a.jpg");
    tree->dir("src/folder");

    QCOMPARE(toNames(inListOrder(stock.themeNames())), (Names{"Holiday", "Trip"}));
    QCOMPARE(toNames(inListOrder(stock.themeFiles("Trip"))), (Names{"Trip001.jpg", "trip002.JPG"}));
    QCOMPARE(toNames(stock.sourceFiles()), Names{"a.jpg"});
    // The attribute filter is a parameter: exactly the folder bit, or plain files.
    QCOMPARE(toNames(PictureStock::listNames(tree->at("base/Trip") + "/*.*", FileAttr::Directory)), Names{"TripSub"});
    QVERIFY(PictureStock::listNames(tree->at("gone") + "/*.*", 0).empty());
}

void TestPictureStock::numbering_data()
{
    FilingTables::addNumberingRows();
}

void TestPictureStock::numbering()
{
    QFETCH(QByteArray, theme);
    QFETCH(Names, themeFiles);
    QFETCH(Names, takenLater);
    QFETCH(Names, sources);
    QFETCH(Names, selected);
    QFETCH(Names, removedLater);
    QFETCH(Names, copies);
    QFETCH(Names, failures);

    tree->dir("base/" + theme);
    for (const QByteArray &name : themeFiles)
        tree->file("base/" + theme + "/" + name, "old " + name);
    for (const QByteArray &name : sources)
        tree->file("src/" + name, "picture " + name);

    // What the lists would show: the theme's files and the selection, both in
    // list order.
    const std::vector<QByteArray> listed = inListOrder(stock.themeFiles(theme));
    std::vector<QByteArray> chosen;
    for (const QByteArray &name : inListOrder(stock.sourceFiles()))
        if (selected.contains(name))
            chosen.push_back(name);
    for (const QByteArray &name : takenLater)
        tree->file("base/" + theme + "/" + name, "taken " + name);
    for (const QByteArray &name : removedLater)
        QVERIFY(::unlink(tree->at("src/" + name).constData()) == 0);
    const Names before = folderNames(stock.themeFolder(theme));

    const std::int64_t last = PictureStock::lastSerial(theme, int(listed.size()), listed.empty() ? QByteArray() : listed.back());
    const PictureStock::AddResult result = stock.add(theme, last, chosen);

    QCOMPARE(qsizetype(result.files.size()), copies.size());
    Names made;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const PictureStock::AddedFile &file = result.files[size_t(i)];
        QCOMPARE(file.source, chosen[size_t(i)]);
        QCOMPARE(file.outcome.ok(), !copies[i].isEmpty());
        if (copies[i].isEmpty())
            continue;
        QCOMPARE(file.copiedAs, copies[i]);
        QCOMPARE(TempTree::read(stock.themeFolder(theme) + "/" + copies[i]), "picture " + chosen[size_t(i)]);
        made << copies[i];
    }
    QCOMPARE(toNames(result.failures()), failures);
    QCOMPARE(result.copiedCount(), int(made.size()));
    QVERIFY(result.report.ok());
    QVERIFY(!result.cancelled);

    Names expectedFolder = before + made;
    if (!failures.isEmpty() && !expectedFolder.contains("MisCopy.txt"))
        expectedFolder << "MisCopy.txt";
    QCOMPARE(folderNames(stock.themeFolder(theme)), sortedByBytes(expectedFolder));
    if (!failures.isEmpty()) {
        QByteArray report;
        for (const QByteArray &name : failures)
            report += name + "\r\n";
        QCOMPARE(TempTree::read(result.report.path), report);
    }
}

void TestPictureStock::stopAfterAFile()
{
    tree->dir("base/Trip");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        tree->file(QByteArray("src/") + name, name);
    PictureStock::AddProgress progress;
    int started = 0;
    // The stop comes as the second file's copy begins.
    FileCopy::CopyOptions options;
    options.beforeCopy = [&](const QByteArray &, const QByteArray &) {
        if (++started == 2)
            progress.stop = true;
    };
    stock.setCopyOptions(options);
    const PictureStock::AddResult result = stock.add("Trip", 0, {"a.jpg", "b.jpg", "c.jpg"}, &progress);
    // The file being copied stops and leaves nothing; the rest are not tried;
    // none of them is a failure, so there is no report.
    QVERIFY(result.cancelled);
    QCOMPARE(started, 2);
    QCOMPARE(progress.filesDone.load(), 1);
    QCOMPARE(progress.bytesDone.load(), qint64(5));
    QCOMPARE(progress.bytesTotal.load(), qint64(15));
    QCOMPARE(result.files.size(), size_t(2));
    QCOMPARE(result.files[1].outcome.kind, FileOutcome::Kind::Stopped);
    QCOMPARE(result.copiedCount(), 1);
    QVERIFY(result.failures().empty());
    QVERIFY(result.report.ok());
    QCOMPARE(folderNames(stock.themeFolder("Trip")), (Names{"Trip001.jpg"}));
}

// An Add names its copies a batch at a time: each batch's data flushed (with
// it the names the batch before gave), then its copies named in their order;
// the theme folder flushed after the last. At each flush the theme shows the
// copies of the batches before it and no other. A stop names the copies
// written before it and drops the one being copied.
void TestPictureStock::namesEachBatchAfterItsFlush_data()
{
    QTest::addColumn<int>("batchFiles");
    QTest::addColumn<int>("stopInFile"); // 0: no stop
    QTest::addColumn<QList<int>>("batches");
    QTest::newRow("one batch") << 64 << 0 << QList<int>{5};
    QTest::newRow("batches of two") << 2 << 0 << QList<int>{2, 2, 1};
    QTest::newRow("batches of one") << 1 << 0 << QList<int>{1, 1, 1, 1, 1};
    QTest::newRow("stop in the fourth file, batches of two") << 2 << 4 << QList<int>{2, 1};
    QTest::newRow("stop in the third file, one batch") << 64 << 3 << QList<int>{2};
    QTest::newRow("stop in the first file") << 64 << 1 << QList<int>{};
}

void TestPictureStock::namesEachBatchAfterItsFlush()
{
    QFETCH(int, batchFiles);
    QFETCH(int, stopInFile);
    QFETCH(QList<int>, batches);
    tree->file("base/Trip/Trip001.jpg", "older");
    std::vector<QByteArray> sources;
    for (int i = 1; i <= 5; ++i) {
        sources.push_back("IMG_" + QByteArray::number(i) + ".JPG");
        tree->file("src/" + sources.back(), Filing::content(sources.back(), 300000));
    }
    using Step = FileCopy::CopyOptions::Step;
    PictureStock::AddProgress progress;
    FileCopy::CopyOptions options;
    options.batchFiles = batchFiles;
    options.kernelCopy = false; // pieces of 128 KiB: a stop within a file
    int started = 0;
    options.beforeCopy = [&](const QByteArray &, const QByteArray &) { ++started; };
    options.afterChunk = [&](std::int64_t) {
        if (started == stopInFile)
            progress.stop = true;
    };
    QList<QByteArray> steps, expected;
    QList<Names> seenAtFlush;
    options.onStep = [&](Step step, const QByteArray &path) {
        if (step == Step::Flushing)
            seenAtFlush << folderNames(stock.themeFolder("Trip"));
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        steps << (step == Step::Flushing ? "flushing"
                  : step == Step::Flushed ? "flushed"
                  : step == Step::Named   ? "named " + name
                                          : "folder " + name);
    };
    // Each copy is told as named once its name stands, with its source.
    QList<QByteArray> told, expectedTold;
    progress.named = [&](const PictureStock::AddedFile &file) {
        QVERIFY(steps.contains("named " + file.copiedAs));
        QVERIFY(QFile::exists(QFile::decodeName(stock.themeFolder("Trip") + "/" + file.copiedAs)));
        told << file.source + " as " + file.copiedAs;
    };
    stock.setCopyOptions(options);
    const PictureStock::AddResult result = stock.add("Trip", 1, sources, &progress);

    Names named{"Trip001.jpg"};
    QList<Names> expectedAtFlush;
    int serial = 2;
    for (const int size : batches) {
        expectedAtFlush << named;
        expected << "flushing" << "flushed";
        for (int i = 0; i < size; ++i, ++serial) {
            const QByteArray name = "Trip" + QByteArray::number(serial).rightJustified(3, '0') + ".JPG";
            expected << "named " + name;
            expectedTold << sources[size_t(serial - 2)] + " as " + name;
            named << name;
        }
    }
    if (!batches.isEmpty())
        expected << "folder Trip";
    QCOMPARE(steps, expected);
    QCOMPARE(told, expectedTold);
    QCOMPARE(seenAtFlush, expectedAtFlush);
    QCOMPARE(folderNames(stock.themeFolder("Trip")), sortedByBytes(named));
    QCOMPARE(result.copiedCount(), serial - 2);
    QCOMPARE(result.cancelled, stopInFile > 0);
    QVERIFY(result.failures().empty());
    for (int i = 0; i < serial - 2; ++i)
        QCOMPARE(TempTree::read(stock.themeFolder("Trip") + "/" + named[i + 1]),
                 Filing::content(sources[size_t(i)], 300000));
    if (stopInFile > 0)
        QCOMPARE(result.files.back().outcome.kind, FileOutcome::Kind::Stopped);
}

// The stop reaches the copy of a large file from a slow source: the Add
// returns within a fraction of a second of it, the copies made before stay,
// and the theme holds nothing of the file that was being copied.
void TestPictureStock::stopWithinALargeFile_data()
{
    QTest::addColumn<FileCopy::CopyOptions::Path>("where");
    QTest::newRow("best") << FileCopy::CopyOptions::Path::Best;
    QTest::newRow("hidden temporary") << FileCopy::CopyOptions::Path::HiddenTemporary;
    QTest::newRow("in place") << FileCopy::CopyOptions::Path::InPlace;
}

void TestPictureStock::stopWithinALargeFile()
{
    QFETCH(FileCopy::CopyOptions::Path, where);
    tree->dir("base/Trip");
    tree->file("src/a.jpg", Filing::content("a", 1000));
    tree->file("src/b.mp4", Filing::content("b", 32 << 20));
    tree->file("src/c.jpg", Filing::content("c", 1000));
    FileCopy::CopyOptions options;
    options.path = where;
    options.sourceRate = 16 << 20; // two seconds for the large file
    stock.setCopyOptions(options);
    PictureStock::AddProgress progress;
    QElapsedTimer sinceStop;
    std::thread stopper([&] {
        while (progress.bytesDone.load() < (4 << 20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sinceStop.start();
        progress.stop = true;
    });
    const PictureStock::AddResult result = stock.add("Trip", 0, {"a.jpg", "b.mp4", "c.jpg"}, &progress);
    const qint64 waited = sinceStop.elapsed();
    stopper.join();
    QVERIFY2(waited < 100 + 100, QByteArray::number(waited).constData());
    QVERIFY(result.cancelled);
    QCOMPARE(result.copiedCount(), 1);
    QCOMPARE(result.files.size(), size_t(2));
    QCOMPARE(result.files[1].outcome.kind, FileOutcome::Kind::Stopped);
    QVERIFY(result.failures().empty());
    QCOMPARE(progress.filesDone.load(), 1);
    QCOMPARE(folderNames(stock.themeFolder("Trip")), Names{"Trip001.jpg"});
    QCOMPARE(TempTree::read(stock.themeFolder("Trip") + "/Trip001.jpg"), Filing::content("a", 1000));
}

// A stop that comes while a full batch is still being flushed in the
// background: the Add waits for that batch, which gets its names, names the
// copy written after it, and drops the one being copied. Each copy is told
// as named on the Add's own thread, in order, though its batch was named on
// another.
void TestPictureStock::stopWhileABatchFinishes()
{
    std::vector<QByteArray> sources;
    for (int i = 1; i <= 5; ++i) {
        sources.push_back("IMG_" + QByteArray::number(i) + ".JPG");
        tree->file("src/" + sources.back(), Filing::content(sources.back(), 300000));
    }
    tree->dir("base/Trip");
    const QByteArray folder = stock.themeFolder("Trip");
    PictureStock::AddProgress progress;
    FileCopy::CopyOptions options;
    options.batchFiles = 2;
    options.kernelCopy = false; // pieces of 128 KiB: a stop within a file
    std::atomic<int> started{0};
    options.beforeCopy = [&](const QByteArray &, const QByteArray &) { ++started; };
    // The first batch's flush waits for the stop, which comes in the fourth
    // file while that batch is still unnamed.
    std::promise<void> stopped;
    std::future<void> stopCame = stopped.get_future();
    Names namedAtStop{"-"};
    options.afterChunk = [&](std::int64_t) {
        if (started == 4 && !progress.stop) {
            namedAtStop = folderNames(folder);
            progress.stop = true;
            stopped.set_value();
        }
    };
    std::atomic<int> flushes{0};
    std::atomic<bool> namedElsewhere{false};
    const std::thread::id addThread = std::this_thread::get_id();
    options.onStep = [&](FileCopy::CopyOptions::Step step, const QByteArray &) {
        if (step == FileCopy::CopyOptions::Step::Flushing && ++flushes == 1)
            stopCame.wait_for(std::chrono::seconds(10));
        if (step == FileCopy::CopyOptions::Step::Named && std::this_thread::get_id() != addThread)
            namedElsewhere = true;
    };
    QList<QByteArray> told;
    bool toldElsewhere = false;
    progress.named = [&](const PictureStock::AddedFile &file) {
        toldElsewhere = toldElsewhere || std::this_thread::get_id() != addThread;
        QVERIFY(QFile::exists(QFile::decodeName(folder + "/" + file.copiedAs)));
        told << file.source + " as " + file.copiedAs;
    };
    stock.setCopyOptions(options);
    const PictureStock::AddResult result = stock.add("Trip", 0, sources, &progress);

    QCOMPARE(namedAtStop, Names{});
    QVERIFY(namedElsewhere);
    QVERIFY(!toldElsewhere);
    QCOMPARE(told, (QList<QByteArray>{"IMG_1.JPG as Trip001.JPG", "IMG_2.JPG as Trip002.JPG",
                                      "IMG_3.JPG as Trip003.JPG"}));
    QVERIFY(result.cancelled);
    QCOMPARE(result.files.size(), size_t(4));
    QCOMPARE(result.files[3].outcome.kind, FileOutcome::Kind::Stopped);
    QCOMPARE(result.copiedCount(), 3);
    QVERIFY(result.failures().empty());
    QCOMPARE(folderNames(folder), (Names{"Trip001.JPG", "Trip002.JPG", "Trip003.JPG"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(TempTree::read(folder + "/" + result.files[size_t(i)].copiedAs),
                 Filing::content(sources[size_t(i)], 300000));
}

// A batch whose flush fails: its copies are failures (named in the report,
// their serials kept, no file left), whether the flush was the background's
// or the last one's; the other batches' copies are named and told.
void TestPictureStock::failedFlushFailsItsBatch_data()
{
    QTest::addColumn<int>("failingFlush"); // batches of two: the third is the last
    QTest::addColumn<Names>("failed");
    QTest::addColumn<Names>("named");
    QTest::newRow("a batch finishing in the background")
        << 1 << Names{"IMG_1.JPG", "IMG_2.JPG"} << Names{"Trip003.JPG", "Trip004.JPG", "Trip005.JPG"};
    QTest::newRow("the second, in the background")
        << 2 << Names{"IMG_3.JPG", "IMG_4.JPG"} << Names{"Trip001.JPG", "Trip002.JPG", "Trip005.JPG"};
    QTest::newRow("the last batch") << 3 << Names{"IMG_5.JPG"}
                                    << Names{"Trip001.JPG", "Trip002.JPG", "Trip003.JPG", "Trip004.JPG"};
}

void TestPictureStock::failedFlushFailsItsBatch()
{
    QFETCH(int, failingFlush);
    QFETCH(Names, failed);
    QFETCH(Names, named);
    std::vector<QByteArray> sources;
    for (int i = 1; i <= 5; ++i) {
        sources.push_back("IMG_" + QByteArray::number(i) + ".JPG");
        tree->file("src/" + sources.back(), Filing::content(sources.back(), 10000));
    }
    tree->dir("base/Trip");
    FileCopy::CopyOptions options;
    options.batchFiles = 2;
    options.path = FileCopy::CopyOptions::Path::HiddenTemporary; // a dropped copy would leave its temporary
    std::atomic<int> flushes{0};
    options.flushError = [&] { return ++flushes == failingFlush ? EIO : 0; };
    stock.setCopyOptions(options);
    PictureStock::AddProgress progress;
    Names told;
    progress.named = [&](const PictureStock::AddedFile &file) { told << file.copiedAs; };
    const PictureStock::AddResult result = stock.add("Trip", 0, sources, &progress);

    QCOMPARE(flushes.load(), 3);
    QCOMPARE(toNames(result.failures()), failed);
    for (const PictureStock::AddedFile &file : result.files)
        if (failed.contains(file.source))
            QCOMPARE(file.outcome.systemError, EIO);
    QCOMPARE(told, named);
    QVERIFY(result.report.ok());
    QCOMPARE(TempTree::read(result.report.path), failed.join("\r\n") + "\r\n");
    Names expected = named;
    expected << "MisCopy.txt";
    QCOMPARE(folderNames(stock.themeFolder("Trip")), sortedByBytes(expected));
}

// Another program takes a copy's name while its batch waits for the disk,
// the last batch of the Add: the copy fails as taken, the report names it
// and is on the disk, whether that batch was handed over full (finishing in
// the background) or finished at the end.
void TestPictureStock::nameTakenWhileTheLastBatchFinishes_data()
{
    QTest::addColumn<int>("batchFiles");
    QTest::newRow("handed over full") << 2;
    QTest::newRow("finished at the end") << 64;
}

void TestPictureStock::nameTakenWhileTheLastBatchFinishes()
{
    QFETCH(int, batchFiles);
    tree->dir("base/Trip");
    tree->file("src/a.jpg", Filing::content("a", 3000));
    tree->file("src/b.jpg", Filing::content("b", 3000));
    const QByteArray folder = stock.themeFolder("Trip");
    FileCopy::CopyOptions options;
    options.batchFiles = batchFiles;
    options.onStep = [&](FileCopy::CopyOptions::Step step, const QByteArray &) {
        if (step == FileCopy::CopyOptions::Step::Flushing)
            tree->file("base/Trip/Trip002.jpg", "another program's");
    };
    stock.setCopyOptions(options);
    const FileSync::Counts before = FileSync::counts();
    const PictureStock::AddResult result = stock.add("Trip", 0, {"a.jpg", "b.jpg"});
    const FileSync::Counts after = FileSync::counts();

    QCOMPARE(result.files.at(1).outcome.kind, FileOutcome::Kind::Taken);
    QCOMPARE(toNames(result.failures()), Names{"b.jpg"});
    QVERIFY(result.report.ok());
    QCOMPARE(TempTree::read(folder + "/MisCopy.txt"), QByteArray("b.jpg\r\n"));
    QCOMPARE(TempTree::read(folder + "/Trip002.jpg"), QByteArray("another program's"));
    QCOMPARE(folderNames(folder), (Names{"MisCopy.txt", "Trip001.jpg", "Trip002.jpg"}));
    // The report written after the batch's flush is flushed after it.
    QCOMPARE(after.fileSystems - before.fileSystems, std::int64_t(2));
}

// Before add() returns (the moment the window reports the end), the copies
// and the report are flushed to the disk with the theme folder's names, and
// after the last copy was named. A created theme and a rename's moves are
// flushed the same way.
void TestPictureStock::flushesBeforeTheEnd_data()
{
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<int>("fileSystems"); // flushes of the file system
    QTest::addColumn<int>("folders");     // flushes of folders
    QTest::newRow("add") << QByteArray("add") << 1 << 1;
    QTest::newRow("add with a failure") << QByteArray("add with a failure") << 1 << 1;
    // The last copy's batch handed over full before the report is written:
    // its flush may come before the report's, which is flushed on its own.
    QTest::newRow("add with a failure, the last batch full")
        << QByteArray("add with a failure, the last batch full") << 2 << 2;
    QTest::newRow("add of nothing") << QByteArray("add of nothing") << 0 << 0;
    QTest::newRow("create a theme") << QByteArray("create") << 0 << 1;
    // The theme folder's move (base folder) and the pictures' (theme folder).
    QTest::newRow("rename a theme") << QByteArray("rename") << 0 << 2;
    QTest::newRow("failed rename") << QByteArray("failed rename") << 0 << 0;
}

void TestPictureStock::flushesBeforeTheEnd()
{
    QFETCH(QByteArray, operation);
    QFETCH(int, fileSystems);
    QFETCH(int, folders);
    tree->file("base/Trip/Trip001.jpg", "one");
    tree->file("src/a.jpg", "a");
    tree->file("src/b.jpg", "b");
    FileCopy::CopyOptions options;
    FileSync::Counts atLastCopy;
    options.afterChunk = [&](std::int64_t) { atLastCopy = FileSync::counts(); };
    if (operation.endsWith("the last batch full"))
        options.batchFiles = 1;
    stock.setCopyOptions(options);
    const FileSync::Counts before = FileSync::counts();
    if (operation == "add") {
        QCOMPARE(stock.add("Trip", 1, {"a.jpg", "b.jpg"}).copiedCount(), 2);
    } else if (operation.startsWith("add with a failure")) {
        tree->file("base/Trip/Trip002.jpg", "taken");
        const PictureStock::AddResult result = stock.add("Trip", 1, {"a.jpg", "b.jpg"});
        QCOMPARE(toNames(result.failures()), Names{"a.jpg"});
        QVERIFY(result.report.ok());
    } else if (operation == "add of nothing") {
        QCOMPARE(stock.add("Trip", 1, {}).files.size(), size_t(0));
    } else if (operation == "create") {
        QCOMPARE(stock.createTheme("Holiday").result, StockOutcome::Result::Done);
    } else if (operation == "rename") {
        QCOMPARE(stock.renameTheme("Trip", "Journey").result, StockOutcome::Result::Done);
    } else {
        QCOMPARE(stock.renameTheme("Gone", "Journey").result, StockOutcome::Result::Failed);
    }
    const FileSync::Counts after = FileSync::counts();
    QCOMPARE(after.fileSystems - before.fileSystems, std::int64_t(fileSystems));
    QCOMPARE(after.folders - before.folders, std::int64_t(folders));
    if (operation.startsWith("add") && fileSystems > 0) {
        // None of the flushes came before the last copy's data was written.
        QCOMPARE(atLastCopy.fileSystems, before.fileSystems);
        QCOMPARE(atLastCopy.folders, before.folders);
    }
}

// Temporaries that a killed Add left in the theme go at the next Add into
// it; a user's files, also hidden ones, stay.
void TestPictureStock::removesLeftTemporaries()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const QByteArray left =
        ".pelmora-" + FileCopy::machineTag() + "-" + QByteArray::number(child) + "-00000000deadbeef.part";
    tree->file("base/Trip/" + left, "cut short");
    tree->file("base/Other/" + left, "another theme's");
    tree->file("base/Trip/.pelmora-notes.part", "a user's");
    tree->file("src/a.jpg", "a");
    QCOMPARE(stock.add("Trip", 0, {"a.jpg"}).copiedCount(), 1);
    QCOMPARE(folderNames(stock.themeFolder("Trip")), (Names{".pelmora-notes.part", "Trip001.jpg"}));
    QCOMPARE(folderNames(stock.themeFolder("Other")), Names{left});
}

// The options are the stock's own: set on one stock, they do not reach
// another (no process-wide switch a worker thread reads).
void TestPictureStock::copyOptionsAreTheStocks()
{
    tree->dir("base/Trip");
    tree->file("src/a.jpg", Filing::content("a", 5000));
    FileCopy::CopyOptions failing;
    failing.failAfterBytes = 10;
    PictureStock other;
    other.setBaseFolder(stock.baseFolder());
    other.setSourceFolder(stock.sourceFolder());
    other.setCopyOptions(failing);
    QCOMPARE(other.copyOptions().failAfterBytes, std::int64_t(10));
    QCOMPARE(stock.copyOptions().failAfterBytes, std::int64_t(-1));

    const PictureStock::AddResult failed = other.add("Trip", 0, {"a.jpg"});
    QCOMPARE(failed.files.at(0).outcome.kind, FileOutcome::Kind::Failed);
    QCOMPARE(failed.files.at(0).outcome.systemError, ENOSPC);
    QCOMPARE(toNames(failed.failures()), Names{"a.jpg"});
    QCOMPARE(stock.add("Trip", 1, {"a.jpg"}).copiedCount(), 1);
    QCOMPARE(folderNames(stock.themeFolder("Trip")), (Names{"MisCopy.txt", "Trip002.jpg"}));
}

void TestPictureStock::themeNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<StockOutcome::Result>("created");
    QTest::addColumn<StockOutcome::Result>("renamed");
    using C = StockOutcome::Result;
    QTest::newRow("plain") << QByteArray("Journey") << C::Done << C::Done;
    QTest::newRow("blanks and a dot kept") << QByteArray(" Trip.2 ") << C::Done << C::Done;
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe") << C::Done << C::Done;
    QTest::newRow("taken by a folder") << QByteArray("Holiday") << C::NameTaken << C::NameTaken;
    QTest::newRow("taken by a file: the file system refuses") << QByteArray("notes.txt") << C::Failed << C::Failed;
    QTest::newRow("slash") << QByteArray("a/b") << C::NameNotUsable << C::NameNotUsable;
    QTest::newRow("parent") << QByteArray("..") << C::NameNotUsable << C::NameNotUsable;
    QTest::newRow("dot") << QByteArray(".") << C::NameNotUsable << C::NameNotUsable;
    QTest::newRow("NUL byte") << QByteArray("a\0b", 3) << C::NameNotUsable << C::NameNotUsable;
}

void TestPictureStock::themeNames()
{
    QFETCH(QByteArray, name);
    QFETCH(StockOutcome::Result, created);
    QFETCH(StockOutcome::Result, renamed);
    tree->dir("base/Holiday");
    tree->file("base/notes.txt", "notes");
    tree->file("base/Trip/Trip001.jpg", "t1");

    const StockOutcome create = stock.createTheme(name);
    QCOMPARE(create.result, created);
    QCOMPARE(create.operation, StockOutcome::Operation::CreateTheme);
    QCOMPARE(create.path, stock.themeFolder(name));
    QCOMPARE(create.systemError != 0, created == StockOutcome::Result::Failed);
    if (created == StockOutcome::Result::Done) {
        struct stat st;
        QVERIFY(::stat(stock.themeFolder(name).constData(), &st) == 0 && S_ISDIR(st.st_mode));
        QVERIFY(::rmdir(stock.themeFolder(name).constData()) == 0);
    }

    const StockOutcome rename = stock.renameTheme("Trip", name);
    QCOMPARE(rename.result, renamed);
    QCOMPARE(rename.operation, StockOutcome::Operation::RenameTheme);
    QCOMPARE(rename.path, stock.themeFolder(name));
    QCOMPARE(rename.systemError != 0, renamed == StockOutcome::Result::Failed);
    const QByteArray holder = renamed == StockOutcome::Result::Done ? name : QByteArray("Trip");
    QCOMPARE(folderNames(stock.themeFolder(holder)), Names{holder + "001.jpg"});
    QCOMPARE(TempTree::read(tree->at("base/notes.txt")), QByteArray("notes"));
}

void TestPictureStock::renameRenumbers()
{
    tree->file("base/Trip/Trip001.JPG", "first");
    tree->file("base/Trip/Trip002.jpg", "second");
    tree->file("base/Trip/Trip_best.bmp", "best");
    tree->file("base/Trip/Trip.txt", "a note");
    tree->file("base/Trip/Other.jpg", "not this theme's");
    tree->file("base/Trip/Trip1000.jpg", "thousandth");
    tree->file("base/Trip/Trip999.jpg", "999th");

    const StockOutcome outcome = stock.renameTheme("Trip", "Journey");
    QCOMPARE(outcome.result, StockOutcome::Result::Done);
    QVERIFY(outcome.keptNames.empty());
    // The pictures in the lists' order of their old names, numbered without
    // gaps (Trip999 before Trip1000); the note and the other file untouched.
    const QByteArray folder = stock.themeFolder("Journey");
    QCOMPARE(folderNames(folder), (Names{"Journey001.bmp", "Journey002.JPG", "Journey003.jpg", "Journey004.jpg",
                                         "Journey005.jpg", "Other.jpg", "Trip.txt"}));
    QCOMPARE(TempTree::read(folder + "/Journey001.bmp"), QByteArray("best"));
    QCOMPARE(TempTree::read(folder + "/Journey004.jpg"), QByteArray("999th"));
    QCOMPARE(TempTree::read(folder + "/Journey005.jpg"), QByteArray("thousandth"));
}

void TestPictureStock::renumberTellsWhatStayed()
{
    // Journey002.jpg is there already: Trip002.jpg cannot take its name and
    // keeps its own, leaving a gap; the rename goes on and is done.
    tree->file("base/Trip/Trip001.jpg", "t1");
    tree->file("base/Trip/Trip002.jpg", "t2");
    tree->file("base/Trip/Trip003.jpg", "t3");
    tree->file("base/Trip/Journey002.jpg", "there before");

    const StockOutcome outcome = stock.renameTheme("Trip", "Journey");
    QCOMPARE(outcome.result, StockOutcome::Result::Done);
    QCOMPARE(outcome.keptNames, std::vector<QByteArray>{"Trip002.jpg"});
    const QByteArray folder = stock.themeFolder("Journey");
    QCOMPARE(folderNames(folder), (Names{"Journey001.jpg", "Journey002.jpg", "Journey003.jpg", "Trip002.jpg"}));
    QCOMPARE(TempTree::read(folder + "/Journey002.jpg"), QByteArray("there before"));
    QCOMPARE(TempTree::read(folder + "/Journey003.jpg"), QByteArray("t3"));
    // Renumbering again in place gives the same answer for what is left.
    QCOMPARE(stock.renumberTheme("Trip", "Journey"), std::vector<QByteArray>{"Trip002.jpg"});
}

// Every picture and video kind is renumbered with its theme, in the lists'
// order of the old names, each keeping its own extension; a note and a file
// of no picture kind keep their names.
void TestPictureStock::renameRenumbersEveryKind()
{
    const char *const kinds[] = {".jpg", ".JPEG", ".jpe", ".jfif", ".bmp", ".HEIC", ".heif", ".hif", ".avif",
                                 ".png", ".webp", ".tif", ".TIFF", ".gif", ".dng", ".CR2", ".cr3", ".nef",
                                 ".nrw", ".ARW", ".orf", ".rw2", ".raf", ".pef", ".srw", ".MP4", ".mov",
                                 ".m4v", ".mts", ".m2ts", ".avi", ".3gp"};
    std::vector<QByteArray> oldNames;
    int serial = 0;
    for (const char *extension : kinds) {
        const QByteArray name = QByteArray("旅行") + QByteArray::number(++serial).rightJustified(3, '0') + extension;
        tree->file("base/旅行/" + name, name);
        oldNames.push_back(name);
    }
    tree->file("base/旅行/旅行.txt", "a note");
    tree->file("base/旅行/旅行005.xmp", "a sidecar");
    tree->file("base/旅行/旅行_1.mp3", "a sound");

    QCOMPARE(stock.renameTheme("旅行", "京都").result, StockOutcome::Result::Done);
    const QByteArray folder = stock.themeFolder("京都");
    Names expected{"旅行.txt", "旅行005.xmp", "旅行_1.mp3"};
    for (size_t i = 0; i < oldNames.size(); ++i) {
        const QByteArray extension = Paths::extension(oldNames[i]);
        const QByteArray name = QByteArray("京都") + QByteArray::number(int(i) + 1).rightJustified(3, '0') + extension;
        expected.push_back(name);
        // The bytes went with the name: the same file, only renamed.
        QCOMPARE(TempTree::read(folder + "/" + name), oldNames[i]);
    }
    Names found = folderNames(folder);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(found, expected);
}

void TestPictureStock::failedMoveRenumbersNothing()
{
    tree->file("base/Trip/Trip001.jpg", "t1");
    // The theme vanished after it was listed: the move fails and says why.
    const StockOutcome outcome = stock.renameTheme("Gone", "Journey");
    QCOMPARE(outcome.result, StockOutcome::Result::Failed);
    QCOMPARE(outcome.operation, StockOutcome::Operation::RenameTheme);
    QCOMPARE(outcome.path, stock.themeFolder("Journey"));
    QCOMPARE(outcome.systemError, ENOENT);
    QCOMPARE(folderNames(tree->at("base")), (Names{"Trip"}));
    QCOMPARE(folderNames(stock.themeFolder("Trip")), Names{"Trip001.jpg"});
}

QTEST_GUILESS_MAIN(TestPictureStock)
#include "tst_picturestock.moc"
