// The source list's marks and shot times as the windows receive them: by
// signals on their own thread, for the folders they gave last.
#include "exifjpeg.h"
#include "patternbytes.h"
#include "tempfolder.h"

#include "core/filedmarks/insightcache.h"
#include "core/filedmarks/sourceinsights.h"

#include <QDateTime>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <map>

#include <unistd.h>

// Lets QVariant carry QList<QByteArray>, which lastPlaces reads back with value(); initTestCase
// also registers the type at run time.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// A camera card, a base folder and a cache folder in one temporary folder;
// the insights object made for them records what its workers read.
struct Card : TempTree
{
    // The three folders are paths under the TempTree root and exist only once something is written
    // into them.
    QByteArray base = at("base");
    QByteArray card = at("card");
    QByteArray cache = at("cache");
    QMutex readMutex;
    // Filled from the worker threads through the beforeReading hook, always under readMutex.
    QList<QByteArray> reads; // paths relative to the root

    // Two threads and a 4096-byte read chunk. The hook records every path a worker is about to
    // read and then runs the test's own hook, which can change the file between the listing and
    // the read.
    SourceInsights::Options options(std::function<void(const QByteArray &)> before = {})
    {
        SourceInsights::Options o;
        o.cacheFolder = cache;
        o.threads = 2;
        o.readChunk = 4096;
        o.beforeReading = [this, before](const QByteArray &p) {
            {
                QMutexLocker lock(&readMutex);
                // Strips the root and its slash, so the root plus /card/X.JPG is stored as
                // card/X.JPG.
                reads.append(p.mid(path().size() + 1));
            }
            if (before)
                before(p);
        };
        return o;
    }

    QList<QByteArray> readPaths()
    {
        QMutexLocker lock(&readMutex);
        // Sorted on a copy, so the comparison does not depend on which worker read first.
        QList<QByteArray> sorted = reads;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
};

// Every marksFound the spy saw, the last places of each name.
std::map<QByteArray, QList<QByteArray>> lastPlaces(const QSignalSpy &spy)
{
    std::map<QByteArray, QList<QByteArray>> places;
    for (const QList<QVariant> &signal : spy)
        places[signal.at(0).toByteArray()] = signal.at(1).value<QList<QByteArray>>();
    return places;
}

// Runs the object on the folders until the marks are known.
bool runMarks(SourceInsights &insights, const Card &card, const std::vector<QByteArray> &names)
{
    // The spy is made before setFolders, so a marksDone emitted while setFolders runs is still
    // counted.
    QSignalSpy done(&insights, &SourceInsights::marksDone);
    insights.setFolders(card.base, card.card, names);
    // If the signal already came, the count shows it and no wait is needed; otherwise the test
    // waits up to 20 seconds.
    return done.count() == 1 || done.wait(20000);
}

} // namespace

class TestSourceInsights : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void matchesOnlyTheSameBytes_data();
    void matchesOnlyTheSameBytes();
    void readsOnlyFilesOfASourceSize();
    void placesInNameOrder();
    void warmCacheReadsNothing();
    void changedSinceHashed_data();
    void changedSinceHashed();
    void damagedCacheSetAsideAndRebuilt();
    void namesThatAreNotUtf8();
    void sourceFolderIsATheme();
    void fileGoneOrChangedBeforeItIsRead_data();
    void fileGoneOrChangedBeforeItIsRead();
    void newFoldersCancelTheOldWork();
    void marksOffReadNothing();
    void addNotedAtOnce();
    void themeRenamedAndCopyRemoved();
    void shotTimes();
};

void TestSourceInsights::initTestCase()
{
    qRegisterMetaType<QList<QByteArray>>();
}

