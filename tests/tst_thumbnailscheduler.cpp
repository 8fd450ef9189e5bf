#include "core/thumbnail/thumbnailscheduler.h"
#include "modernpictures.h"
#include "testpictures.h"
#include "tempfolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <memory>

// The thumbnail scheduler: the wanted files made on worker threads, most
// wanted first, delivered to this thread; pending work dropped when no longer
// wanted or when the folder is left; the memory cache bounded.

namespace {

// A folder of small JPEG pictures a.jpg, b.jpg, ... and a cache beside it.
struct Folder
{
    TempTree tree;
    std::vector<QByteArray> paths;

    explicit Folder(int count)
    {
        for (int i = 0; i < count; ++i)
            paths.push_back(tree.file("pictures/" + QByteArray(1, char('a' + i)) + ".jpg",
                                      TestPictures::jpeg(TestPictures::JpegKind::Colour, 320, 240)));
    }
    QByteArray cacheRoot() const { return tree.at("cache"); }
    int thumbnailsOnDisk() const
    {
        return int(QDir(QString::fromLocal8Bit(cacheRoot() + "/normal")).entryList(QDir::Files).size());
    }
};

// Holds the worker before each thumbnail until the test lets it go on.
struct Gate
{
    QSemaphore entered;
    QSemaphore open;
    std::function<void(const QByteArray &)> hook()
    {
        return [this](const QByteArray &) {
            entered.release();
            open.acquire();
        };
    }
};

ThumbnailScheduler::Options optionsFor(const Folder &folder, int threads)
{
    ThumbnailScheduler::Options options;
    options.threads = threads;
    options.diskCache = ThumbnailCache(folder.cacheRoot(), "pelmora");
    // No thumbnailer for videos: the desktop's own are not the test's.
    options.videos.folders = {QFile::decodeName(folder.tree.at("no-thumbnailers"))};
    return options;
}

// The observer that runs `beforeMaking` before each thumbnail.
std::shared_ptr<ThumbnailScheduler::Observer> watching(std::function<void(const QByteArray &)> beforeMaking)
{
    auto observer = std::make_shared<ThumbnailScheduler::Observer>();
    observer->beforeMaking = std::move(beforeMaking);
    return observer;
}

// Waits, without handling events, until nothing is pending, being made or
// waiting to be written: every result made is posted, none is delivered yet.
void waitUntilIdle(const ThumbnailScheduler &scheduler)
{
    while (scheduler.pendingCount() > 0 || scheduler.runningCount() > 0 || scheduler.writingCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QList<QByteArray> deliveredPaths(const QSignalSpy &spy)
{
    QList<QByteArray> paths;
    for (const QList<QVariant> &arguments : spy)
        paths.append(arguments.at(0).toByteArray());
    return paths;
}

} // namespace

class TestThumbnailScheduler : public QObject
{
    Q_OBJECT
private slots:
    void deliversInTheOrderWanted();
    void eachOutcomeDelivered();
    void everyKindMadeAndCached();
    void wantedAgainIsNotMadeAgain();
    void scrollingPastDropsPending();
    void leavingTheFolderDropsPendingAndRunning();
    void resultPostedBeforeLeavingIsDropped();
    void wantedAgainWhileLeftWorkRuns();
    void memoryStaysWithinBudget();
    void leastRecentlyUsedGoesFirst();
    void severalThreadsMakeEveryOne();
    void keptAtTheShownSize();
    void destroyedWhileWorking();
    void postedResultNotQueuedAgain();
    void cacheFilesWrittenAfterTheWanted_data();
    void cacheFilesWrittenAfterTheWanted();
    void leftFolderWrittenAfterTheNext();
    void destroyedDropsUnwritten();
};

void TestThumbnailScheduler::deliversInTheOrderWanted()
{
    Folder folder(6);
    ThumbnailScheduler scheduler(optionsFor(folder, 1));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    std::vector<QByteArray> wanted(folder.paths.rbegin(), folder.paths.rend());
    scheduler.want(wanted);
    QTRY_COMPARE(spy.count(), 6);
    QCOMPARE(deliveredPaths(spy), QList<QByteArray>(wanted.begin(), wanted.end()));
    for (const QByteArray &path : folder.paths) {
        const ThumbnailScheduler::Result *result = scheduler.cached(path);
        QVERIFY(result);
        QCOMPARE(result->outcome, Thumbnails::Outcome::Made);
        QCOMPARE(result->image.size(), QSize(128, 96));
    }
    waitUntilIdle(scheduler); // the cache files are written after the delivery
    QCOMPARE(folder.thumbnailsOnDisk(), 6);
    QCOMPARE(scheduler.pendingCount(), 0);
}

void TestThumbnailScheduler::eachOutcomeDelivered()
{
    Folder folder(1);
    const QByteArray broken = folder.tree.file("pictures/broken.bmp", "BM?");
    const QByteArray movie = folder.tree.file("pictures/clip.mov", "not read");
    ThumbnailScheduler scheduler(optionsFor(folder, 2));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want({folder.paths[0], broken, movie});
    QTRY_COMPARE(spy.count(), 3);
    QHash<QByteArray, Thumbnails::Outcome> outcomes;
    for (const QList<QVariant> &arguments : spy)
        outcomes.insert(arguments.at(0).toByteArray(), arguments.at(1).value<Thumbnails::Outcome>());
    QCOMPARE(outcomes.value(folder.paths[0]), Thumbnails::Outcome::Made);
    QCOMPARE(outcomes.value(broken), Thumbnails::Outcome::Broken);
    QCOMPARE(outcomes.value(movie), Thumbnails::Outcome::NotPicture);
    QCOMPARE(scheduler.cached(broken)->outcome, Thumbnails::Outcome::Broken);
    QVERIFY(scheduler.cached(broken)->image.isNull());
    QCOMPARE(scheduler.cached(movie)->outcome, Thumbnails::Outcome::NotPicture);
}

// Today's kinds go through the same workers and the same disk cache: a HEIC,
// a PNG, a RAW file's preview and a video's frame by a thumbnailer the test
// writes; a second scheduler reads them all from the disk.
void TestThumbnailScheduler::everyKindMadeAndCached()
{
    Folder folder(0);
    const QImage picture = ModernPictures::halves(200, 100, qRgb(200, 0, 0), qRgb(0, 0, 200));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    const QByteArray frame = folder.tree.file("frame.png", png);
    const QByteArray script = folder.tree.file("bin/thumb.sh", "#!/bin/sh\ncp '" + frame + "' \"$2\"\n");
    QFile::setPermissions(QFile::decodeName(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    folder.tree.file("thumbnailers/test.thumbnailer",
                     "[Thumbnailer Entry]\nExec=" + script + " %i %o %s\nMimeType=video/mp4;\n");
    const std::vector<QByteArray> paths = {
        folder.tree.file("pictures/IMG_5195.HEIC", ModernPictures::heic(picture, 1, 160)),
        folder.tree.file("pictures/screen.png", png),
        folder.tree.file("pictures/IMG_0001.dng", ModernPictures::dng(TestPictures::jpegOf(picture), 200, 100)),
        folder.tree.file("pictures/clip.mp4", "a video"),
        folder.tree.file("pictures/notes.txt", "a note"),
    };
    ThumbnailScheduler::Options options = optionsFor(folder, 2);
    options.videos.folders = {QFile::decodeName(folder.tree.at("thumbnailers"))};
    for (int round = 0; round < 2; ++round) {
        ThumbnailScheduler scheduler(options);
        QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
        scheduler.want(paths);
        QTRY_COMPARE(spy.count(), int(paths.size()));
        for (size_t i = 0; i + 1 < paths.size(); ++i) {
            const ThumbnailScheduler::Result *result = scheduler.cached(paths[i]);
            QVERIFY2(result && result->outcome == Thumbnails::Outcome::Made, paths[i].constData());
            QCOMPARE(result->image.size(), QSize(128, 64));
            QVERIFY(qRed(result->image.pixel(10, 32)) > 150 && qBlue(result->image.pixel(118, 32)) > 150);
        }
        QCOMPARE(scheduler.cached(paths.back())->outcome, Thumbnails::Outcome::NotPicture);
        waitUntilIdle(scheduler);
        QCOMPARE(folder.thumbnailsOnDisk(), 4);
    }
}

void TestThumbnailScheduler::wantedAgainIsNotMadeAgain()
{
    Folder folder(3);
    std::atomic<int> made{0};
    ThumbnailScheduler::Options options = optionsFor(folder, 1);
    ThumbnailScheduler scheduler(options);
    scheduler.setObserver(watching([&](const QByteArray &) { ++made; }));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want(folder.paths);
    QTRY_COMPARE(spy.count(), 3);
    // Scrolling back: what is in memory is not queued; a path twice only once.
    scheduler.want({folder.paths[1], folder.paths[0], folder.paths[1]});
    QCOMPARE(scheduler.pendingCount(), 0);
    waitUntilIdle(scheduler);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 3);
    QCOMPARE(made.load(), 3);
}

void TestThumbnailScheduler::scrollingPastDropsPending()
{
    Folder folder(8);
    Gate gate;
    ThumbnailScheduler::Options options = optionsFor(folder, 1);
    ThumbnailScheduler scheduler(options);
    scheduler.setObserver(watching(gate.hook()));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want(folder.paths);
    gate.entered.acquire(); // the first one is being made
    QCOMPARE(scheduler.runningCount(), 1);
    QCOMPARE(scheduler.pendingCount(), 7);
    // Scrolled on: only the last two are wanted now.
    scheduler.want({folder.paths[7], folder.paths[6]});
    QCOMPARE(scheduler.pendingCount(), 2);
    gate.open.release(3);
    QTRY_COMPARE(spy.count(), 3);
    waitUntilIdle(scheduler);
    QCoreApplication::processEvents();
    // The one that had started is finished and kept: it is still this folder's.
    QCOMPARE(deliveredPaths(spy), (QList<QByteArray>{folder.paths[0], folder.paths[7], folder.paths[6]}));
    QCOMPARE(folder.thumbnailsOnDisk(), 3);
    QVERIFY(!scheduler.cached(folder.paths[3]));
}

void TestThumbnailScheduler::leavingTheFolderDropsPendingAndRunning()
{
    Folder folder(8);
    Gate gate;
    ThumbnailScheduler::Options options = optionsFor(folder, 1);
    ThumbnailScheduler scheduler(options);
    scheduler.setObserver(watching(gate.hook()));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want(folder.paths);
    gate.entered.acquire();
    const quint64 before = scheduler.generation();
    scheduler.cancel();
    QVERIFY(scheduler.generation() != before);
    QCOMPARE(scheduler.pendingCount(), 0);
    gate.open.release();
    waitUntilIdle(scheduler);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);                // the running one's result is dropped
    QVERIFY(!scheduler.cached(folder.paths[0]));
    QCOMPARE(folder.thumbnailsOnDisk(), 1);  // (it was made and stored all the same)

    // The next folder's work runs as usual.
    Folder next(2);
    gate.open.release(2);
    scheduler.want(next.paths);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(deliveredPaths(spy), QList<QByteArray>(next.paths.begin(), next.paths.end()));
}

void TestThumbnailScheduler::resultPostedBeforeLeavingIsDropped()
{
    Folder folder(1);
    ThumbnailScheduler scheduler(optionsFor(folder, 1));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want(folder.paths);
    waitUntilIdle(scheduler); // made and posted, not yet delivered
    scheduler.cancel();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QVERIFY(!scheduler.cached(folder.paths[0]));
}

void TestThumbnailScheduler::wantedAgainWhileLeftWorkRuns()
{
    // The folder is left while one of its thumbnails is being made, and
    // opened again before that job ends: the job's result is dropped with its
    // generation, and the path, wanted again, still comes.
    Folder folder(1);
    Gate gate;
    ThumbnailScheduler scheduler(optionsFor(folder, 1));
    scheduler.setObserver(watching(gate.hook()));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want(folder.paths);
    gate.entered.acquire();
    scheduler.cancel();
    scheduler.want(folder.paths);
    QCOMPARE(scheduler.pendingCount(), 1);
    gate.open.release(2); // the left job, then the new one
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(deliveredPaths(spy), QList<QByteArray>{folder.paths[0]});
    QVERIFY(scheduler.cached(folder.paths[0]));
    waitUntilIdle(scheduler);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
}

void TestThumbnailScheduler::memoryStaysWithinBudget()
{
    Folder folder(8);
    ThumbnailScheduler::Options options = optionsFor(folder, 2);
    options.memoryBudget = 3 * (128 * 96 * 4 + 256); // three thumbnails
    ThumbnailScheduler scheduler(options);
    QCOMPARE(scheduler.memoryBudget(), options.memoryBudget);
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    qint64 most = 0;
    connect(&scheduler, &ThumbnailScheduler::thumbnailReady, this,
            [&]() { most = qMax(most, scheduler.memoryUsed()); });
    scheduler.want(folder.paths);
    QTRY_COMPARE(spy.count(), 8);
    QVERIFY(most > 2 * 128 * 96 * 4);
    QVERIFY(most <= options.memoryBudget);
    int kept = 0;
    for (const QByteArray &path : folder.paths)
        kept += scheduler.cached(path) != nullptr;
    QCOMPARE(kept, 3);
}

void TestThumbnailScheduler::leastRecentlyUsedGoesFirst()
{
    Folder folder(4);
    ThumbnailScheduler::Options options = optionsFor(folder, 1);
    options.memoryBudget = 3 * (128 * 96 * 4 + 256);
    ThumbnailScheduler scheduler(options);
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want({folder.paths[0], folder.paths[1], folder.paths[2]});
    QTRY_COMPARE(spy.count(), 3);
    QVERIFY(scheduler.cached(folder.paths[0])); // shown again: now the most recent
    scheduler.want({folder.paths[3]});
    QTRY_COMPARE(spy.count(), 4);
    QVERIFY(scheduler.cached(folder.paths[0]));
    QVERIFY(!scheduler.cached(folder.paths[1]));
    QVERIFY(scheduler.cached(folder.paths[2]));
    QVERIFY(scheduler.cached(folder.paths[3]));
}

void TestThumbnailScheduler::severalThreadsMakeEveryOne()
{
    Folder folder(20);
    ThumbnailScheduler::Options options = optionsFor(folder, 4);
    std::atomic<int> made{0};
    ThumbnailScheduler scheduler(options);
    scheduler.setObserver(watching([&](const QByteArray &) { ++made; }));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want(folder.paths);
    QTRY_COMPARE(spy.count(), 20);
    QCOMPARE(made.load(), 20);
    QList<QByteArray> delivered = deliveredPaths(spy);
    std::sort(delivered.begin(), delivered.end());
    QCOMPARE(delivered, QList<QByteArray>(folder.paths.begin(), folder.paths.end()));
    waitUntilIdle(scheduler);
    QCOMPARE(folder.thumbnailsOnDisk(), 20);
}

void TestThumbnailScheduler::keptAtTheShownSize()
{
    // Made at the cache's size, kept in memory at the size shown.
    Folder folder(2);
    ThumbnailScheduler::Options options = optionsFor(folder, 1);
    options.displaySide = 64;
    ThumbnailScheduler scheduler(options);
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want(folder.paths);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(scheduler.cached(folder.paths[0])->image.size(), QSize(64, 48));
    QCOMPARE(scheduler.memoryUsed(), 2 * (64 * 48 * 4 + qint64(folder.paths[0].size()) + 128));
    waitUntilIdle(scheduler);
    const ThumbnailCache cache(folder.cacheRoot(), "pelmora");
    QImage stored(QString::fromLocal8Bit(cache.thumbnailPath(folder.paths[0], 128)));
    QCOMPARE(stored.size(), QSize(128, 96));
}

void TestThumbnailScheduler::destroyedWhileWorking()
{
    Folder folder(10);
    Gate gate;
    std::atomic<int> started{0};
    ThumbnailScheduler::Options options = optionsFor(folder, 2);
    auto scheduler = std::make_unique<ThumbnailScheduler>(options);
    scheduler->setObserver(watching([&](const QByteArray &path) {
        ++started;
        gate.hook()(path);
    }));
    QSignalSpy spy(scheduler.get(), &ThumbnailScheduler::thumbnailReady);
    scheduler->want(folder.paths);
    gate.entered.acquire(2); // both workers are making one
    // Let them go on a while after the scheduler began going away (its
    // destructor waits for them), and never leave one waiting.
    std::thread opener([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gate.open.release(10);
    });
    scheduler.reset();
    opener.join();
    QCoreApplication::processEvents();
    QCOMPARE(started.load(), 2);             // the pending eight were dropped
    QCOMPARE(folder.thumbnailsOnDisk(), 2);  // the running two finished
    QCOMPARE(spy.count(), 0);
}

void TestThumbnailScheduler::postedResultNotQueuedAgain()
{
    // Made and on their way to this thread, not yet delivered: wanted again
    // meanwhile (the view asks on each scroll), they are not made twice.
    Folder folder(4);
    std::atomic<int> made{0};
    ThumbnailScheduler::Options options = optionsFor(folder, 2);
    options.memoryBudget = 128 * 96 * 4 + 256; // one thumbnail
    ThumbnailScheduler scheduler(options);
    scheduler.setObserver(watching([&](const QByteArray &) { ++made; }));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want(folder.paths);
    waitUntilIdle(scheduler);
    QCOMPARE(spy.count(), 0);
    scheduler.want(folder.paths);
    QCOMPARE(scheduler.pendingCount(), 0);
    QTRY_COMPARE(spy.count(), 4);
    waitUntilIdle(scheduler);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 4);
    QCOMPARE(made.load(), 4);
    // Delivered, then dropped from memory (only the last is kept) and
    // wanted again: made again (read from the disk cache).
    scheduler.want(folder.paths);
    QTRY_COMPARE(spy.count(), 7);
    QCOMPARE(made.load(), 7);
}

void TestThumbnailScheduler::cacheFilesWrittenAfterTheWanted_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<QList<int>>("onDisk"); // cache files written before each thumbnail is made
    QTest::newRow("all held") << 128 << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("two held") << 2 << QList<int>{0, 0, 0, 1, 2, 3};
    QTest::newRow("none held") << 0 << QList<int>{0, 1, 2, 3, 4, 5};
}

