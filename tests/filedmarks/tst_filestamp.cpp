// Stamps, the walk of a theme folder's files, and reading a file whole only
// while it stays as stamped.
#include "patternbytes.h"
#include "tempfolder.h"

#include "platform/filestamp.h"

#include <QTest>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

class TestFileStamp : public QObject
{
    Q_OBJECT
private slots:
    void stampFollowsTheFile();
    void folderWalkDeliversPlainFiles();
    void readWholeHandsEveryByte();
    void readWholeRefuses_data();
    void readWholeRefuses();
    void readHeadIsBounded();
};

void TestFileStamp::stampFollowsTheFile()
{
    TempTree tree;
    QVERIFY(tree.write("a.jpg", "12345"));
    // Sets the time down to the nanosecond so that the stamp's full precision is checked.
    QVERIFY(tree.setModified("a.jpg", 1700000000, 123456789));
    const FileStamp stamp = FileStamps::of(tree.at("a.jpg"));
    QVERIFY(stamp.valid());
    QCOMPARE(stamp.size, 5);
    // The stamp keeps the time in nanoseconds: 1700000000 seconds times 10^9 plus 123456789 gives
    // 1700000000123456789.
    QCOMPARE(stamp.mtimeNs, 1700000000123456789ll);
    QVERIFY(stamp.inode != 0);

    QVERIFY(tree.setModified("a.jpg", 1700000000, 123456790));
    QVERIFY(FileStamps::of(tree.at("a.jpg")) != stamp); // a nanosecond tells
    // A missing path and a folder both give a stamp that is not valid.
    QVERIFY(!FileStamps::of(tree.at("missing.jpg")).valid());
    QVERIFY(!tree.dir("folder").isEmpty());
    QVERIFY(!FileStamps::of(tree.at("folder")).valid());
}

void TestFileStamp::folderWalkDeliversPlainFiles()
{
    TempTree tree;
    QVERIFY(tree.write("t/旅行001.jpg", "abc"));
    QVERIFY(tree.write("t/NOTES.TXT", "abcdef"));
    QVERIFY(tree.write(QByteArray("t/\xff\xfe.jpg"), "x"));
    QVERIFY(tree.write("t/.hidden.jpg", "abc"));
    QVERIFY(!tree.dir("t/sub").isEmpty());
    QVERIFY(tree.write("outside.jpg", "1234567"));
    QVERIFY(::symlink(tree.at("outside.jpg").constData(), tree.at("t/linked.jpg").constData()) == 0);
    QVERIFY(::symlink(tree.at("gone.jpg").constData(), tree.at("t/broken.jpg").constData()) == 0);
    QVERIFY(::mkfifo(tree.at("t/fifo").constData(), 0600) == 0);

    std::map<QByteArray, qint64> seen;
    QVERIFY(FileStamps::forEachFile(tree.at("t"), [&](const char *name, const FileStamp &stamp) {
        seen[QByteArray(name)] = stamp.size;
        return true;
    }));
    // Only plain files come through, with links followed to their target: linked.jpg reports the 7
    // bytes of outside.jpg, while the hidden file, the subfolder, the broken link and the FIFO are
    // skipped; a name that is not valid UTF-8 passes as its bytes.
    const std::map<QByteArray, qint64> expected{
        {"旅行001.jpg", 3}, {"NOTES.TXT", 6}, {QByteArray("\xff\xfe.jpg"), 1}, {"linked.jpg", 7}};
    QCOMPARE(seen, expected);
    // A folder that cannot be opened makes the walk answer false.
    QVERIFY(!FileStamps::forEachFile(tree.at("missing"), [](const char *, const FileStamp &) { return true; }));
}

void TestFileStamp::readWholeHandsEveryByte()
{
    TempTree tree;
    const QByteArray bytes = patternBytes(100000, 1);
    QVERIFY(tree.write("a", bytes));
    QByteArray got;
    int pieces = 0;
    // Given the path, the stamp to hold the file to, the largest piece, an empty between-pieces
    // check and a sink for each piece.
    const FileStamps::Read read = FileStamps::readWhole(tree.at("a"), FileStamps::of(tree.at("a")), 4096, {},
                                                        [&](const char *data, size_t length) {
        QVERIFY(length <= 4096);
        got.append(data, qsizetype(length));
        ++pieces;
    });
    QCOMPARE(read, FileStamps::Read::Whole);
    QCOMPARE(got, bytes);
    // 100000 bytes in pieces of at most 4096 need at least 25 pieces: 24 full ones make 98304,
    // leaving 1696 for a 25th.
    QVERIFY(pieces >= 25);
}