// The source file IMG_0001.JPG against one file of a theme (or of somewhere
// the theme list does not look).
void TestSourceInsights::matchesOnlyTheSameBytes_data()
{
    // where is relative to the base folder, how names the change made to the copy's bytes, and
    // filed is the expected mark.
    QTest::addColumn<QByteArray>("where");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("filed");

    const QByteArray place("旅行/旅行012.jpg");
    QTest::newRow("same bytes, other name and extension") << place << "same" << true;
    QTest::newRow("same bytes, upper-case name") << QByteArray("家族/PICT.PNG") << "same" << true;
    QTest::newRow("same size, middle differs") << place << "middle" << false;
    QTest::newRow("same size, first byte differs") << place << "first" << false;
    QTest::newRow("same size, last byte differs") << place << "last" << false;
    QTest::newRow("one byte more") << place << "longer" << false;
    QTest::newRow("one byte less") << place << "shorter" << false;
    // This row and the next four expect no mark. Hidden files, hidden folders, sub-folders of a
    // theme, files loose in the base folder and themes reached through a folder link are not
    // searched.
    QTest::newRow("same bytes, hidden file") << QByteArray("旅行/.copy.jpg") << "same" << false;
    QTest::newRow("same bytes, hidden folder") << QByteArray(".trash/copy.jpg") << "same" << false;
    QTest::newRow("same bytes, in a theme's sub-folder") << QByteArray("旅行/sub/copy.jpg") << "same" << false;
    QTest::newRow("same bytes, loose in the base folder") << QByteArray("copy.jpg") << "same" << false;
    QTest::newRow("same bytes, linked theme") << QByteArray("linked/copy.jpg") << "same" << false;
    // A symlink to a file, placed directly in a theme, is followed and counts as filed.
    QTest::newRow("same bytes, linked file in a theme") << QByteArray("旅行/link.jpg") << "same" << true;
}

void TestSourceInsights::matchesOnlyTheSameBytes()
{
    QFETCH(QByteArray, where);
    QFETCH(QString, how);
    QFETCH(bool, filed);
    Card tree;
    const QByteArray picture = patternBytes(50000, 1);
    QVERIFY(tree.write("card/IMG_0001.JPG", picture));
    // A second source of the same size with other bytes. It must never be marked, whatever the
    // row.
    QVERIFY(tree.write("card/IMG_0002.JPG", patternBytes(50000, 2)));
    // Creates the theme folder, so the base holds a theme in every row.
    QVERIFY(!tree.dir("base/旅行").isEmpty());

    QByteArray bytes = picture;
    if (how == "middle")
        bytes[25000] = char(bytes[25000] ^ 0x01);
    else if (how == "first")
        bytes[0] = char(bytes[0] ^ 0x01);
    else if (how == "last")
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
    else if (how == "longer")
        bytes += 'x';
    else if (how == "shorter")
        bytes.chop(1);
    if (where == "linked/copy.jpg") {
        QVERIFY(tree.write("elsewhere/copy.jpg", bytes));
        // The theme base/linked is a symlink to a folder outside the base.
        QVERIFY(::symlink(tree.at("elsewhere").constData(), tree.at("base/linked").constData()) == 0);
    } else if (where == "旅行/link.jpg") {
        QVERIFY(tree.write("elsewhere/copy.jpg", bytes));
        // A symlink inside the theme points to a file outside the base.
        QVERIFY(::symlink(tree.at("elsewhere/copy.jpg").constData(), tree.at("base/" + where).constData()) == 0);
    } else {
        QVERIFY(tree.write("base/" + where, bytes));
    }

    SourceInsights insights(tree.options());
    QSignalSpy found(&insights, &SourceInsights::marksFound);
    QVERIFY(runMarks(insights, tree, {"IMG_0001.JPG", "IMG_0002.JPG"}));
    std::map<QByteArray, QList<QByteArray>> expected;
    if (filed)
        expected["IMG_0001.JPG"] = {where};
    // For rows that are not filed the expected map is empty, so no marksFound may arrive at all,
    // not even one with an empty list.
    QCOMPARE(lastPlaces(found), expected);
    QCOMPARE(insights.isFiled("IMG_0001.JPG"), filed);
    QCOMPARE(insights.placesOf("IMG_0001.JPG"), filed ? QList<QByteArray>{where} : QList<QByteArray>{});
    QVERIFY(!insights.isFiled("IMG_0002.JPG"));
}

