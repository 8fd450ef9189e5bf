/*
 * Checks that TextReport::save writes each byte line followed by CR LF, in the given order and
 * byte for byte, and that it replaces an earlier file wholly. It also checks that the returned
 * FileOutcome tells a file that could not be created apart from one that opened but could not be
 * written, carrying the system error number. Each test lays out its files in its own TempTree.
 */
#include "platform/fileoutcome.h"
#include "platform/textreport.h"
#include "tempfolder.h"

#include <QFile>
#include <QTest>

#include <cerrno>

#include <unistd.h>

class TestTextReport : public QObject
{
    Q_OBJECT
private slots:
    void writesLines_data();
    void writesLines();
    void replacesLongerFile();
    void cannotBeCreated_data();
    void cannotBeCreated();
    void cannotBeWritten();
};

void TestTextReport::writesLines_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("expected");
    // Even the last line gets its CR LF, so the file ends in a line break.
    QTest::newRow("one") << QList<QByteArray>{"IMG_1.JPG"} << QByteArray("IMG_1.JPG\r\n");
    QTest::newRow("order and duplicates kept")
        << QList<QByteArray>{"b.jpg", "a.jpg", "b.jpg"} << QByteArray("b.jpg\r\na.jpg\r\nb.jpg\r\n");
    // Bytes as listed: no re-encoding, no byte-order mark.
    QTest::newRow("not UTF-8") << QList<QByteArray>{"\x83\x65\xff.jpg", "写真.jpg"}
                               << QByteArray("\x83\x65\xff.jpg\r\n写真.jpg\r\n");
    // An empty list gives an empty file, not a lone line break.
    QTest::newRow("nothing") << QList<QByteArray>{} << QByteArray();
}

void TestTextReport::writesLines()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, expected);
    TempTree tree;
    const QByteArray path = tree.at("MisCopy.txt");
    // save takes a std::vector, so the QList from the data table is copied into one.
    QVERIFY(TextReport::save(path, std::vector<QByteArray>(lines.begin(), lines.end())).ok());
    QCOMPARE(TempTree::read(path), expected);
}

void TestTextReport::replacesLongerFile()
{
    TempTree tree;
    // The earlier file is longer than the new report, so a save that overwrote without truncating
    // would leave the old tail behind.
    const QByteArray path = tree.file("MisCopy.txt", "a much longer earlier report\r\nwith two lines\r\n");
    QVERIFY(TextReport::save(path, {"x.jpg"}).ok());
    QCOMPARE(TempTree::read(path), QByteArray("x.jpg\r\n"));
}

void TestTextReport::cannotBeCreated_data()
{
    QTest::addColumn<QByteArray>("relative");
    QTest::newRow("missing folder") << QByteArray("gone/MisCopy.txt");
    // cannotBeCreated makes "folder" a directory before building the path, so opening it as a file
    // fails.
    QTest::newRow("name taken by a folder") << QByteArray("folder");
}

void TestTextReport::cannotBeCreated()
{
    QFETCH(QByteArray, relative);
    TempTree tree;
    tree.dir("folder");
    const QByteArray path = tree.at(relative);
    const FileOutcome outcome = TextReport::save(path, {"x.jpg"});
    QCOMPARE(outcome.kind, FileOutcome::Kind::NotCreated);
    // Only a nonzero errno is required, since the two rows fail with different system errors.
    QVERIFY(outcome.systemError != 0);
}

void TestTextReport::cannotBeWritten()
{
    if (!QFile::exists("/dev/full"))
        SKIP_UNLESS_REQUIRED("no /dev/full here");
    // A report that opens but whose disk is full.
    TempTree tree;
    const QByteArray path = tree.at("MisCopy.txt");
    // The report's name is a link to /dev/full, so save opens through it and the open succeeds,
    // but the first write fails with ENOSPC.
    QVERIFY(::symlink("/dev/full", path.constData()) == 0);
    const FileOutcome outcome = TextReport::save(path, {"x.jpg"});
    QCOMPARE(outcome.kind, FileOutcome::Kind::NotWritten);
    QCOMPARE(outcome.systemError, ENOSPC);
}

QTEST_GUILESS_MAIN(TestTextReport)

#include "tst_textreport.moc"
