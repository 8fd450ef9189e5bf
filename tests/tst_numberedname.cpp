/*
 * Checks the core's naming rules: reading a serial back out of a theme picture's name, converting
 * text to a 32-bit integer, building a numbered name, splitting a name into stem and extension,
 * and mapping extensions to picture kinds. Each test slot has a _data slot whose rows QTest feeds
 * in one at a time through QFETCH, so a failure is reported under the row's name. No files or
 * windows are involved.
 */
#include "core/numberedname.h"
#include "core/picture/picturekind.h"

#include <QTest>

// Registers the enum with Qt's meta-type system; without it QTest cannot hold PictureKinds::Kind
// in the data column that pictureExt_data adds.
Q_DECLARE_METATYPE(PictureKinds::Kind)

using namespace NumberedNames;

class TestNumberedName : public QObject
{
    Q_OBJECT
private slots:
    void numberOfName_data();
    void numberOfName();
    void conversion_data();
    void conversion();
    void numberedName_data();
    void numberedName();
    void extension_data();
    void extension();
    void pictureExt_data();
    void pictureExt();
};

// Here -1 means the name carries no serial; the "minus one" row shows that a name whose tail
// really reads -1 gives the same value.
void TestNumberedName::numberOfName_data()
{
    QTest::addColumn<QByteArray>("theme");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("serial");
    const QByteArray trip("Trip");
    QTest::newRow("plain") << trip << QByteArray("Trip001.jpg") << 1;
    QTest::newRow("zero") << trip << QByteArray("Trip000.jpg") << 0;
    // The first theme-length bytes are skipped, not compared: "TRIP012.JPG" drops "TRIP", then
    // ".JPG", and "012" reads as 12.
    QTest::newRow("prefix not compared") << trip << QByteArray("TRIP012.JPG") << 12;
    QTest::newRow("four digits") << trip << QByteArray("Trip1000.jpg") << 1000;
    QTest::newRow("no extension") << trip << QByteArray("Trip001") << 1;
    QTest::newRow("empty tail") << trip << QByteArray("Trip.jpg") << -1;
    QTest::newRow("bare theme") << trip << QByteArray("Trip") << -1;
    // Blanks before the digits are skipped but blanks after them are not, as in toInt32's rows
    // below.
    QTest::newRow("leading blank") << trip << QByteArray("Trip 7.jpg") << 7;
    QTest::newRow("trailing blank") << trip << QByteArray("Trip7 .jpg") << -1;
    QTest::newRow("trailing letter") << trip << QByteArray("Trip001a.jpg") << -1;
    // Only the last extension comes off, so "001.jpg" is left, and that is no number.
    QTest::newRow("only last extension removed") << trip << QByteArray("Trip001.jpg.bak") << -1;
    QTest::newRow("negative") << trip << QByteArray("Trip-5.jpg") << -5;
    QTest::newRow("plus") << trip << QByteArray("Trip+3.jpg") << 3;
    QTest::newRow("minus one") << trip << QByteArray("Trip-1.jpg") << -1;
    // The tail goes through toInt32, so its hex prefixes hold here too: "X1F" is 31 and "$10" is
    // 16.
    QTest::newRow("hex X") << trip << QByteArray("TripX1F.jpg") << 31;
    QTest::newRow("hex dollar") << trip << QByteArray("Trip$10.jpg") << 16;
    QTest::newRow("prefix without digits") << trip << QByteArray("Tripx.jpg") << -1;
    // 2147483648 is one past the largest 32-bit int, so the conversion fails and no serial is
    // read.
    QTest::newRow("out of range") << trip << QByteArray("Trip2147483648.jpg") << -1;
    QTest::newRow("not a number") << trip << QByteArray("TripNotes.txt") << -1;
    QTest::newRow("shorter than theme") << trip << QByteArray("Tr.jpg") << -1;
    // Byte counts: "写真" is six bytes in UTF-8.
    QTest::newRow("multibyte theme") << QByteArray("写真") << QByteArray("写真042.jpg") << 42;
}