void TestThumbnailScheduler::cacheFilesWrittenAfterTheWanted()
{
    // One worker: each thumbnail wanted is made before any cache file is
    // written, unless more than `held` wait; then the oldest is written first.
    QFETCH(int, held);
    QFETCH(QList<int>, onDisk);
    Folder folder(6);
    ThumbnailScheduler::Options options = optionsFor(folder, 1);
    options.writesHeld = held;
    ThumbnailScheduler scheduler(options);
    QList<int> seen;
    scheduler.setObserver(watching([&](const QByteArray &) { seen << folder.thumbnailsOnDisk(); }));
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    scheduler.want(folder.paths);
    QTRY_COMPARE(spy.count(), 6);
    waitUntilIdle(scheduler);
    QCOMPARE(seen, onDisk);
    QCOMPARE(scheduler.writingCount(), 0);
    QCOMPARE(folder.thumbnailsOnDisk(), 6);
    // Each file whole and keyed to its picture.
    const ThumbnailCache cache(folder.cacheRoot(), "pelmora");
    for (const QByteArray &path : folder.paths) {
        const QImage stored(QString::fromLocal8Bit(cache.thumbnailPath(path, 128)));
        QCOMPARE(stored.size(), QSize(128, 96));
        QCOMPARE(stored.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(ThumbnailCache::uriOf(path)));
    }
}