void TestSourceInsights::readsOnlyFilesOfASourceSize()
{
    Card tree;
    QVERIFY(tree.write("card/IMG_0001.JPG", patternBytes(30000, 1)));
    QVERIFY(tree.write("card/IMG_0002.JPG", patternBytes(40000, 2)));
    QVERIFY(tree.write("card/EMPTY.JPG", QByteArray()));
    QVERIFY(tree.write("base/a/same-size.jpg", patternBytes(30000, 3)));
    QVERIFY(tree.write("base/a/other-size.jpg", patternBytes(30001, 1)));
    QVERIFY(tree.write("base/b/empty.jpg", QByteArray()));
    QVERIFY(tree.write("base/b/big.jpg", patternBytes(90000, 4)));
    QVERIFY(tree.write("base/b/copy.jpg", patternBytes(40000, 2)));

    SourceInsights insights(tree.options());
    QSignalSpy found(&insights, &SourceInsights::marksFound);
    QVERIFY(runMarks(insights, tree, {"IMG_0001.JPG", "IMG_0002.JPG", "EMPTY.JPG"}));
    // Only the non-empty source sizes, 30000 and 40000, cause theme files to be read. Files of
    // other sizes and the empty files on both sides are never read.
    QCOMPARE(tree.readPaths(), (QList<QByteArray>{"base/a/same-size.jpg", "base/b/copy.jpg", "card/IMG_0001.JPG",
                                                  "card/IMG_0002.JPG"}));
    // same-size.jpg was read because its size matches, but its bytes differ, so it is not a mark.
    QCOMPARE(lastPlaces(found), (std::map<QByteArray, QList<QByteArray>>{{"IMG_0002.JPG", {"b/copy.jpg"}}}));
}

void TestSourceInsights::placesInNameOrder()
{
    Card tree;
    const QByteArray picture = patternBytes(20000, 7);
    QVERIFY(tree.write("card/P.JPG", picture));
    for (const char *place : {"旅行/旅行10.jpg", "旅行/旅行9.jpg", "家族/x.jpg", "B/y.jpg", "a/z.jpg"})
        QVERIFY(tree.write(QByteArray("base/") + place, picture));
    SourceInsights insights(tree.options());
    QVERIFY(runMarks(insights, tree, {"P.JPG"}));
    // Places are sorted by name with case ignored, so a comes before B, and numbers are compared
    // by value, so 旅行9 comes before 旅行10. The two non-ASCII themes follow the ASCII ones.
    QCOMPARE(insights.placesOf("P.JPG"),
             (QList<QByteArray>{"a/z.jpg", "B/y.jpg", "家族/x.jpg", "旅行/旅行9.jpg", "旅行/旅行10.jpg"}));
}

void TestSourceInsights::warmCacheReadsNothing()
{
    Card tree;
    QVERIFY(tree.write("card/IMG_0001.JPG", patternBytes(30000, 1)));
    QVERIFY(tree.write("card/IMG_0002.JPG", patternBytes(30000, 2)));
    QVERIFY(tree.write("base/t/t001.jpg", patternBytes(30000, 1)));
    QVERIFY(tree.write("base/t/t002.jpg", patternBytes(30000, 3)));
    {
        SourceInsights insights(tree.options());
        QVERIFY(runMarks(insights, tree, {"IMG_0001.JPG", "IMG_0002.JPG"}));
        // Both sources and the two theme files of the same size are read on a cold start.
        QCOMPARE(tree.readPaths().size(), 4);
    }
    // By the time the first object is gone, its digests have been saved.
    QVERIFY(tree.exists("cache/marks.cache"));
    tree.reads.clear();
    SourceInsights again(tree.options());
    QSignalSpy found(&again, &SourceInsights::marksFound);
    QVERIFY(runMarks(again, tree, {"IMG_0001.JPG", "IMG_0002.JPG"}));
    // No file is read, because every stamp is unchanged and its digest comes from the cache.
    QCOMPARE(tree.readPaths(), QList<QByteArray>{});
    QCOMPARE(lastPlaces(found), (std::map<QByteArray, QList<QByteArray>>{{"IMG_0001.JPG", {"t/t001.jpg"}}}));
}