void TestNumberedName::numberOfName()
{
    QFETCH(QByteArray, theme);
    QFETCH(QByteArray, name);
    QFETCH(int, serial);
    QCOMPARE(serialOf(name, theme), serial);
}

// A failing row carries 0 in the value column; conversion compares the value only when ok is true.
void TestNumberedName::conversion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("max") << QByteArray("2147483647") << true << 2147483647;
    QTest::newRow("min") << QByteArray("-2147483648") << true << int(-2147483647 - 1);
    QTest::newRow("below min") << QByteArray("-2147483649") << false << 0;
    QTest::newRow("leading zeros") << QByteArray("000000000000042") << true << 42;
    QTest::newRow("0x") << QByteArray("0x1f") << true << 31;
    QTest::newRow("0X") << QByteArray("0XFF") << true << 255;
    // Hex text is read as a 32-bit pattern: "$FFFFFFFF" gives -1 and "x80000000" the lowest int,
    // while nine significant digits fail. Leading zeros do not count toward that width.
    QTest::newRow("hex two's complement") << QByteArray("$FFFFFFFF") << true << -1;
    QTest::newRow("hex 80000000") << QByteArray("x80000000") << true << int(-2147483647 - 1);
    QTest::newRow("hex too wide") << QByteArray("$100000000") << false << 0;
    QTest::newRow("hex leading zeros") << QByteArray("$000000000001") << true << 1;
    // A sign may stand only before decimal digits, and it must touch them.
    QTest::newRow("sign before hex") << QByteArray("-$10") << false << 0;
    QTest::newRow("blank after sign") << QByteArray("- 5") << false << 0;
    QTest::newRow("lone sign") << QByteArray("-") << false << 0;
    QTest::newRow("lone 0x") << QByteArray("0x") << false << 0;
    // Only spaces are skipped before the number; a tab fails, and so does text that is empty or
    // all spaces.
    QTest::newRow("blanks only") << QByteArray("   ") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    QTest::newRow("tab not skipped") << QByteArray("\t5") << false << 0;
    QTest::newRow("bad hex digit") << QByteArray("$1G") << false << 0;
    QTest::newRow("zero") << QByteArray("0") << true << 0;
}

void TestNumberedName::conversion()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // toInt32 gives an empty optional on any failure rather than a fallback value.
    const std::optional<std::int32_t> result = toInt32(text);
    QCOMPARE(result.has_value(), ok);
    if (ok)
        QCOMPARE(*result, value);
}

// The serial is padded to at least three digits; a wider serial keeps all its digits.
void TestNumberedName::numberedName_data()
{
    QTest::addColumn<int>("serial");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("7 .JPG") << 7 << QByteArray(".JPG") << QByteArray("Trip007.JPG");
    QTest::newRow("no extension") << 7 << QByteArray() << QByteArray("Trip007");
    QTest::newRow("0") << 0 << QByteArray(".jpg") << QByteArray("Trip000.jpg");
    QTest::newRow("42") << 42 << QByteArray(".jpg") << QByteArray("Trip042.jpg");
    QTest::newRow("1000") << 1000 << QByteArray(".jpg") << QByteArray("Trip1000.jpg");
    QTest::newRow("123456") << 123456 << QByteArray(".bmp") << QByteArray("Trip123456.bmp");
    // For a negative serial the minus comes first and the digits are padded after it: -4 gives
    // "-004", while -1234 needs no padding.
    QTest::newRow("-4") << -4 << QByteArray(".jpg") << QByteArray("Trip-004.jpg");
    QTest::newRow("-1234") << -1234 << QByteArray(".jpg") << QByteArray("Trip-1234.jpg");
    // The lowest int prints in full, and an empty extension adds nothing after it.
    QTest::newRow("min") << int(-2147483647 - 1) << QByteArray() << QByteArray("Trip-2147483648");
}

void TestNumberedName::numberedName()
{
    QFETCH(int, serial);
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, expected);
    QCOMPARE(NumberedNames::numberedName("Trip", serial, extension), expected);
}

