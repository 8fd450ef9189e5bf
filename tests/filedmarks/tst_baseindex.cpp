// The index of the base folder's theme files: which folders count as themes,
// which files are listed, and what it costs a file.
#include "tempfolder.h"

#include "core/filedmarks/baseindex.h"

#include <QTest>

#include <map>
#include <set>

#include <unistd.h>

class TestBaseIndex : public QObject
{
    Q_OBJECT
private slots:
    void themesAndFiles();
    void canceledWalkIsIncomplete();
    void costPerFile();
};

void TestBaseIndex::themesAndFiles()
{
    TempTree tree;
    QVERIFY(tree.write("base/旅行/旅行001.jpg", "12"));
    QVERIFY(tree.write("base/旅行/IMG_0001.JPG", "123"));
    QVERIFY(tree.write("base/旅行/.hidden.jpg", "1"));
    QVERIFY(tree.write("base/旅行/sub/deeper.jpg", "1"));
    QVERIFY(tree.write(QByteArray("base/\xe9t\xe9/\x81.jpg"), "1234"));
    QVERIFY(tree.write("base/.hiddentheme/a.jpg", "1"));
    QVERIFY(tree.write("base/loose.jpg", "1"));
    QVERIFY(tree.write("elsewhere/b.jpg", "1"));
    QVERIFY(!tree.dir("base/empty").isEmpty());
    QVERIFY(::symlink(tree.at("elsewhere").constData(), tree.at("base/linkedtheme").constData()) == 0);

    const BaseIndex index = BaseIndex::ofBaseFolder(tree.at("base"));
    QVERIFY(index.complete());
    const std::set<QByteArray> themes(index.themes().begin(), index.themes().end());
    // A theme is a real folder directly in the base and not hidden: the hidden folder, the
    // symbolic link to a folder elsewhere and the loose file are left out, while an empty folder
    // and one whose name is not valid UTF-8 still count.
    QCOMPARE(themes, (std::set<QByteArray>{"旅行", QByteArray("\xe9t\xe9"), "empty"}));

    std::map<QByteArray, qint64> places;
    for (size_t i = 0; i < index.size(); ++i) {
        places[index.place(i)] = index.file(i).size;
        // Each entry's path is the base joined with its place, and its stamp matches a fresh stamp
        // of that path.
        QCOMPARE(index.path(i), tree.at("base/" + index.place(i)));
        QCOMPARE(index.stamp(i), FileStamps::of(index.path(i)));
    }
    // Only visible files directly in a theme are listed, each with its byte count: the hidden file
    // and the one in a subfolder are not.
    const std::map<QByteArray, qint64> expected{
        {"旅行/旅行001.jpg", 2}, {"旅行/IMG_0001.JPG", 3}, {QByteArray("\xe9t\xe9/\x81.jpg"), 4}};
    QCOMPARE(places, expected);
}

void TestBaseIndex::canceledWalkIsIncomplete()
{
    TempTree tree;
    QVERIFY(tree.write("base/a/1.jpg", "1"));
    QVERIFY(tree.write("base/b/1.jpg", "1"));
    int asked = 0;
    // The cancel check answers false once and then true, so the walk stops early, reports itself
    // incomplete and holds fewer than the two files.
    const BaseIndex index = BaseIndex::ofBaseFolder(tree.at("base"), [&]() { return ++asked > 1; });
    QVERIFY(!index.complete());
    QVERIFY(index.size() < 2);
    QVERIFY(!BaseIndex::ofBaseFolder(tree.at("base"), [] { return true; }).complete());
}

// A file costs the index its stamp and its place in the names, not a
// separate string: at most 100 bytes beyond the name's own bytes.
void TestBaseIndex::costPerFile()
{
    TempTree tree;
    for (int t = 0; t < 20; ++t)
        for (int f = 0; f < 100; ++f)
            QVERIFY(tree.write(QStringLiteral("base/テーマ%1/テーマ%1%2.jpg").arg(t).arg(f, 3, 10, QLatin1Char('0')).toUtf8(), "x"));
    const BaseIndex index = BaseIndex::ofBaseFolder(tree.at("base"));
    QCOMPARE(index.size(), size_t(2000));
    QVERIFY2(index.bytesBeyondNames() <= 100 * index.size(), qPrintable(QString::number(index.bytesBeyondNames())));
    qint64 nameBytes = 0;
    for (size_t i = 0; i < index.size(); ++i)
        nameBytes += index.name(i).size();
    // Names with a two-digit theme number, such as テーマ10000.jpg, take 18 bytes (nine for the three
    // kana, five digits, four for .jpg); themes 0 to 9 have one digit fewer, so 10 themes of 100
    // files lose a byte each: 2000 × 18 − 1000 = 35000.
    QCOMPARE(nameBytes, qint64(2000 * QByteArray("テーマ10000.jpg").size()) - 10 * 100 * 1);
}

QTEST_GUILESS_MAIN(TestBaseIndex)
#include "tst_baseindex.moc"
