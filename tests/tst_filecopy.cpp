#include "platform/filecopy.h"
#include "platform/filesync.h"
#include "tempfolder.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Result = FileOutcome::Kind;
using Path = FileCopy::CopyOptions::Path;
Q_DECLARE_METATYPE(FileOutcome::Kind)
Q_DECLARE_METATYPE(FileCopy::CopyOptions::Path)

namespace {

QByteArray randomBytes(qsizetype size)
{
    std::mt19937 generator(quint32(size) * 2654435761u);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(generator() & 0xFF);
    return data;
}

struct stat statOf(const QByteArray &path)
{
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The names in a folder, sorted by bytes.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The same without the hidden names (temporaries).
QList<QByteArray> visibleNamesIn(const QByteArray &folder)
{
    QList<QByteArray> names = namesIn(folder);
    names.removeIf([](const QByteArray &name) { return name.startsWith('.'); });
    return names;
}

const char *pathName(Path path)
{
    switch (path) {
    case Path::Best: return "best";
    case Path::Unnamed: return "unnamed";
    case Path::HiddenTemporary: return "hidden temporary";
    case Path::InPlace: return "in place";
    }
    return "?";
}

constexpr Path EveryPath[] = {Path::Best, Path::Unnamed, Path::HiddenTemporary, Path::InPlace};

FileCopy::CopyOptions optionsFor(Path path, bool kernel = true)
{
    FileCopy::CopyOptions options;
    options.path = path;
    options.kernelCopy = kernel;
    return options;
}

// The process id of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A temporary's name as this machine, or the machine tagged `machine`, gives it.
QByteArray temporaryOf(pid_t pid, const char *hex = "0123456789abcdef", QByteArray machine = {})
{
    if (machine.isEmpty())
        machine = FileCopy::machineTag();
    return ".pelmora-" + machine + "-" + QByteArray::number(pid) + "-" + hex + ".part";
}

// A machine tag that is not this machine's.
QByteArray otherMachine()
{
    return FileCopy::machineTag() == "0badcafe" ? QByteArray("0badcaff") : QByteArray("0badcafe");
}

// A modification time with a fraction of a second, far from now.
void setOldTimes(const QByteArray &path)
{
    const struct timespec times[2] = {{1000000000, 250000000}, {1234567890, 123456789}};
    ::utimensat(AT_FDCWD, path.constData(), times, 0);
}

} // namespace

class TestFileCopy : public QObject
{
    Q_OBJECT
private slots:
    void copiesDataTimeAndMode_data();
    void copiesDataTimeAndMode();
    void neverReplaces_data();
    void neverReplaces();
    void failsWithoutTrace_data();
    void failsWithoutTrace();
    void failurePartWay_data();
    void failurePartWay();
    void nonUtf8Names();
    void neverSeenHalfMade_data();
    void neverSeenHalfMade();
    void nameTakenWhileCopying_data();
    void nameTakenWhileCopying();
    void stopsWithinAFile_data();
    void stopsWithinAFile();
    void batchNamesAfterItsFlush_data();
    void batchNamesAfterItsFlush();
    void batchEnds_data();
    void batchEnds();
    void namesFlushedWithTheNextBatch();
    void batchDroppedUnfinished_data();
    void batchDroppedUnfinished();
    void batchFinishedInTheBackground_data();
    void batchFinishedInTheBackground();
    void backgroundFlushFailure();
    void batchEndedWhileOneFinishes_data();
    void batchEndedWhileOneFinishes();
    void folderMovedWithinABatch_data();
    void folderMovedWithinABatch();
    void sourceRatePacesTheCopy();
    void plainFileSize();
    void temporaryNames_data();
    void temporaryNames();
    void removesOnlyOurLeftTemporaries();
};

void TestFileCopy::copiesDataTimeAndMode_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("kernel");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Path>("where");
    for (const Path where : EveryPath) {
        for (const bool kernel : {true, false}) {
            const QByteArray path = QByteArray(pathName(where)) + (kernel ? " kernel" : " read/write");
            const char *p = path.constData();
            QTest::addRow("%s empty", p) << 0 << kernel << 0644 << where;
            QTest::addRow("%s small", p) << 1000 << kernel << 0644 << where;
            // More than the read/write buffer and than one kernel piece:
            // several rounds, a short last one.
            QTest::addRow("%s more than one piece", p) << (9 << 20) + 17 << kernel << 0644 << where;
            QTest::addRow("%s read-only", p) << 10 << kernel << 0444 << where;
            QTest::addRow("%s executable", p) << 10 << kernel << 0755 << where;
            // Bits a usual umask would take away are kept too.
            QTest::addRow("%s group and other writable", p) << 10 << kernel << 0666 << where;
            QTest::addRow("%s owner only", p) << 10 << kernel << 0600 << where;
        }
    }
}