// A file hashed in an earlier run, then changed: its new content counts.
void TestSourceInsights::changedSinceHashed_data()
{
    QTest::addColumn<QByteArray>("changed");
    QTest::addColumn<QList<QByteArray>>("after");
    QTest::newRow("filed copy altered, same size") << QByteArray("base/t/t001.jpg") << QList<QByteArray>{};
    QTest::newRow("other file made a copy") << QByteArray("base/t/t002.jpg")
                                            << QList<QByteArray>{"t/t001.jpg", "t/t002.jpg"};
    QTest::newRow("source altered, same size") << QByteArray("card/IMG_0001.JPG") << QList<QByteArray>{};
}

void TestSourceInsights::changedSinceHashed()
{
    QFETCH(QByteArray, changed);
    QFETCH(QList<QByteArray>, after);
    Card tree;
    QVERIFY(tree.write("card/IMG_0001.JPG", patternBytes(30000, 1)));
    QVERIFY(tree.write("base/t/t001.jpg", patternBytes(30000, 1)));
    QVERIFY(tree.write("base/t/t002.jpg", patternBytes(30000, 3)));
    // All three files get the same whole-second time, so the change below differs from the first
    // run only by a nanosecond.
    for (const char *file : {"card/IMG_0001.JPG", "base/t/t001.jpg", "base/t/t002.jpg"})
        QVERIFY(tree.setModified(file, 1700000000));
    {
        SourceInsights insights(tree.options());
        QVERIFY(runMarks(insights, tree, {"IMG_0001.JPG"}));
        QCOMPARE(insights.placesOf("IMG_0001.JPG"), QList<QByteArray>{"t/t001.jpg"});
    }
    // Rewritten in place (the same inode), its time a nanosecond later.
    QByteArray bytes = changed == "base/t/t002.jpg" ? patternBytes(30000, 1) : patternBytes(30000, 5);
    QFile file(QFile::decodeName(tree.at(changed)));
    // Opened without truncating and written at the same length, so size and inode stay the same.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // One nanosecond later is the only change in the stamp, and it must be enough to drop the
    // cached digest.
    QVERIFY(tree.setModified(changed, 1700000000, 1));

    tree.reads.clear();
    SourceInsights again(tree.options());
    QVERIFY(runMarks(again, tree, {"IMG_0001.JPG"}));
    QCOMPARE(again.placesOf("IMG_0001.JPG"), after);
    // Only the changed file is read; the other two keep their cached digests.
    QCOMPARE(tree.readPaths(), QList<QByteArray>{changed});
}

void TestSourceInsights::damagedCacheSetAsideAndRebuilt()
{
    Card tree;
    QVERIFY(tree.write("card/IMG_0001.JPG", patternBytes(30000, 1)));
    QVERIFY(tree.write("base/t/t001.jpg", patternBytes(30000, 1)));
    QVERIFY(tree.write("base/t/t002.jpg", patternBytes(30000, 2)));
    {
        SourceInsights insights(tree.options());
        QVERIFY(runMarks(insights, tree, {"IMG_0001.JPG"}));
    }
    // Damage the cache so that, trusted, it would say t002 holds the card's
    // bytes: every digest in it made that of the source file.
    QByteArray damaged = TempTree::read(tree.at("cache/marks.cache"));
    // Longer than the 16-byte header plus the 32-byte checksum, so at least one record is present.
    QVERIFY(damaged.size() > 16 + 32);
    // The digest the intact cache holds for the source's stamp, read before the damage.
    const QByteArray sourceDigest = [&] {
        InsightCache cache(tree.cache);
        cache.load();
        return QByteArray(reinterpret_cast<const char *>(cache.digest(FileStamps::of(tree.at("card/IMG_0001.JPG")))->data()), 32);
    }();
    // Records of 88 bytes start at offset 16 and stop before the 32-byte checksum, with the digest
    // 56 bytes into each. Every digest is set to the source's, and the checksum is left as it was,
    // so the file fails its check.
    for (qsizetype record = 16; record + 88 <= damaged.size() - 32; record += 88)
        damaged.replace(record + 56, 32, sourceDigest);
    QVERIFY(tree.write("cache/marks.cache", damaged));

    tree.reads.clear();
    SourceInsights again(tree.options());
    QVERIFY(runMarks(again, tree, {"IMG_0001.JPG"}));
    QCOMPARE(again.placesOf("IMG_0001.JPG"), QList<QByteArray>{"t/t001.jpg"});
    // Three reads, the source and both theme files, as on a cold start.
    QCOMPARE(tree.readPaths().size(), 3); // nothing taken from the damaged file
    QCOMPARE(TempTree::read(tree.at("cache/marks.cache.bad")), damaged);
    InsightCache rebuilt(tree.cache);
    QCOMPARE(rebuilt.load(), InsightCache::Loaded::Read);
    // The rebuilt file holds the three stamps read in this run.
    QCOMPARE(rebuilt.size(), size_t(3));
}

