// The content digests are SHA-256: known digests of known contents, whether
// the bytes come at once or from a file read in chunks of any size.
#include "tempfolder.h"

#include "core/filedmarks/contentdigest.h"

#include <QTest>

class TestContentDigest : public QObject
{
    Q_OBJECT
private slots:
    void knownDigests_data();
    void knownDigests();
    void changedFileGivesNone();
};

namespace {

QByteArray hex(const ContentDigest &digest)
{
    // Lowercase hex of the digest's bytes, to compare with the expected strings.
    return QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex();
}

} // namespace

void TestContentDigest::knownDigests_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("chunk");
    QTest::addColumn<QByteArray>("digest");
    // Expected digests as lowercase hex. The million rows read the file in one chunk covering it
    // all, and in a chunk size that does not divide it: 15 full chunks of 65537 make 983055,
    // leaving 16945.
    const QByteArray empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    const QByteArray abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const QByteArray million = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    QTest::newRow("empty") << QByteArray() << qint64(4096) << empty;
    QTest::newRow("abc") << QByteArray("abc") << qint64(4096) << abc;
    QTest::newRow("abc a byte at a time") << QByteArray("abc") << qint64(1) << abc;
    QTest::newRow("a million a's, one chunk") << QByteArray(1000000, 'a') << qint64(1000000) << million;
    QTest::newRow("a million a's, odd chunks") << QByteArray(1000000, 'a') << qint64(65537) << million;
}

void TestContentDigest::knownDigests()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, chunk);
    QFETCH(QByteArray, digest);
    // The digest of the bytes in memory and the digest of the same bytes read back from a file
    // with the row's chunk size must both equal the expected one; a cancel check that always
    // answers false lets the file read run to its end.
    QCOMPARE(hex(ContentDigests::ofBytes(content.constData(), size_t(content.size()))), digest);
    TempTree tree;
    const QByteArray path = tree.file("picture.jpg", content);
    const std::optional<ContentDigest> ofFile
        = ContentDigests::ofFile(path, FileStamps::of(path), chunk, [] { return false; });
    QVERIFY(ofFile.has_value());
    QCOMPARE(hex(*ofFile), digest);
}

void TestContentDigest::changedFileGivesNone()
{
    TempTree tree;
    const QByteArray path = tree.file("picture.jpg", "before");
    const FileStamp stamp = FileStamps::of(path);
    QVERIFY(tree.write("picture.jpg", "after, and longer"));
    // The stamp was taken of the file holding "before"; after the rewrite the file is longer and
    // no longer matches it, so no digest is given, and a missing file gives none either.
    QVERIFY(!ContentDigests::ofFile(path, stamp, 4096, [] { return false; }).has_value());
    QVERIFY(!ContentDigests::ofFile(tree.at("missing.jpg"), stamp, 4096, [] { return false; }).has_value());
}

QTEST_GUILESS_MAIN(TestContentDigest)
#include "tst_contentdigest.moc"