void TestFileCopy::copiesDataTimeAndMode()
{
    QFETCH(int, size);
    QFETCH(bool, kernel);
    QFETCH(int, mode);
    QFETCH(Path, where);
    TempTree tree;
    const QByteArray data = randomBytes(size);
    const QByteArray source = tree.file("IMG_0001.JPG", data);
    ::chmod(source.constData(), mode_t(mode));
    setOldTimes(source);
    const QByteArray destination = tree.at("Trip001.JPG");
    std::atomic<std::int64_t> progress{0};

    QCOMPARE(FileCopy::copyNew(source, destination, optionsFor(where, kernel), &progress).kind, Result::Done);
    QCOMPARE(progress.load(), std::int64_t(size));
    // The copy and the source, nothing else: no temporary stays.
    QCOMPARE(namesIn(tree.path()), (QList<QByteArray>{"IMG_0001.JPG", "Trip001.JPG"}));
    QCOMPARE(TempTree::read(destination), data);
    const struct stat copied = statOf(destination);
    QCOMPARE(int(copied.st_mode & 07777), mode);
    QVERIFY(S_ISREG(copied.st_mode));
    QCOMPARE(qint64(copied.st_mtim.tv_sec), qint64(1234567890));
    QCOMPARE(qint64(copied.st_mtim.tv_nsec), qint64(123456789));
    // The source is untouched.
    QCOMPARE(TempTree::read(source), data);
    QCOMPARE(int(statOf(source).st_mode & 07777), mode);
}

void TestFileCopy::neverReplaces_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<Path>("where");
    for (const Path where : EveryPath) {
        const char *p = pathName(where);
        QTest::addRow("%s file", p) << QByteArray("file") << where;
        QTest::addRow("%s empty file", p) << QByteArray("empty") << where;
        QTest::addRow("%s folder", p) << QByteArray("folder") << where;
        QTest::addRow("%s link to a file", p) << QByteArray("link") << where;
        // Following it would create a file elsewhere.
        QTest::addRow("%s dangling link", p) << QByteArray("dangling") << where;
    }
}

void TestFileCopy::neverReplaces()
{
    QFETCH(QByteArray, kind);
    QFETCH(Path, where);
    TempTree tree;
    const QByteArray source = tree.file("new.jpg", "new picture");
    const QByteArray destination = tree.at("Trip001.jpg");
    const QByteArray target = tree.at("target.jpg");
    if (kind == "file")
        tree.file("Trip001.jpg", "old picture");
    else if (kind == "empty")
        tree.file("Trip001.jpg", QByteArray());
    else if (kind == "folder")
        tree.dir("Trip001.jpg");
    else if (kind == "link") {
        tree.file("target.jpg", "old picture");
        QVERIFY(::symlink("target.jpg", destination.constData()) == 0);
    } else {
        QVERIFY(::symlink("target.jpg", destination.constData()) == 0);
    }
    if (kind == "file" || kind == "empty")
        setOldTimes(destination);
    const struct stat before = statOf(destination);
    const QByteArray contentBefore = TempTree::read(destination);

    const QList<QByteArray> namesBefore = namesIn(tree.path());
    const FileOutcome outcome = FileCopy::copyNew(source, destination, optionsFor(where));
    QCOMPARE(outcome.kind, Result::Taken);
    QCOMPARE(namesIn(tree.path()), namesBefore);
    QCOMPARE(outcome.systemError, EEXIST);
    const struct stat after = statOf(destination);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(qint64(after.st_mtim.tv_sec), qint64(before.st_mtim.tv_sec));
    QCOMPARE(TempTree::read(destination), contentBefore);
    if (kind == "dangling")
        QVERIFY(!exists(target));
    if (kind == "link")
        QCOMPARE(TempTree::read(target), QByteArray("old picture"));
}

void TestFileCopy::failsWithoutTrace_data()
{
    QTest::addColumn<QByteArray>("sourceName");
    QTest::addColumn<QByteArray>("destinationName");
    QTest::addColumn<Path>("where");
    for (const Path where : EveryPath) {
        const char *p = pathName(where);
        QTest::addRow("%s missing source", p) << QByteArray("gone.jpg") << QByteArray("Trip001.jpg") << where;
        QTest::addRow("%s source is a folder", p) << QByteArray("folder") << QByteArray("Trip001.jpg") << where;
        // Opening a FIFO for reading would wait for a writer.
        QTest::addRow("%s source is a fifo", p) << QByteArray("fifo") << QByteArray("Trip001.jpg") << where;
        QTest::addRow("%s missing destination folder", p)
            << QByteArray("picture.jpg") << QByteArray("missing/Trip001.jpg") << where;
        QTest::addRow("%s destination folder is a file", p)
            << QByteArray("picture.jpg") << QByteArray("picture.jpg/Trip001.jpg") << where;
    }
}

void TestFileCopy::failsWithoutTrace()
{
    QFETCH(QByteArray, sourceName);
    QFETCH(QByteArray, destinationName);
    QFETCH(Path, where);
    TempTree tree;
    tree.file("picture.jpg", "data");
    tree.dir("folder");
    QVERIFY(::mkfifo(tree.at("fifo").constData(), 0644) == 0);
    const QByteArray destination = tree.at(destinationName);
    const QList<QByteArray> namesBefore = namesIn(tree.path());

    const FileOutcome outcome = FileCopy::copyNew(tree.at(sourceName), destination, optionsFor(where));
    QCOMPARE(outcome.kind, Result::Failed);
    QVERIFY(outcome.systemError != 0);
    QVERIFY(!exists(destination));
    QCOMPARE(namesIn(tree.path()), namesBefore);
}