void TestSourceInsights::namesThatAreNotUtf8()
{
    Card tree;
    // The names are used as raw bytes and never converted.
    const QByteArray source("\xff\xfe\x83J\x83\x81\x83\x89.JPG"); // Shift_JIS, not UTF-8
    const QByteArray theme("\xe9t\xe9");                          // Latin-1
    const QByteArray name("\x81\x40.jpg");
    QVERIFY(tree.write("card/" + source, patternBytes(12345, 9)));
    QVERIFY(tree.write("base/" + theme + '/' + name, patternBytes(12345, 9)));
    SourceInsights insights(tree.options());
    QSignalSpy found(&insights, &SourceInsights::marksFound);
    QVERIFY(runMarks(insights, tree, {source}));
    // The names come back byte for byte in the signal, both the source name and the place.
    QCOMPARE(lastPlaces(found), (std::map<QByteArray, QList<QByteArray>>{{source, {theme + '/' + name}}}));
}

// A theme chosen as the source folder: its files stand there, but that is
// not being filed; a copy in another theme is.
void TestSourceInsights::sourceFolderIsATheme()
{
    Card tree;
    QVERIFY(tree.write("base/旅行/旅行001.jpg", patternBytes(30000, 1)));
    QVERIFY(tree.write("base/旅行/旅行002.jpg", patternBytes(30000, 2)));
    QVERIFY(tree.write("base/家族/家族001.jpg", patternBytes(30000, 2)));
    SourceInsights insights(tree.options());
    QSignalSpy found(&insights, &SourceInsights::marksFound);
    QSignalSpy done(&insights, &SourceInsights::marksDone);
    // The source folder is the theme base/旅行 itself.
    insights.setFolders(tree.base, tree.at("base/旅行"), {"旅行001.jpg", "旅行002.jpg"});
    QVERIFY(done.wait(20000));
    // 旅行001 is found only at its own place and gets no mark. 旅行002 matches 家族001 in another theme.
    QCOMPARE(lastPlaces(found), (std::map<QByteArray, QList<QByteArray>>{{"旅行002.jpg", {"家族/家族001.jpg"}}}));
}

// Between the listing and the read, the theme's copy is removed, or
// rewritten so that it would match: in doubt, no mark.
void TestSourceInsights::fileGoneOrChangedBeforeItIsRead_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("removed") << "remove";
    QTest::newRow("made a copy, same size") << "rewrite";
    QTest::newRow("replaced by a copy under the same name") << "replace";
}

void TestSourceInsights::fileGoneOrChangedBeforeItIsRead()
{
    QFETCH(QString, change);
    Card tree;
    const QByteArray picture = patternBytes(30000, 1);
    QVERIFY(tree.write("card/IMG_0001.JPG", picture));
    // For remove, the copy starts equal to the source. For the other rows it starts different and
    // becomes equal just before the read.
    QVERIFY(tree.write("base/t/copy.jpg", change == "remove" ? picture : patternBytes(30000, 2)));
    const QByteArray target = tree.at("base/t/copy.jpg");
    // Runs on a worker just before it reads a path, and acts only on the theme copy.
    auto before = [&](const QByteArray &path) {
        if (path != target)
            return;
        if (change == "remove") {
            ::unlink(target.constData());
        } else if (change == "rewrite") {
            QFile file(QFile::decodeName(target));
            if (file.open(QIODevice::ReadWrite))
                file.write(picture);
        } else {
            // The new file is renamed over the old name, so the path now leads to another inode.
            tree.write("base/t/copy.new", picture);
            ::rename(tree.at("base/t/copy.new").constData(), target.constData());
        }
    };
    SourceInsights insights(tree.options(before));
    QSignalSpy found(&insights, &SourceInsights::marksFound);
    QVERIFY(runMarks(insights, tree, {"IMG_0001.JPG"}));
    // In all three rows the stamp or size taken at listing no longer fits what is read, so no mark
    // is sent.
    QCOMPARE(found.count(), 0);
    QVERIFY(!insights.isFiled("IMG_0001.JPG"));
    // Nothing wrong was kept either: a later run reads the copy as it is now.
    SourceInsights again(tree.options());
    QVERIFY(runMarks(again, tree, {"IMG_0001.JPG"}));
    // A fresh run marks the rewrite and replace rows, because the copy now holds the source's
    // bytes; after a removal nothing is found.
    QCOMPARE(again.isFiled("IMG_0001.JPG"), change != "remove");
}