void TestThumbnailScheduler::leftFolderWrittenAfterTheNext()
{
    // Three of the old folder's thumbnails shown, their cache files still to
    // be written, the fourth being made when the folder is left: the fourth
    // ends as it began, written at once; the three are written after the new
    // folder's thumbnails are made. None of the old folder's arrives.
    Folder folder(4);
    Folder next(2);
    Gate gate;
    ThumbnailScheduler scheduler(optionsFor(folder, 1));
    QList<int> seen;
    scheduler.setObserver(watching([&](const QByteArray &path) {
        seen << folder.thumbnailsOnDisk();
        gate.hook()(path);
    }));
    auto letGo = qScopeGuard([&] { gate.open.release(100); }); // never left waiting, should a check fail
    QSignalSpy spy(&scheduler, &ThumbnailScheduler::thumbnailReady);
    gate.open.release(3);
    scheduler.want(folder.paths);
    gate.entered.acquire(4); // the fourth is being made
    QCOMPARE(scheduler.writingCount(), 3);
    QCOMPARE(folder.thumbnailsOnDisk(), 0);
    scheduler.cancel();
    QCOMPARE(scheduler.writingCount(), 3);
    scheduler.want(next.paths);
    gate.open.release(3);
    QTRY_COMPARE(spy.count(), 2);
    waitUntilIdle(scheduler);
    QCoreApplication::processEvents();
    QCOMPARE(deliveredPaths(spy), QList<QByteArray>(next.paths.begin(), next.paths.end()));
    QCOMPARE(seen, (QList<int>{0, 0, 0, 0, 1, 1}));
    QCOMPARE(folder.thumbnailsOnDisk(), 6); // both folders' files, in the one cache
    const ThumbnailCache cache(folder.cacheRoot(), "pelmora");
    for (const QByteArray &path : folder.paths)
        QVERIFY(QFile::exists(QString::fromLocal8Bit(cache.thumbnailPath(path, 128))));
    QCOMPARE(scheduler.writingCount(), 0);
    for (const QByteArray &path : folder.paths)
        QVERIFY(!scheduler.cached(path));
}

void TestThumbnailScheduler::destroyedDropsUnwritten()
{
    // Going away with three cache files still to write and a fourth
    // thumbnail being made: that one is finished and written, the three are
    // not (they are made again next time).
    Folder folder(4);
    Gate gate;
    auto scheduler = std::make_unique<ThumbnailScheduler>(optionsFor(folder, 1));
    scheduler->setObserver(watching(gate.hook()));
    gate.open.release(3);
    scheduler->want(folder.paths);
    gate.entered.acquire(4);
    QCOMPARE(scheduler->writingCount(), 3);
    std::thread opener([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.open.release();
    });
    scheduler.reset();
    opener.join();
    QCOMPARE(folder.thumbnailsOnDisk(), 1);
    const ThumbnailCache cache(folder.cacheRoot(), "pelmora");
    QVERIFY(QFile::exists(QString::fromLocal8Bit(cache.thumbnailPath(folder.paths[3], 128))));
}

QTEST_GUILESS_MAIN(TestThumbnailScheduler)
#include "tst_thumbnailscheduler.moc"