void TestFileCopy::failurePartWay_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("kernel");
    QTest::addColumn<Result>("expected");
    QTest::addColumn<Path>("where");
    for (const Path where : EveryPath) {
        for (const bool kernel : {true, false}) {
            const QByteArray name = QByteArray(pathName(where)) + (kernel ? " kernel" : " read/write");
            const char *path = name.constData();
            QTest::addRow("%s before the first byte", path) << 5000 << 0 << kernel << Result::Failed << where;
            QTest::addRow("%s after one byte", path) << 5000 << 1 << kernel << Result::Failed << where;
            QTest::addRow("%s one byte short", path) << 5000 << 4999 << kernel << Result::Failed << where;
            QTest::addRow("%s in a later buffer", path)
                << (2 << 20) + 5 << (1 << 20) + 3 << kernel << Result::Failed << where;
            // Room for exactly the whole file is enough.
            QTest::addRow("%s exactly enough", path) << 5000 << 5000 << kernel << Result::Done << where;
            QTest::addRow("%s empty file", path) << 0 << 0 << kernel << Result::Done << where;
        }
    }
}

void TestFileCopy::failurePartWay()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(bool, kernel);
    QFETCH(Result, expected);
    QFETCH(Path, where);
    TempTree tree;
    const QByteArray data = randomBytes(size);
    const QByteArray source = tree.file("big.jpg", data);
    const QByteArray destination = tree.at("Trip001.jpg");
    FileCopy::CopyOptions options = optionsFor(where, kernel);
    options.failAfterBytes = limit;

    const FileOutcome outcome = FileCopy::copyNew(source, destination, options);
    QCOMPARE(outcome.kind, expected);
    if (expected == Result::Failed) {
        QCOMPARE(outcome.systemError, ENOSPC);
        QVERIFY(!exists(destination));
        QCOMPARE(namesIn(tree.path()), QList<QByteArray>{"big.jpg"});
    } else {
        QCOMPARE(TempTree::read(destination), data);
    }
    QCOMPARE(TempTree::read(source), data);
}

void TestFileCopy::nonUtf8Names()
{
    TempTree tree;
    const QByteArray source = tree.file("\xff\xfe\x81.jpg", "bytes");
    const QByteArray destination = tree.at("\x83\x65\x83\x58\x83\x67" "001.jpg"); // Shift-JIS bytes
    QCOMPARE(FileCopy::copyNew(source, destination).kind, Result::Done);
    QCOMPARE(TempTree::read(destination), QByteArray("bytes"));
}

// While the data is written, the destination's name does not exist yet on
// the unnamed and hidden-temporary paths: a program listing the folder, or a
// kill at that moment, never meets a copy cut short under its name. Only the
// last fallback writes in place.
void TestFileCopy::neverSeenHalfMade_data()
{
    QTest::addColumn<Path>("where");
    QTest::addColumn<bool>("kernel");
    QTest::addColumn<bool>("namedWhileWriting");
    for (const bool kernel : {true, false}) {
        const char *how = kernel ? "kernel" : "read/write";
        QTest::addRow("best %s", how) << Path::Best << kernel << false;
        QTest::addRow("unnamed %s", how) << Path::Unnamed << kernel << false;
        QTest::addRow("hidden temporary %s", how) << Path::HiddenTemporary << kernel << false;
        QTest::addRow("in place %s", how) << Path::InPlace << kernel << true;
    }
}

void TestFileCopy::neverSeenHalfMade()
{
    QFETCH(Path, where);
    QFETCH(bool, kernel);
    QFETCH(bool, namedWhileWriting);
    TempTree tree;
    const QByteArray data = randomBytes(3 << 20);
    const QByteArray source = tree.file("IMG_1.JPG", data);
    const QByteArray destination = tree.at("Trip001.JPG");
    FileCopy::CopyOptions options = optionsFor(where, kernel);
    options.sourceRate = 16 << 20; // pieces of 0.8 MiB
    int pieces = 0;
    QList<QByteArray> seen;
    options.afterChunk = [&](std::int64_t) {
        ++pieces;
        for (const QByteArray &name : namesIn(tree.path()))
            if (name != "IMG_1.JPG" && !seen.contains(name))
                seen << name;
    };
    QCOMPARE(FileCopy::copyNew(source, destination, options).kind, Result::Done);
    QVERIFY(pieces > 1);
    QCOMPARE(seen.contains("Trip001.JPG"), namedWhileWriting);
    if (where == Path::HiddenTemporary) {
        QCOMPARE(seen.size(), 1);
        QVERIFY(FileCopy::isTemporaryName(seen.first()));
    } else if (!namedWhileWriting) {
        QVERIFY(seen.isEmpty());
    }
    QCOMPARE(TempTree::read(destination), data);
    QCOMPARE(namesIn(tree.path()), (QList<QByteArray>{"IMG_1.JPG", "Trip001.JPG"}));
}

// Another program takes the name while the data is being written: the
// naming refuses to replace its file, and nothing of ours stays.
void TestFileCopy::nameTakenWhileCopying_data()
{
    QTest::addColumn<Path>("where");
    for (const Path where : {Path::Best, Path::Unnamed, Path::HiddenTemporary})
        QTest::newRow(pathName(where)) << where;
}