void TestSourceInsights::newFoldersCancelTheOldWork()
{
    Card tree;
    for (int i = 0; i < 20; ++i) {
        const QByteArray name = QByteArray("IMG_") + QByteArray::number(1000 + i) + ".JPG";
        // Sizes 20000 plus i are all distinct, so each source can match only its own copy.
        QVERIFY(tree.write("card/" + name, patternBytes(20000 + i, quint32(i))));
        QVERIFY(tree.write("base/t/copy" + QByteArray::number(i) + ".jpg", patternBytes(20000 + i, quint32(i))));
    }
    QVERIFY(tree.write("card2/OTHER.JPG", patternBytes(7777, 99)));
    QVERIFY(tree.write("base/u/other.jpg", patternBytes(7777, 99)));

    // The first work's reads wait until the folders have changed.
    QSemaphore started, gate;
    std::atomic<int> oldReads{0};
    auto before = [&](const QByteArray &path) {
        // Reads for the second folders pass freely. Every read of the first work counts in
        // oldReads and then waits at gate.
        if (!path.contains("/card2/") && !path.contains("other.jpg")) {
            // Only the first blocked read releases started.
            if (oldReads.fetch_add(1) == 0)
                started.release();
            gate.acquire();
            // Acquiring and then releasing passes the single permit on, so once opened, every
            // waiting read goes through.
            gate.release();
        }
    };
    SourceInsights insights(tree.options(before));
    QSignalSpy found(&insights, &SourceInsights::marksFound);
    QSignalSpy done(&insights, &SourceInsights::marksDone);
    std::vector<QByteArray> names;
    for (int i = 0; i < 20; ++i)
        names.push_back(QByteArray("IMG_") + QByteArray::number(1000 + i) + ".JPG");
    insights.setFolders(tree.base, tree.card, names);
    // Waits until the first work is blocked in a read.
    QVERIFY(started.tryAcquire(1, 20000));
    QVERIFY(insights.marksBusy());
    // Switches folders while the first work's reads are held at the gate.
    insights.setFolders(tree.base, tree.at("card2"), {"OTHER.JPG"});
    gate.release();
    QVERIFY(done.wait(20000));
    insights.waitForIdle();
    // Only one marksDone arrives: the canceled work sends none, even after waitForIdle.
    QCOMPARE(done.count(), 1);
    QCOMPARE(lastPlaces(found), (std::map<QByteArray, QList<QByteArray>>{{"OTHER.JPG", {"u/other.jpg"}}}));
    // The canceled work stopped reading: no thread went on to another file.
    QVERIFY2(oldReads <= 2, qPrintable(QString::number(oldReads)));
}

