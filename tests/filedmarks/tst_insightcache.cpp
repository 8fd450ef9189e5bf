// The cache of digests and shot times: kept between runs by stamp, and a
// file that cannot be trusted set aside, never read as if it were sound.
#include "patternbytes.h"
#include "tempfolder.h"

#include "core/filedmarks/insightcache.h"

#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// Builds the stamp the tests key every record by. The defaults give each stamp the same size, time
// and device, so stamps differ by inode alone unless a row passes another field.
FileStamp stampOf(quint64 inode, qint64 size = 1000, qint64 mtimeNs = 1700000000000000001ll, quint64 device = 42)
{
    // The braces take size, device, inode and then the time in nanoseconds, which is not the order
    // of the parameters above.
    return FileStamp{size, device, inode, mtimeNs};
}

ContentDigest digestOf(int seed)
{
    // Equal seeds give equal bytes and so equal digests, which lets a test compare what a reload
    // returns against a digest computed afresh.
    const QByteArray bytes = patternBytes(100, quint32(seed));
    return ContentDigests::ofBytes(bytes.constData(), size_t(bytes.size()));
}

// A cache file with three records, as the program writes it.
QByteArray soundFile()
{
    // An empty folder path gives a cache with no file, as memoryOnly shows, so serialized() yields
    // the bytes without touching the disk.
    InsightCache cache{QByteArray()};
    cache.putDigest(stampOf(1), digestOf(1));
    cache.putShotTime(stampOf(2), 1234567890123456789ll);
    // Stamps 1, 2 and 3 each get at least one fact. Stamp 3 gets both a digest and a shot time,
    // and they share one record, which is how four puts make three records.
    cache.putDigest(stampOf(3), digestOf(3));
    // The negative time checks that a signed value survives the round trip.
    cache.putShotTime(stampOf(3), -5);
    return cache.serialized();
}

// The bytes with their closing checksum made right again.
QByteArray resealed(QByteArray bytes)
{
    // The last 32 bytes are read as a digest of everything before them. Computing it again lets a
    // row change a header or record field and still pass the checksum, so only the field checks
    // can refuse that file.
    const qsizetype body = bytes.size() - 32;
    const ContentDigest sum = ContentDigests::ofBytes(bytes.constData(), size_t(body));
    bytes.replace(body, 32, QByteArray(reinterpret_cast<const char *>(sum.data()), 32));
    return bytes;
}

} // namespace

class TestInsightCache : public QObject
{
    Q_OBJECT
private slots:
    void keptBetweenRuns();
    void anotherStampFindsNothing_data();
    void anotherStampFindsNothing();
    void untrustedFileSetAside_data();
    void untrustedFileSetAside();
    void unwritableFolder();
    void keptFromGrowing();
    void memoryOnly();
};