void TestFileCopy::nameTakenWhileCopying()
{
    QFETCH(Path, where);
    TempTree tree;
    const QByteArray data = randomBytes(1 << 20);
    const QByteArray source = tree.file("IMG_1.JPG", data);
    const QByteArray destination = tree.at("Trip001.JPG");
    FileCopy::CopyOptions options = optionsFor(where, false);
    options.afterChunk = [&](std::int64_t written) {
        if (written == 128 << 10)
            tree.file("Trip001.JPG", "the other program's");
    };
    const FileOutcome outcome = FileCopy::copyNew(source, destination, options);
    QCOMPARE(outcome.kind, Result::Taken);
    QCOMPARE(outcome.systemError, EEXIST);
    QCOMPARE(TempTree::read(destination), QByteArray("the other program's"));
    QCOMPARE(namesIn(tree.path()), (QList<QByteArray>{"IMG_1.JPG", "Trip001.JPG"}));
}

// A stop asked from another thread while a large file comes from a slow
// source ends the copy within a fraction of a second, as Stopped (not a
// failure), and leaves nothing: no name, no temporary.
void TestFileCopy::stopsWithinAFile_data()
{
    QTest::addColumn<Path>("where");
    QTest::addColumn<bool>("kernel");
    for (const Path where : EveryPath)
        for (const bool kernel : {true, false})
            QTest::addRow("%s %s", pathName(where), kernel ? "kernel" : "read/write") << where << kernel;
}

void TestFileCopy::stopsWithinAFile()
{
    QFETCH(Path, where);
    QFETCH(bool, kernel);
    TempTree tree;
    // 16 MiB at 8 MB/s would take two seconds.
    const QByteArray source = tree.file("VIDEO.MP4", randomBytes(16 << 20));
    const QByteArray destination = tree.at("Trip001.MP4");
    FileCopy::CopyOptions options = optionsFor(where, kernel);
    options.sourceRate = 8 << 20;
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> progress{0};
    QElapsedTimer sinceStop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sinceStop.start();
        stop = true;
    });
    const FileOutcome outcome = FileCopy::copyNew(source, destination, options, &progress, &stop);
    const qint64 waited = sinceStop.isValid() ? sinceStop.elapsed() : -1;
    stopper.join();
    QCOMPARE(outcome.kind, Result::Stopped);
    QVERIFY(!outcome.ok());
    QVERIFY2(waited >= 0 && waited < 100 + 50, QByteArray::number(waited).constData());
    // Part of the file was copied before the stop came.
    QVERIFY(progress.load() > 0);
    QVERIFY(progress.load() < (16 << 20));
    QCOMPARE(namesIn(tree.path()), QList<QByteArray>{"VIDEO.MP4"});
}

// A batch's copies get their names only after the batch's data was flushed,
// in the order they were written, and the folder that holds the names is
// flushed after them; while the data is flushed no copy has its name (where
// the file system gives unnamed files or temporaries).
void TestFileCopy::batchNamesAfterItsFlush_data()
{
    QTest::addColumn<Path>("where");
    for (const Path where : EveryPath)
        QTest::newRow(pathName(where)) << where;
}

void TestFileCopy::batchNamesAfterItsFlush()
{
    QFETCH(Path, where);
    TempTree tree;
    tree.dir("theme");
    QList<QByteArray> sources, destinations;
    for (int i = 1; i <= 4; ++i) {
        sources << tree.file("src/IMG_" + QByteArray::number(i) + ".JPG", randomBytes(100000 + i));
        destinations << tree.at("theme/Trip00" + QByteArray::number(i) + ".JPG");
    }
    using Step = FileCopy::CopyOptions::Step;
    FileCopy::CopyOptions options = optionsFor(where);
    QList<QByteArray> steps;
    QList<QByteArray> namedAtFlush;
    std::int64_t flushesAtFlushed = -1;
    const FileSync::Counts before = FileSync::counts();
    options.onStep = [&](Step step, const QByteArray &path) {
        switch (step) {
        case Step::Flushing:
            steps << "flushing";
            for (const QByteArray &name : namesIn(tree.at("theme")))
                if (!name.startsWith('.'))
                    namedAtFlush << name;
            break;
        case Step::Flushed: {
            steps << "flushed";
            const FileSync::Counts now = FileSync::counts();
            flushesAtFlushed = (now.fileSystems - before.fileSystems) + (now.files - before.files);
            break;
        }
        case Step::Named:
            steps << "named " + path.mid(path.lastIndexOf('/') + 1);
            QVERIFY(exists(path));
            break;
        case Step::FolderFlushed:
            steps << "folder " + path.mid(path.lastIndexOf('/') + 1);
            break;
        }
    };
    FileCopy::Batch batch(options);
    for (int i = 0; i < sources.size(); ++i)
        QCOMPARE(batch.write(sources[i], destinations[i]).kind, Result::Done);
    QCOMPARE(batch.pending(), 4);
    QVERIFY(steps.isEmpty());
    const std::vector<FileOutcome> outcomes = batch.finish();
    QCOMPARE(outcomes.size(), size_t(4));
    for (const FileOutcome &outcome : outcomes)
        QCOMPARE(outcome.kind, Result::Done);
    QCOMPARE(batch.pending(), 0);
    QCOMPARE(steps, (QList<QByteArray>{"flushing", "flushed", "named Trip001.JPG", "named Trip002.JPG",
                                       "named Trip003.JPG", "named Trip004.JPG", "folder theme"}));
    // One flush of the file system, or one of each file.
    QVERIFY(flushesAtFlushed == 1 || flushesAtFlushed == 4);
    if (where == Path::InPlace)
        QCOMPARE(namedAtFlush.size(), 4);
    else
        QVERIFY2(namedAtFlush.isEmpty(), namedAtFlush.join(' ').constData());
    for (int i = 0; i < sources.size(); ++i)
        QCOMPARE(TempTree::read(destinations[i]), TempTree::read(sources[i]));
    QCOMPARE(namesIn(tree.at("theme")),
             (QList<QByteArray>{"Trip001.JPG", "Trip002.JPG", "Trip003.JPG", "Trip004.JPG"}));
}