// The extension starts at the last dot and keeps that dot; the stem is everything before it.
void TestNumberedName::extension_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("stem");
    QTest::newRow("camera") << QByteArray("IMG_0012.JPG") << QByteArray(".JPG") << QByteArray("IMG_0012");
    QTest::newRow("none") << QByteArray("README") << QByteArray() << QByteArray("README");
    QTest::newRow("several dots") << QByteArray("a.tar.gz") << QByteArray(".gz") << QByteArray("a.tar");
    QTest::newRow("trailing dot") << QByteArray("name.") << QByteArray(".") << QByteArray("name");
    // A name whose only dot comes first is all extension and has an empty stem.
    QTest::newRow("leading dot") << QByteArray(".profile") << QByteArray(".profile") << QByteArray();
    // A dot before the last slash belongs to a folder, so "README" here has no extension at all.
    QTest::newRow("dot in folder") << QByteArray("/photos.old/README") << QByteArray() << QByteArray("/photos.old/README");
}

void TestNumberedName::extension()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, stem);
    QCOMPARE(Paths::extension(name), extension);
    QCOMPARE(Paths::withoutExtension(name), stem);
}

void TestNumberedName::pictureExt_data()
{
    using Kind = PictureKinds::Kind;
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<PictureKinds::Kind>("kind");
    // Case does not matter: ".jpg", ".JPG" and ".Jpg" all map to Jpeg.
    for (const char *jpeg : {".jpg", ".JPG", ".Jpg", ".jpeg", ".JPEG", ".jpe", ".jfif", ".JFIF"})
        QTest::newRow(jpeg) << QByteArray(jpeg) << Kind::Jpeg;
    for (const char *bmp : {".bmp", ".BMP"})
        QTest::newRow(bmp) << QByteArray(bmp) << Kind::Bitmap;
    for (const char *heif : {".heic", ".HEIC", ".heif", ".hif", ".avif", ".AVIF"})
        QTest::newRow(heif) << QByteArray(heif) << Kind::Heif;
    for (const char *qt : {".png", ".PNG", ".webp", ".tif", ".tiff", ".TIFF", ".gif", ".GIF"})
        QTest::newRow(qt) << QByteArray(qt) << Kind::QtImage;
    for (const char *raw : {".dng", ".cr2", ".CR2", ".cr3", ".nef", ".NEF", ".nrw", ".arw", ".orf", ".rw2", ".raf",
                            ".pef", ".srw", ".SRW"})
        QTest::newRow(raw) << QByteArray(raw) << Kind::Raw;
    for (const char *video : {".mp4", ".MP4", ".mov", ".MOV", ".m4v", ".mts", ".MTS", ".m2ts", ".avi", ".3gp"})
        QTest::newRow(video) << QByteArray(video) << Kind::Video;
    // The empty extension cannot name its own row, so that row is called "empty". Names without a
    // leading dot, near misses such as ".jpg2" or ".heics", and a doubled extension all map to
    // None.
    for (const char *no : {"", ".", "jpg", ".txt", ".jpg2", ".jp", ".mp3", ".heics", ".raw", ".jpg.txt"})
        QTest::newRow(*no ? no : "empty") << QByteArray(no) << Kind::None;
}

void TestNumberedName::pictureExt()
{
    QFETCH(QByteArray, extension);
    QFETCH(PictureKinds::Kind, kind);
    QCOMPARE(PictureKinds::kindOf(extension), kind);
    // Every picture has a preview; videos only a thumbnail; both are renumbered.
    const bool picture = kind != PictureKinds::Kind::None && kind != PictureKinds::Kind::Video;
    // Video is the only kind that is numbered and has a thumbnail, yet is not a picture extension.
    QCOMPARE(PictureKinds::isPictureExtension(extension), picture);
    QCOMPARE(PictureKinds::hasThumbnail(extension), kind != PictureKinds::Kind::None);
    QCOMPARE(PictureKinds::isNumbered(extension), kind != PictureKinds::Kind::None);
}

// Runs the tests under a QCoreApplication, since none of them needs a window.
QTEST_GUILESS_MAIN(TestNumberedName)
#include "tst_numberedname.moc"