void TestInsightCache::keptBetweenRuns()
{
    TempTree tree;
    const QByteArray folder = tree.at("cache/pelmora");
    {
        InsightCache cache(folder);
        // A folder that does not exist yet means there is no file, and load reports Nothing rather
        // than SetAside.
        QCOMPARE(cache.load(), InsightCache::Loaded::Nothing);
        cache.putDigest(stampOf(1), digestOf(1));
        cache.putShotTime(stampOf(1), 1500000000123000000ll);
        // One day before the epoch in nanoseconds, a negative time that must come back unchanged.
        cache.putShotTime(stampOf(2), -86400ll * 1000000000);
        // The save creates the nested folder cache/pelmora as well as the file.
        QVERIFY(cache.save());
    }
    struct stat st;
    QVERIFY(::stat((folder + "/marks.cache").constData(), &st) == 0);
    // The file is owner read and write only, and the folder below is owner only.
    QCOMPARE(st.st_mode & 0777, 0600u);
    QVERIFY(::stat(folder.constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
    // Hidden entries are listed too, so a save that left a temporary file behind would fail here.
    QCOMPARE(QDir(QFile::decodeName(folder)).entryList(QDir::Files | QDir::Hidden), QStringList{"marks.cache"});

    InsightCache again(folder);
    QCOMPARE(again.load(), InsightCache::Loaded::Read);
    // Three puts on two stamps give two entries: size counts stamps, not facts.
    QCOMPARE(again.size(), size_t(2));
    QCOMPARE(again.digest(stampOf(1)), std::optional<ContentDigest>(digestOf(1)));
    QCOMPARE(again.shotTime(stampOf(1)), std::optional<qint64>(1500000000123000000ll));
    QCOMPARE(again.shotTime(stampOf(2)), std::optional<qint64>(-86400ll * 1000000000));
    // Stamp 2 was given only a shot time, and a reload does not invent a digest for it.
    QVERIFY(!again.digest(stampOf(2)));
}

void TestInsightCache::anotherStampFindsNothing_data()
{
    QTest::addColumn<FileStamp>("other");
    QTest::newRow("size") << stampOf(1, 1001);
    // A time one nanosecond later is enough to miss, so the full nanosecond value is part of the
    // key.
    QTest::newRow("mtime by a nanosecond") << stampOf(1, 1000, 1700000000000000002ll);
    QTest::newRow("inode") << stampOf(2);
    QTest::newRow("device") << stampOf(1, 1000, 1700000000000000001ll, 43);
}

void TestInsightCache::anotherStampFindsNothing()
{
    QFETCH(FileStamp, other);
    InsightCache cache{QByteArray()};
    cache.putDigest(stampOf(1), digestOf(1));
    cache.putShotTime(stampOf(1), 7);
    QVERIFY(cache.digest(stampOf(1)));
    QVERIFY(!cache.digest(other));
    QVERIFY(!cache.shotTime(other));
}

void TestInsightCache::untrustedFileSetAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray sound = soundFile();
    QByteArray flipped = sound;
    // Byte 40 lies past the 16-byte header, inside the first record. The file is not resealed, so
    // only the checksum can catch the flipped bit.
    flipped[40] = char(flipped[40] ^ 1);
    QByteArray newer = sound;
    // Bytes 8 to 11 hold the format version, little-endian. One past the version this build knows
    // must be refused even with a right checksum.
    qToLittleEndian<quint32>(InsightCache::Version + 1, newer.data() + 8);
    QByteArray moreRecords = sound;
    // Bytes 12 to 15 hold the record count: 4 is claimed where 3 records are written.
    qToLittleEndian<quint32>(4, moreRecords.data() + 12);
    QByteArray foreign = sound;
    foreign.replace(0, 8, "PNGIMAGE");
    // The 16-byte header and the old checksum with no records between them. The count is set to
    // zero, but the checksum still covers the old body, so it does not match.
    QByteArray empty = sound.left(16) + sound.right(32);
    qToLittleEndian<quint32>(0, empty.data() + 12);
    QByteArray noFacts = sound;
    // A record starts at offset 16, and its flags field sits 40 bytes into it. With no flags set
    // the record holds neither fact.
    qToLittleEndian<quint32>(0, noFacts.data() + 16 + 40); // the first record's flags

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("a few bytes") << QByteArray("PELM");
    QTest::newRow("cut short") << sound.left(sound.size() - 1);
    QTest::newRow("longer") << sound + 'x';
    QTest::newRow("a byte flipped") << flipped;
    // The first checksum byte is replaced, so the trailer cannot match the body even if both
    // soundFile calls give equal bytes.
    QTest::newRow("checksum of another file") << sound.left(sound.size() - 32) + soundFile().right(32).replace(0, 1, "?");
    QTest::newRow("newer format, sealed") << resealed(newer);
    QTest::newRow("foreign magic, sealed") << resealed(foreign);
    QTest::newRow("count beyond the records, sealed") << resealed(moreRecords);
    QTest::newRow("a record of nothing, sealed") << resealed(noFacts);
    QTest::newRow("no records, not sealed") << empty;
}

void TestInsightCache::untrustedFileSetAside()
{
    QFETCH(QByteArray, bytes);
    TempTree tree;
    QVERIFY(tree.write("c/marks.cache", bytes));
    {
        InsightCache cache(tree.at("c"));
        // Every row, whether short, damaged or well formed but unacceptable, ends in SetAside with
        // an empty cache.
        QCOMPARE(cache.load(), InsightCache::Loaded::SetAside);
        QCOMPARE(cache.size(), size_t(0));
        QVERIFY(!cache.digest(stampOf(1)));
        QVERIFY(!cache.shotTime(stampOf(2)));
        // The file is renamed to marks.cache.bad with its bytes unchanged, so the damaged file is
        // kept as it was.
        QVERIFY(!tree.exists("c/marks.cache"));
        QCOMPARE(TempTree::read(tree.at("c/marks.cache.bad")), bytes);
        // Rebuilt: the next save writes a sound file in its place.
        cache.putDigest(stampOf(9), digestOf(9));
        QVERIFY(cache.save());
    }
    InsightCache again(tree.at("c"));
    QCOMPARE(again.load(), InsightCache::Loaded::Read);
    QCOMPARE(again.digest(stampOf(9)), std::optional<ContentDigest>(digestOf(9)));
    // Only stamp 9 comes back, so nothing from the set-aside file was carried into the new save.
    QVERIFY(!again.digest(stampOf(1)));
}

void TestInsightCache::unwritableFolder()
{
    TempTree tree;
    // A plain file named taken stops the cache folder taken/pelmora from being created.
    QVERIFY(tree.write("taken", "a file where the folder would be"));
    InsightCache cache(tree.at("taken/pelmora"));
    // A folder that cannot exist still reports Nothing here; the failure shows only at save.
    QCOMPARE(cache.load(), InsightCache::Loaded::Nothing);
    cache.putDigest(stampOf(1), digestOf(1));
    QVERIFY(!cache.save());
    QVERIFY(cache.digest(stampOf(1))); // still known for this run
    // The failed save left the file in the way untouched.
    QCOMPARE(TempTree::read(tree.at("taken")), QByteArray("a file where the folder would be"));
}

// Beyond its limit, a save keeps only the files asked about or added since
// the cache was read.
void TestInsightCache::keptFromGrowing()
{
    TempTree tree;
    {
        // The second argument is the record limit. Three stamps meet it exactly, so the first save
        // keeps them all.
        InsightCache cache(tree.at("c"), 3);
        for (quint64 inode = 1; inode <= 3; ++inode)
            cache.putDigest(stampOf(inode), digestOf(int(inode)));
        QVERIFY(cache.save());
    }
    {
        InsightCache cache(tree.at("c"), 3);
        QCOMPARE(cache.load(), InsightCache::Loaded::Read);
        QCOMPARE(cache.size(), size_t(3));
        // A lookup counts as asking about a stamp, whether or not it finds anything.
        QVERIFY(cache.digest(stampOf(2)));
        QVERIFY(!cache.shotTime(stampOf(3))); // asked about: kept too
        // Stamp 4 brings the entries to four, one over the limit of 3.
        cache.putShotTime(stampOf(4), 44);
        QVERIFY(cache.save());
    }
    InsightCache again(tree.at("c"), 3);
    QCOMPARE(again.load(), InsightCache::Loaded::Read);
    // Stamps 2 and 3 were asked about and stamp 4 was added, so they stay. Stamp 1 was only read
    // from the file, so the save drops it, leaving 3.
    QCOMPARE(again.size(), size_t(3));
    QVERIFY(!again.digest(stampOf(1)));
    QCOMPARE(again.digest(stampOf(2)), std::optional<ContentDigest>(digestOf(2)));
    QCOMPARE(again.digest(stampOf(3)), std::optional<ContentDigest>(digestOf(3)));
    QCOMPARE(again.shotTime(stampOf(4)), std::optional<qint64>(44));
}

void TestInsightCache::memoryOnly()
{
    InsightCache cache{QByteArray()};
    QVERIFY(cache.filePath().isEmpty());
    QCOMPARE(cache.load(), InsightCache::Loaded::Nothing);
    cache.putDigest(stampOf(1), digestOf(1));
    // With no file to write, save still reports success and keeps the entries in memory.
    QVERIFY(cache.save());
    QCOMPARE(cache.digest(stampOf(1)), std::optional<ContentDigest>(digestOf(1)));
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestInsightCache)
#include "tst_insightcache.moc"