// A batch is full after its time, its bytes or its number of copies,
// whichever comes first; an empty batch never. Where the process may open
// few files, sooner: two batches' open copies must fit beside the others.
void TestFileCopy::batchEnds_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<int>("openFiles"); // the process's limit; 0: as it is
    QTest::addColumn<int>("fullAfter"); // copies of 1000 bytes
    QTest::newRow("the program's limits") << 256 << qint64(256) * 1024 * 1024 << 1000 << 0 << 256;
    QTest::newRow("by bytes before copies") << 3 << qint64(1) << 60000 << 0 << 1;
    QTest::newRow("by copies") << 3 << qint64(1) * 1024 * 1024 << 60000 << 0 << 3;
    QTest::newRow("by bytes") << 64 << qint64(2500) << 60000 << 0 << 3;
    QTest::newRow("by bytes, exactly") << 64 << qint64(2000) << 60000 << 0 << 2;
    QTest::newRow("by time") << 64 << qint64(256) * 1024 * 1024 << 0 << 0 << 1;
    QTest::newRow("by the files the process may open") << 256 << qint64(256) * 1024 * 1024 << 60000 << 136 << 4;
}

void TestFileCopy::batchEnds()
{
    QFETCH(int, files);
    QFETCH(qint64, bytes);
    QFETCH(int, milliseconds);
    QFETCH(int, openFiles);
    QFETCH(int, fullAfter);
    TempTree tree;
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
    if (openFiles > 0) {
        rlimit fewer = before;
        fewer.rlim_cur = rlim_t(openFiles);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &fewer) == 0);
    }
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &before); });
    FileCopy::CopyOptions options;
    if (QByteArray(QTest::currentDataTag()) != "the program's limits") {
        options.batchFiles = files;
        options.batchBytes = bytes;
        options.batchTime = std::chrono::milliseconds(milliseconds);
    }
    QCOMPARE(options.batchFiles, files);
    QCOMPARE(options.batchBytes, std::int64_t(bytes));
    FileCopy::Batch batch(options);
    QVERIFY(!batch.full());
    const QByteArray source = tree.file("IMG.JPG", randomBytes(1000));
    for (int i = 1; i <= fullAfter; ++i) {
        QVERIFY2(!batch.full(), QByteArray::number(i).constData());
        QCOMPARE(batch.write(source, tree.at("Trip" + QByteArray::number(i) + ".JPG")).kind, Result::Done);
    }
    QVERIFY(batch.full());
    QCOMPARE(batch.finish().size(), size_t(fullAfter));
    QVERIFY(!batch.full());
}

// Names left for the next batch's flush: no folder flush after the first
// batch; the second batch's flush of the file system covers them; the last
// names are flushed by a finish that asks for it, or at the batch's end.
void TestFileCopy::namesFlushedWithTheNextBatch()
{
    TempTree tree;
    const QByteArray source = tree.file("src/IMG.JPG", randomBytes(5000));
    tree.dir("theme");
    using Step = FileCopy::CopyOptions::Step;
    FileCopy::CopyOptions options;
    QList<QByteArray> steps;
    options.onStep = [&](Step step, const QByteArray &path) {
        if (step == Step::FolderFlushed)
            steps << "folder " + path.mid(path.lastIndexOf('/') + 1);
        else if (step == Step::Flushed)
            steps << "flushed";
    };
    using Names = FileCopy::Batch::Names;
    {
        FileCopy::Batch batch(options);
        QCOMPARE(batch.write(source, tree.at("theme/Trip001.JPG")).kind, Result::Done);
        QCOMPARE(batch.finish(Names::FlushedWithNextBatch).front().kind, Result::Done);
        QCOMPARE(steps, QList<QByteArray>{"flushed"});
        QVERIFY(exists(tree.at("theme/Trip001.JPG")));
        QCOMPARE(batch.write(source, tree.at("theme/Trip002.JPG")).kind, Result::Done);
        QCOMPARE(batch.finish(Names::FlushedWithNextBatch).front().kind, Result::Done);
        QCOMPARE(steps, (QList<QByteArray>{"flushed", "flushed"}));
        // Nothing to write, the last names still to flush.
        QVERIFY(batch.finish(Names::FlushedNow).empty());
        QCOMPARE(steps, (QList<QByteArray>{"flushed", "flushed", "folder theme"}));
        QCOMPARE(batch.write(source, tree.at("theme/Trip003.JPG")).kind, Result::Done);
        QCOMPARE(batch.finish(Names::FlushedWithNextBatch).front().kind, Result::Done);
    }
    QCOMPARE(steps, (QList<QByteArray>{"flushed", "flushed", "folder theme", "flushed", "folder theme"}));
    QCOMPARE(namesIn(tree.at("theme")), (QList<QByteArray>{"Trip001.JPG", "Trip002.JPG", "Trip003.JPG"}));
}