void TestSourceInsights::marksOffReadNothing()
{
    Card tree;
    QVERIFY(tree.write("card/IMG_0001.JPG", patternBytes(30000, 1)));
    QVERIFY(tree.write("base/t/copy.jpg", patternBytes(30000, 1)));
    SourceInsights insights(tree.options());
    QSignalSpy found(&insights, &SourceInsights::marksFound);
    // With marks off before setFolders, no mark work starts.
    insights.setMarksShown(false);
    insights.setFolders(tree.base, tree.card, {"IMG_0001.JPG"});
    QVERIFY(!insights.marksBusy());
    // A noted place sends no signal while marks are off.
    insights.noteFiled("IMG_0001.JPG", "t/copy.jpg");
    insights.waitForIdle();
    QCOMPARE(found.count(), 0);
    QCOMPARE(tree.readPaths(), QList<QByteArray>{});
    // No cache file is written while marks are off.
    QVERIFY(!tree.exists("cache/marks.cache"));

    QSignalSpy done(&insights, &SourceInsights::marksDone);
    insights.setMarksShown(true);
    QVERIFY(done.wait(20000));
    // The work started by turning marks on finds the copy on disk.
    QCOMPARE(insights.placesOf("IMG_0001.JPG"), QList<QByteArray>{"t/copy.jpg"});

    QSignalSpy cleared(&insights, &SourceInsights::marksCleared);
    insights.setMarksShown(false);
    // Turning marks off clears them at once: the signal is counted without any wait.
    QCOMPARE(cleared.count(), 1);
    QVERIFY(!insights.isFiled("IMG_0001.JPG"));
}

void TestSourceInsights::addNotedAtOnce()
{
    Card tree;
    QVERIFY(tree.write("card/IMG_0001.JPG", patternBytes(30000, 1)));
    QVERIFY(tree.write("card/IMG_0002.JPG", patternBytes(30000, 2)));
    QVERIFY(!tree.dir("base/旅行").isEmpty());
    SourceInsights insights(tree.options());
    QVERIFY(runMarks(insights, tree, {"IMG_0001.JPG", "IMG_0002.JPG"}));
    QVERIFY(!insights.isFiled("IMG_0001.JPG"));

    // The Add copies it; the mark is there before any work runs.
    QVERIFY(tree.write("base/旅行/旅行001.jpg", patternBytes(30000, 1)));
    QSignalSpy found(&insights, &SourceInsights::marksFound);
    // The mark is sent at once, inside noteFiled, without waiting on a worker.
    insights.noteFiled("IMG_0001.JPG", "旅行/旅行001.jpg");
    QCOMPARE(found.count(), 1);
    QCOMPARE(found.at(0).at(0).toByteArray(), QByteArray("IMG_0001.JPG"));
    QCOMPARE(insights.placesOf("IMG_0001.JPG"), QList<QByteArray>{"旅行/旅行001.jpg"});

    // A second copy adds a place; working the marks out again keeps both.
    QVERIFY(tree.write("base/旅行/旅行002.jpg", patternBytes(30000, 1)));
    insights.noteFiled("IMG_0001.JPG", "旅行/旅行002.jpg");
    // The second place is added to the first, in name order.
    QCOMPARE(insights.placesOf("IMG_0001.JPG"), (QList<QByteArray>{"旅行/旅行001.jpg", "旅行/旅行002.jpg"}));
    QSignalSpy done(&insights, &SourceInsights::marksDone);
    insights.refreshMarks();
    QVERIFY(done.wait(20000));
    // Both copies exist on disk, so working the marks out again keeps both places.
    QCOMPARE(insights.placesOf("IMG_0001.JPG"), (QList<QByteArray>{"旅行/旅行001.jpg", "旅行/旅行002.jpg"}));
    QVERIFY(!insights.isFiled("IMG_0002.JPG"));
}