// What happens to the file, and when: before it is opened (the stamp taken
// earlier no longer holds), or while it is read (between two pieces).
void TestFileStamp::readWholeRefuses_data()
{
    QTest::addColumn<QString>("change");
    // The expected result is carried as an int, the enum's value.
    QTest::addColumn<int>("expected");
    QTest::newRow("removed before") << "remove" << int(FileStamps::Read::Failed);
    QTest::newRow("rewritten before, same size") << "rewrite" << int(FileStamps::Read::Changed);
    QTest::newRow("rewritten while read, same size") << "rewrite-midway" << int(FileStamps::Read::Changed);
    QTest::newRow("grown while read") << "grow-midway" << int(FileStamps::Read::Changed);
    QTest::newRow("cut while read") << "cut-midway" << int(FileStamps::Read::Changed);
    QTest::newRow("canceled while read") << "cancel-midway" << int(FileStamps::Read::Canceled);
}

void TestFileStamp::readWholeRefuses()
{
    QFETCH(QString, change);
    QFETCH(int, expected);
    TempTree tree;
    const QByteArray bytes = patternBytes(64 * 1024, 2);
    QVERIFY(tree.write("a", bytes));
    // A fixed old time, so that the time alter sets one second later always differs from the
    // stamped one.
    QVERIFY(tree.setModified("a", 1600000000));
    const FileStamp stamp = FileStamps::of(tree.at("a"));

    // Changes the file in place (same inode) and moves its time on.
    auto alter = [&](qsizetype size) {
        QFile file(QFile::decodeName(tree.at("a")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(size));
        QVERIFY(file.seek(size / 2));
        QVERIFY(file.write("changed") == 7);
        file.close();
        QVERIFY(tree.setModified("a", 1600000001));
    };
    // The rows named before change the file ahead of readWhole: a removed file cannot be opened
    // and gives Failed, while a same-size rewrite gives Changed, with only its content and time
    // telling it apart.
    if (change == "remove")
        QVERIFY(::unlink(tree.at("a").constData()) == 0);
    else if (change == "rewrite")
        alter(bytes.size());

    int calls = 0;
    auto between = [&]() {
        // On the third call between pieces of the 64 KiB file, read in 16 pieces of 4096, the
        // change lands partway through the read; answering true asks readWhole to cancel.
        if (++calls == 3) {
            if (change == "rewrite-midway")
                alter(bytes.size());
            else if (change == "grow-midway")
                alter(bytes.size() + 10);
            else if (change == "cut-midway")
                alter(bytes.size() - 10);
            else if (change == "cancel-midway")
                return true;
        }
        return false;
    };
    const FileStamps::Read read = FileStamps::readWhole(tree.at("a"), stamp, 4096, between,
                                                        [](const char *, size_t) {});
    QCOMPARE(int(read), expected);
}

void TestFileStamp::readHeadIsBounded()
{
    TempTree tree;
    const QByteArray bytes = patternBytes(10000, 3);
    QVERIFY(tree.write("a", bytes));
    FileStamp stamp;
    // With a limit of 100 only the first 100 bytes come back, and the stamp out-parameter is
    // filled to match a fresh stamp of the file.
    QCOMPARE(FileStamps::readHead(tree.at("a"), 100, &stamp), bytes.left(100));
    QCOMPARE(stamp, FileStamps::of(tree.at("a")));
    // A limit past the file's 10000 bytes yields the whole file.
    QCOMPARE(FileStamps::readHead(tree.at("a"), 1 << 20, &stamp), bytes);
    // Asked first: told no, it reads nothing but still gives the stamp.
    FileStamp asked;
    QVERIFY(FileStamps::readHead(tree.at("a"), 100, &stamp, [&](const FileStamp &s) {
        asked = s;
        return false;
    }).isEmpty());
    // The check is handed the file's stamp before anything is read.
    QCOMPARE(asked, FileStamps::of(tree.at("a")));
    QCOMPARE(stamp, asked);
    QCOMPARE(FileStamps::readHead(tree.at("a"), 100, &stamp, [](const FileStamp &) { return true; }), bytes.left(100));
    // A missing file gives empty bytes and leaves the stamp not valid.
    QVERIFY(FileStamps::readHead(tree.at("missing"), 100, &stamp).isEmpty());
    QVERIFY(!stamp.valid());
}

QTEST_GUILESS_MAIN(TestFileStamp)
#include "tst_filestamp.moc"