// A batch ended without finish() (the Add stopped by an exception, or the
// process ending) leaves nothing: no name, no temporary.
void TestFileCopy::batchDroppedUnfinished_data()
{
    QTest::addColumn<Path>("where");
    for (const Path where : EveryPath)
        QTest::newRow(pathName(where)) << where;
}

void TestFileCopy::batchDroppedUnfinished()
{
    QFETCH(Path, where);
    TempTree tree;
    const QByteArray source = tree.file("src/IMG.JPG", randomBytes(5000));
    tree.dir("theme");
    {
        FileCopy::Batch batch(optionsFor(where));
        QCOMPARE(batch.write(source, tree.at("theme/Trip001.JPG")).kind, Result::Done);
        QCOMPARE(batch.write(source, tree.at("theme/Trip002.JPG")).kind, Result::Done);
    }
    QCOMPARE(namesIn(tree.at("theme")), QList<QByteArray>{});
}

// A batch finished in the background while the next is written: its data
// flushed before any of its names, on a thread other than the writer's; none
// of its names shows while it waits for the disk, though the next copies are
// written meanwhile; the next batch's flush comes after its last name, and
// covers those names (no folder flush between); the outcomes come back in
// the order written, from the next hand-over and the last finish.
void TestFileCopy::batchFinishedInTheBackground_data()
{
    QTest::addColumn<Path>("where");
    for (const Path where : EveryPath)
        QTest::newRow(pathName(where)) << where;
}

void TestFileCopy::batchFinishedInTheBackground()
{
    QFETCH(Path, where);
    TempTree tree;
    tree.dir("theme");
    QList<QByteArray> sources, destinations;
    for (int i = 1; i <= 4; ++i) {
        sources << tree.file("src/IMG_" + QByteArray::number(i) + ".JPG", randomBytes(50000 + i));
        destinations << tree.at("theme/Trip00" + QByteArray::number(i) + ".JPG");
    }
    using Step = FileCopy::CopyOptions::Step;
    FileCopy::CopyOptions options = optionsFor(where);
    std::mutex mutex;
    QList<QByteArray> steps;
    QList<QList<QByteArray>> seenAtFlush;
    QList<bool> onWriterThread;
    const std::thread::id writer = std::this_thread::get_id();
    // The first flush waits until the test has written the next batch.
    std::promise<void> nextWritten;
    std::future<void> released = nextWritten.get_future();
    options.onStep = [&](Step step, const QByteArray &path) {
        if (step == Step::Flushing) {
            const QList<QByteArray> visible = visibleNamesIn(tree.at("theme"));
            std::lock_guard<std::mutex> lock(mutex);
            seenAtFlush << visible;
        }
        if (step == Step::Flushing && released.valid())
            released.wait_for(std::chrono::seconds(10));
        std::lock_guard<std::mutex> lock(mutex);
        onWriterThread << (std::this_thread::get_id() == writer);
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        steps << (step == Step::Flushing ? "flushing"
                  : step == Step::Flushed ? "flushed"
                  : step == Step::Named   ? "named " + name
                                          : "folder " + name);
    };
    FileCopy::Batch batch(options);
    QCOMPARE(batch.write(sources[0], destinations[0]).kind, Result::Done);
    QCOMPARE(batch.write(sources[1], destinations[1]).kind, Result::Done);
    QVERIFY(batch.finishInBackground().empty()); // nothing finished before
    QCOMPARE(batch.pending(), 0);
    QCOMPARE(batch.write(sources[2], destinations[2]).kind, Result::Done);
    QCOMPARE(batch.write(sources[3], destinations[3]).kind, Result::Done);
    QCOMPARE(batch.pending(), 2);
    // The first batch still waits for its flush: none of the four is named.
    QCOMPARE(visibleNamesIn(tree.at("theme")), where == Path::InPlace
                 ? (QList<QByteArray>{"Trip001.JPG", "Trip002.JPG", "Trip003.JPG", "Trip004.JPG"})
                 : QList<QByteArray>{});
    {
        std::lock_guard<std::mutex> lock(mutex);
        QCOMPARE(steps, QList<QByteArray>{});
    }
    nextWritten.set_value();

    const std::vector<FileOutcome> first = batch.finishInBackground();
    QCOMPARE(first.size(), size_t(2));
    for (const FileOutcome &outcome : first)
        QCOMPARE(outcome.kind, Result::Done);
    QVERIFY(exists(destinations[0]) && exists(destinations[1]));
    const std::vector<FileOutcome> second = batch.finish();
    QCOMPARE(second.size(), size_t(2));
    for (const FileOutcome &outcome : second)
        QCOMPARE(outcome.kind, Result::Done);
    QCOMPARE(batch.pending(), 0);

    QCOMPARE(steps, (QList<QByteArray>{"flushing", "flushed", "named Trip001.JPG", "named Trip002.JPG", "flushing",
                                       "flushed", "named Trip003.JPG", "named Trip004.JPG", "folder theme"}));
    // Both batches finished away from the writer, the folder's last flush
    // by finish() on the writer's thread.
    QCOMPARE(onWriterThread, (QList<bool>{false, false, false, false, false, false, false, false, true}));
    if (where != Path::InPlace) {
        QCOMPARE(seenAtFlush.value(0), QList<QByteArray>{});
        QCOMPARE(seenAtFlush.value(1), (QList<QByteArray>{"Trip001.JPG", "Trip002.JPG"}));
    }
    for (int i = 0; i < sources.size(); ++i)
        QCOMPARE(TempTree::read(destinations[i]), TempTree::read(sources[i]));
    QCOMPARE(namesIn(tree.at("theme")),
             (QList<QByteArray>{"Trip001.JPG", "Trip002.JPG", "Trip003.JPG", "Trip004.JPG"}));
}