void TestSourceInsights::themeRenamedAndCopyRemoved()
{
    Card tree;
    QVERIFY(tree.write("card/IMG_0001.JPG", patternBytes(30000, 1)));
    QVERIFY(tree.write("base/旅行/旅行001.jpg", patternBytes(30000, 1)));
    SourceInsights insights(tree.options());
    QVERIFY(runMarks(insights, tree, {"IMG_0001.JPG"}));
    QCOMPARE(insights.placesOf("IMG_0001.JPG"), QList<QByteArray>{"旅行/旅行001.jpg"});

    QVERIFY(::rename(tree.at("base/旅行").constData(), tree.at("base/旅").constData()) == 0);
    QVERIFY(::rename(tree.at("base/旅/旅行001.jpg").constData(), tree.at("base/旅/旅001.jpg").constData()) == 0);
    QSignalSpy found(&insights, &SourceInsights::marksFound);
    QSignalSpy done(&insights, &SourceInsights::marksDone);
    insights.refreshMarks();
    QVERIFY(done.wait(20000));
    // The renamed theme and file are found at their new place, which replaces the old one.
    QCOMPARE(lastPlaces(found), (std::map<QByteArray, QList<QByteArray>>{{"IMG_0001.JPG", {"旅/旅001.jpg"}}}));

    QVERIFY(::unlink(tree.at("base/旅/旅001.jpg").constData()) == 0);
    found.clear();
    insights.refreshMarks();
    QVERIFY(done.wait(20000));
    // An empty place list is sent for the name, which tells a window to drop its mark.
    QCOMPARE(lastPlaces(found), (std::map<QByteArray, QList<QByteArray>>{{"IMG_0001.JPG", {}}}));
    QVERIFY(!insights.isFiled("IMG_0001.JPG"));

    // Another base folder: what was known goes at once.
    QVERIFY(tree.write("base/旅/again.jpg", patternBytes(30000, 1)));
    // The copy under another name is found again in the same theme.
    QVERIFY(runMarks(insights, tree, {"IMG_0001.JPG"}));
    QVERIFY(insights.isFiled("IMG_0001.JPG"));
    QSignalSpy cleared(&insights, &SourceInsights::marksCleared);
    // A base folder that does not exist clears the known marks at once.
    insights.setFolders(tree.at("nowhere"), tree.card, {"IMG_0001.JPG"});
    QCOMPARE(cleared.count(), 1);
    QVERIFY(!insights.isFiled("IMG_0001.JPG"));
    insights.waitForIdle();
    // The work for the new folders, once finished, adds nothing back.
    QVERIFY(!insights.isFiled("IMG_0001.JPG"));
}

void TestSourceInsights::shotTimes()
{
    Card tree;
    // Sub-seconds of "5" add half a second, which is the 500000000 ns below.
    QVERIFY(tree.write("card/IMG_0001.JPG", exifJpegHead("2024:01:02 10:00:00", "5") + patternBytes(1000, 1)));
    QVERIFY(tree.write("card/IMG_0002.JPG", exifJpegHead("2023:12:31 09:00:00") + patternBytes(1000, 2)));
    QVERIFY(tree.write("card/NOEXIF.JPG", patternBytes(1000, 3)));
    // 1500000000 s and 7 ns give the file time 1500000000000000007 ns, used because the file has
    // no Exif.
    QVERIFY(tree.setModified("card/NOEXIF.JPG", 1500000000, 7));
    const std::vector<QByteArray> names{"IMG_0001.JPG", "IMG_0002.JPG", "NOEXIF.JPG"};
    const auto localNs = [](int y, int mo, int d, int h) {
        return QDateTime(QDate(y, mo, d), QTime(h, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000000;
    };
    const std::map<QByteArray, qint64> expected{{"IMG_0001.JPG", localNs(2024, 1, 2, 10) + 500000000},
                                                {"IMG_0002.JPG", localNs(2023, 12, 31, 9)},
                                                {"NOEXIF.JPG", 1500000000000000007ll}};
    for (int run = 0; run < 2; ++run) { // the second from the cache
        tree.reads.clear();
        SourceInsights insights(tree.options());
        // With marks off, only the shot-time work reads files, so the read count below is the
        // card's alone.
        insights.setMarksShown(false);
        QSignalSpy found(&insights, &SourceInsights::shotTimeFound);
        QSignalSpy done(&insights, &SourceInsights::shotTimesDone);
        insights.setFolders(tree.base, tree.card, names);
        // No shot time is sent until the times are wanted.
        QCOMPARE(found.count(), 0); // off until wanted
        insights.setShotTimesWanted(true);
        QVERIFY(done.wait(20000));
        std::map<QByteArray, qint64> got;
        for (const QList<QVariant> &signal : found)
            got[signal.at(0).toByteArray()] = signal.at(1).toLongLong();
        QCOMPARE(got, expected);
        QCOMPARE(insights.shotTimeOf("NOEXIF.JPG"), std::optional<qint64>(1500000000000000007ll));
        // The first run reads the three card files; the second takes every time from the cache and
        // reads none.
        QCOMPARE(tree.readPaths().size(), run == 0 ? 3 : 0);
    }
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestSourceInsights)
#include "tst_sourceinsights.moc"