// A flush that fails in the background fails each copy of its batch, as the
// next hand-over returns them: none of them gets a name or leaves a file;
// the batch after it is flushed and named as usual.
void TestFileCopy::backgroundFlushFailure()
{
    TempTree tree;
    tree.dir("theme");
    const QByteArray source = tree.file("src/IMG.JPG", randomBytes(20000));
    FileCopy::CopyOptions options = optionsFor(Path::HiddenTemporary);
    std::atomic<int> flushes{0};
    options.flushError = [&] { return ++flushes == 1 ? EIO : 0; };
    FileCopy::Batch batch(options);
    QCOMPARE(batch.write(source, tree.at("theme/Trip001.JPG")).kind, Result::Done);
    QCOMPARE(batch.write(source, tree.at("theme/Trip002.JPG")).kind, Result::Done);
    QVERIFY(batch.finishInBackground().empty());
    QCOMPARE(batch.write(source, tree.at("theme/Trip003.JPG")).kind, Result::Done);
    const std::vector<FileOutcome> failed = batch.finishInBackground();
    QCOMPARE(failed.size(), size_t(2));
    for (const FileOutcome &outcome : failed) {
        QCOMPARE(outcome.kind, Result::Failed);
        QCOMPARE(outcome.systemError, EIO);
    }
    const std::vector<FileOutcome> last = batch.finish();
    QCOMPARE(last.size(), size_t(1));
    QCOMPARE(last.front().kind, Result::Done);
    QCOMPARE(flushes.load(), 2);
    QCOMPARE(namesIn(tree.at("theme")), QList<QByteArray>{"Trip003.JPG"});
}

// A batch that ends (the Add ended by an exception) while one of its batches
// is finishing waits for it: those copies keep their names; the copies
// written after it are dropped without a trace.
void TestFileCopy::batchEndedWhileOneFinishes_data()
{
    QTest::addColumn<Path>("where");
    for (const Path where : EveryPath)
        QTest::newRow(pathName(where)) << where;
}

void TestFileCopy::batchEndedWhileOneFinishes()
{
    QFETCH(Path, where);
    TempTree tree;
    const QByteArray source = tree.file("src/IMG.JPG", randomBytes(30000));
    tree.dir("theme");
    FileCopy::CopyOptions options = optionsFor(where);
    // The flush waits a moment, so that the end comes while it runs.
    options.onStep = [](FileCopy::CopyOptions::Step step, const QByteArray &) {
        if (step == FileCopy::CopyOptions::Step::Flushing)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    {
        FileCopy::Batch batch(options);
        QCOMPARE(batch.write(source, tree.at("theme/Trip001.JPG")).kind, Result::Done);
        QVERIFY(batch.finishInBackground().empty());
        QCOMPARE(batch.write(source, tree.at("theme/Trip002.JPG")).kind, Result::Done);
    }
    QCOMPARE(namesIn(tree.at("theme")), QList<QByteArray>{"Trip001.JPG"});
    QCOMPARE(TempTree::read(tree.at("theme/Trip001.JPG")), TempTree::read(source));
}

// The theme folder moved away while a batch is written, and a new folder made
// under its name: the copy written before the move is named where the folder
// went; the copy begun after it goes into the folder that now has the name.
void TestFileCopy::folderMovedWithinABatch_data()
{
    QTest::addColumn<Path>("where");
    for (const Path where : EveryPath)
        QTest::newRow(pathName(where)) << where;
}

void TestFileCopy::folderMovedWithinABatch()
{
    QFETCH(Path, where);
    TempTree tree;
    const QByteArray first = tree.file("src/IMG_1.JPG", randomBytes(7000));
    const QByteArray second = tree.file("src/IMG_2.JPG", randomBytes(9000));
    tree.dir("theme");
    FileCopy::Batch batch(optionsFor(where));
    QCOMPARE(batch.write(first, tree.at("theme/Trip001.JPG")).kind, Result::Done);
    QCOMPARE(::rename(tree.at("theme").constData(), tree.at("moved").constData()), 0);
    QCOMPARE(batch.write(second, tree.at("theme/Trip002.JPG")).kind, Result::Failed);
    tree.dir("theme");
    QCOMPARE(batch.write(second, tree.at("theme/Trip002.JPG")).kind, Result::Done);
    const std::vector<FileOutcome> outcomes = batch.finish();
    QCOMPARE(outcomes.size(), size_t(2));
    QCOMPARE(outcomes[0].kind, Result::Done);
    QCOMPARE(outcomes[1].kind, Result::Done);
    QCOMPARE(visibleNamesIn(tree.at("moved")), QList<QByteArray>{"Trip001.JPG"});
    QCOMPARE(visibleNamesIn(tree.at("theme")), QList<QByteArray>{"Trip002.JPG"});
    QCOMPARE(TempTree::read(tree.at("moved/Trip001.JPG")), TempTree::read(first));
    QCOMPARE(TempTree::read(tree.at("theme/Trip002.JPG")), TempTree::read(second));
}

// The slow source of the benchmarks and tests keeps to its rate.
void TestFileCopy::sourceRatePacesTheCopy()
{
    TempTree tree;
    const QByteArray data = randomBytes(2 << 20);
    const QByteArray source = tree.file("IMG_1.JPG", data);
    for (const bool kernel : {true, false}) {
        const QByteArray destination = tree.at(kernel ? "Trip001.JPG" : "Trip002.JPG");
        FileCopy::CopyOptions options = optionsFor(Path::Best, kernel);
        options.sourceRate = 8 << 20; // a quarter of a second for 2 MiB
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(FileCopy::copyNew(source, destination, options).kind, Result::Done);
        QVERIFY2(clock.elapsed() >= 230, QByteArray::number(clock.elapsed()).constData());
        QCOMPARE(TempTree::read(destination), data);
    }
}

void TestFileCopy::plainFileSize()
{
    TempTree tree;
    tree.file("five.jpg", "12345");
    tree.file("empty.jpg", QByteArray());
    tree.dir("folder");
    QVERIFY(::symlink("five.jpg", tree.at("link.jpg").constData()) == 0);
    QVERIFY(::mkfifo(tree.at("fifo").constData(), 0644) == 0);
    QCOMPARE(FileCopy::plainFileSize(tree.at("five.jpg")), std::int64_t(5));
    QCOMPARE(FileCopy::plainFileSize(tree.at("empty.jpg")), std::int64_t(0));
    QCOMPARE(FileCopy::plainFileSize(tree.at("link.jpg")), std::int64_t(5));
    QCOMPARE(FileCopy::plainFileSize(tree.at("folder")), std::int64_t(-1));
    QCOMPARE(FileCopy::plainFileSize(tree.at("fifo")), std::int64_t(-1));
    QCOMPARE(FileCopy::plainFileSize(tree.at("gone.jpg")), std::int64_t(-1));
}

void TestFileCopy::temporaryNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("ours");
    QTest::newRow("ours") << QByteArray(".pelmora-1a2b3c4d-4242-0123456789abcdef.part") << true;
    QTest::newRow("ours, long process id") << QByteArray(".pelmora-1a2b3c4d-4194304-ffffffffffffffff.part") << true;
    QTest::newRow("this machine's") << temporaryOf(4242) << true;
    QTest::newRow("not hidden") << QByteArray("pelmora-1a2b3c4d-4242-0123456789abcdef.part") << false;
    QTest::newRow("capital hexadecimal") << QByteArray(".pelmora-1a2b3c4d-4242-0123456789ABCDEF.part") << false;
    QTest::newRow("short random part") << QByteArray(".pelmora-1a2b3c4d-4242-0123456789abcde.part") << false;
    QTest::newRow("no process id") << QByteArray(".pelmora-1a2b3c4d--0123456789abcdef.part") << false;
    QTest::newRow("letters for the process") << QByteArray(".pelmora-1a2b3c4d-abc-0123456789abcdef.part") << false;
    QTest::newRow("no machine") << QByteArray(".pelmora-4242-0123456789abcdef.part") << false;
    QTest::newRow("short machine") << QByteArray(".pelmora-1a2b3c-4242-0123456789abcdef.part") << false;
    QTest::newRow("other ending") << QByteArray(".pelmora-1a2b3c4d-4242-0123456789abcdef.jpg") << false;
    QTest::newRow("a picture") << QByteArray("Trip001.jpg") << false;
    QTest::newRow("a user's hidden file") << QByteArray(".pelmora-notes.part") << false;
}

void TestFileCopy::temporaryNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, ours);
    QCOMPARE(FileCopy::isTemporaryName(name), ours);
}

// Only this machine's temporaries of our pattern whose process has ended are
// removed: not one of a running process (it may be being written), not
// another machine's (in a folder shared between machines its process ids
// mean nothing here), not a folder, not a user's file of a similar name.
void TestFileCopy::removesOnlyOurLeftTemporaries()
{
    TempTree tree;
    const pid_t ended = endedProcess();
    const QByteArray left = tree.file(temporaryOf(ended), "cut short");
    const QByteArray leftToo = tree.file(temporaryOf(ended, "fedcba9876543210"), "cut short too");
    const QByteArray running = tree.file(temporaryOf(::getppid()), "being written");
    const QByteArray mine = tree.file(temporaryOf(::getpid()), "this process's");
    const QByteArray elsewhere = temporaryOf(ended, "0123456789abcdef", otherMachine());
    tree.file(elsewhere, "another machine's copy in progress");
    tree.dir(temporaryOf(ended, "00000000000000aa"));
    tree.file(".pelmora-notes.part", "a user's");
    tree.file("Trip001.jpg", "a picture");

    QCOMPARE(FileCopy::removeLeftTemporaries(tree.path()), 2);
    QVERIFY(!exists(left));
    QVERIFY(!exists(leftToo));
    QList<QByteArray> kept{".pelmora-notes.part", temporaryOf(::getppid()), temporaryOf(::getpid()), elsewhere,
                           temporaryOf(ended, "00000000000000aa"), "Trip001.jpg"};
    std::sort(kept.begin(), kept.end());
    QCOMPARE(namesIn(tree.path()), kept);
    QCOMPARE(FileCopy::removeLeftTemporaries(tree.at("gone")), 0);
}

QTEST_GUILESS_MAIN(TestFileCopy)

#include "tst_filecopy.moc"
