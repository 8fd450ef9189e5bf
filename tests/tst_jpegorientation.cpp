#include "core/picture/jpegdecoder.h"
#include "core/picture/picture.h"
#include "testpictures.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <cstring>

// Camera pictures carry their Exif orientation in an APP1 segment; the
// decoder stands them upright. The Exif blocks are written here byte by byte.

namespace {

using TestPictures::exifOrientation;
using TestPictures::JpegInk;

const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), Yellow = qRgb(255, 255, 0);

// 32 x 16: red, green above blue, yellow; each quadrant fills whole blocks.
QImage quadrants()
{
    QImage picture(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            picture.setPixel(x, y, y < 8 ? (x < 16 ? Red : Green) : (x < 16 ? Blue : Yellow));
    return picture;
}

// Gradients and edges, every pixel different from its neighbours.
QImage gradients(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, ((x / 5 + y / 3) % 2) * 160 + (x * y) % 64));
    return picture;
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 8 && qAbs(qGreen(a) - qGreen(b)) <= 8 && qAbs(qBlue(a) - qBlue(b)) <= 8;
}

// The picture stood upright by Qt's own transforms: a quarter turn clockwise
// for 6, with mirrorings for the others.
QImage upright(const QImage &stored, int orientation)
{
    const QImage quarter = orientation >= 5 ? stored.transformed(QTransform().rotate(90)) : stored;
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return stored.mirrored(true, true);
    case 4: return stored.mirrored(false, true);
    case 5: return quarter.mirrored(true, false);
    case 6: return quarter;
    case 7: return quarter.mirrored(false, true);
    case 8: return quarter.mirrored(true, true);
    default: return stored;
    }
}

// Byte-order-aware writers for the damaged Exif blocks.
struct Tiff
{
    QByteArray bytes;
    void put16(quint32 v) { bytes.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
    void put32(quint32 v) { put16(v & 0xFFFF); put16(v >> 16); }
    void entry(quint32 tag, quint32 type, quint32 count, quint32 value)
    {
        put16(tag);
        put16(type);
        put32(count);
        if (type == 3) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    }
};

QByteArray exifHeader()
{
    return QByteArray("Exif\0\0", 6);
}

} // namespace

class TestJpegOrientation : public QObject
{
    Q_OBJECT
private slots:
    void quadrantsStandUpright_data();
    void quadrantsStandUpright();
    void everyPixelInPlace_data();
    void everyPixelInPlace();
    void damagedOrMissingTagShowsAsStored_data();
    void damagedOrMissingTagShowsAsStored();
    void fileIsOnlyRead();
};

void TestJpegOrientation::quadrantsStandUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRgb>>("corners"); // top left, top right, bottom left, bottom right

    const QSize wide(32, 16), tall(16, 32);
    QTest::newRow("1 as stored") << 1 << false << wide << QList<QRgb>{Red, Green, Blue, Yellow};
    QTest::newRow("2 mirrored") << 2 << false << wide << QList<QRgb>{Green, Red, Yellow, Blue};
    QTest::newRow("3 half a turn") << 3 << false << wide << QList<QRgb>{Yellow, Blue, Green, Red};
    QTest::newRow("4 upside down") << 4 << false << wide << QList<QRgb>{Blue, Yellow, Red, Green};
    QTest::newRow("5 main diagonal") << 5 << false << tall << QList<QRgb>{Red, Blue, Green, Yellow};
    QTest::newRow("6 quarter clockwise") << 6 << false << tall << QList<QRgb>{Blue, Red, Yellow, Green};
    QTest::newRow("7 other diagonal") << 7 << false << tall << QList<QRgb>{Yellow, Green, Blue, Red};
    QTest::newRow("8 quarter anticlockwise") << 8 << false << tall << QList<QRgb>{Green, Yellow, Red, Blue};
    QTest::newRow("6 big-endian") << 6 << true << tall << QList<QRgb>{Blue, Red, Yellow, Green};
    QTest::newRow("3 big-endian") << 3 << true << wide << QList<QRgb>{Yellow, Blue, Green, Red};
}

void TestJpegOrientation::quadrantsStandUpright()
{
    QFETCH(int, orientation);
    QFETCH(bool, bigEndian);
    QFETCH(QSize, size);
    QFETCH(QList<QRgb>, corners);

    const QByteArray data = TestPictures::jpegOf(quadrants(), JpegInk::Rgb, exifOrientation(orientation, bigEndian));
    const Jpeg::Header header = Jpeg::readHeader(data);
    QCOMPARE(QSize(header.width, header.height), size);
    QCOMPARE(header.orientation, orientation);

    Picture holder;
    holder.loadJpeg(data);
    QCOMPARE(holder.size(), size); // known before decoding: the preview fits it
    const QImage image = holder.image();
    QCOMPARE(image.size(), size);
    QCOMPARE(holder.size(), size);

    // Each quadrant's middle, away from the edges between them.
    const int w = size.width(), h = size.height();
    const QPoint middles[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(image.pixel(middles[i]), corners[i]),
                 qPrintable(QStringLiteral("quadrant %1: %2 instead of %3")
                                .arg(i).arg(image.pixel(middles[i]), 8, 16).arg(corners[i], 8, 16)));
    // The very corners too: nothing shifted by a row or a column.
    const QPoint ends[4] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(image.pixel(ends[i]), corners[i]), qPrintable(QStringLiteral("corner %1").arg(i)));
}

// Every pixel lands where Qt's transforms put it, compared exactly with the
// decoding of the same picture without orientation: for colour and palette
// decodings, CMYK ones, odd sizes that end in a part of the strip of rows the
// decoder turns, and a picture large enough for memory of its own.
void TestJpegOrientation::everyPixelInPlace_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("ink");
    QTest::addColumn<bool>("palette");
    QTest::addColumn<int>("orientation");

    const QImage small = gradients(37, 21), tall = gradients(50, 150);
    for (int o = 1; o <= 8; ++o) {
        QTest::addRow("37x21 %d", o) << small << int(JpegInk::Rgb) << false << o;
        QTest::addRow("37x21 palette %d", o) << small << int(JpegInk::Rgb) << true << o;
        QTest::addRow("50x150 %d", o) << tall << int(JpegInk::Rgb) << false << o;
        QTest::addRow("50x150 palette %d", o) << tall << int(JpegInk::Rgb) << true << o;
        QTest::addRow("CMYK 37x21 %d", o) << small << int(JpegInk::Cmyk) << false << o;
        QTest::addRow("Adobe CMYK 50x150 %d", o) << tall << int(JpegInk::AdobeCmyk) << false << o;
        QTest::addRow("CMYK 50x150 palette %d", o) << tall << int(JpegInk::Cmyk) << true << o;
    }
    const QImage large = gradients(1400, 900);
    QTest::newRow("1400x900 6") << large << int(JpegInk::Rgb) << false << 6;
    QTest::newRow("1400x900 3") << large << int(JpegInk::Rgb) << false << 3;
    QTest::newRow("1400x900 CMYK 8") << large << int(JpegInk::Cmyk) << false << 8;
}

void TestJpegOrientation::everyPixelInPlace()
{
    QFETCH(QImage, picture);
    QFETCH(int, ink);
    QFETCH(bool, palette);
    QFETCH(int, orientation);

    const QImage stored = Jpeg::decode(TestPictures::jpegOf(picture, JpegInk(ink)), palette);
    const QImage image = Jpeg::decode(TestPictures::jpegOf(picture, JpegInk(ink), exifOrientation(orientation)), palette);
    QCOMPARE(image.format(), stored.format());
    const QImage expected = upright(stored, orientation);
    QCOMPARE(image.size(), expected.size());
    QCOMPARE(image.colorTable(), expected.colorTable());
    for (int y = 0; y < image.height(); ++y)
        if (std::memcmp(image.constScanLine(y), expected.constScanLine(y), size_t(image.width() * image.depth() / 8)) != 0)
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
}

// A tag that is missing, damaged or out of range, or an Exif block that
// cannot be read, leaves the picture as stored.
void TestJpegOrientation::damagedOrMissingTagShowsAsStored_data()
{
    QTest::addColumn<QByteArray>("app1");

    QTest::newRow("no APP1 segment") << QByteArray();
    QTest::newRow("value 0") << exifOrientation(0);
    QTest::newRow("value 9") << exifOrientation(9);
    QTest::newRow("value 65535") << exifOrientation(65535);
    QTest::newRow("value 256 + 6 big-endian") << exifOrientation(0x0106, true);
    QTest::newRow("cut in the tag") << exifOrientation(6).left(20);
    QTest::newRow("cut after the count") << exifOrientation(6).left(16);
    QTest::newRow("header only") << exifHeader();
    QTest::newRow("no byte order") << exifOrientation(6).replace(6, 2, "XY");
    {
        QByteArray b = exifOrientation(6);
        b[10] = char(0xF0); // the first directory far past the end
        QTest::newRow("directory past the end") << b;
    }
    {
        Tiff t;
        t.bytes = exifHeader() + "II";
        t.put16(42);
        t.put32(8);
        t.put16(1);
        t.entry(0x0112, 4, 1, 6); // LONG instead of SHORT
        t.put32(0);
        QTest::newRow("LONG instead of SHORT") << t.bytes;
    }
    {
        Tiff t;
        t.bytes = exifHeader() + "II";
        t.put16(42);
        t.put32(8);
        t.put16(1);
        t.entry(0x0112, 3, 0, 6); // no value
        t.put32(0);
        QTest::newRow("count 0") << t.bytes;
    }
    {
        // The orientation of the thumbnail (second directory) is not the picture's.
        Tiff t;
        t.bytes = exifHeader() + "II";
        t.put16(42);
        t.put32(8);
        t.put16(1);
        t.entry(0x0128, 3, 1, 2); // resolution unit: inches
        t.put32(8 + 2 + 12 + 4);  // the next directory
        t.put16(1);
        t.entry(0x0112, 3, 1, 6);
        t.put32(0);
        QTest::newRow("in the thumbnail's directory only") << t.bytes;
    }
    QTest::newRow("not an Exif block") << QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42);
    QTest::newRow("Exif misspelt") << exifOrientation(6).replace(0, 4, "Exit");
}

void TestJpegOrientation::damagedOrMissingTagShowsAsStored()
{
    QFETCH(QByteArray, app1);
    const QByteArray plain = TestPictures::jpegOf(quadrants());
    const QByteArray data = TestPictures::jpegOf(quadrants(), JpegInk::Rgb, app1);
    const Jpeg::Header header = Jpeg::readHeader(data);
    QCOMPARE(header.orientation, 1);
    QCOMPARE(QSize(header.width, header.height), QSize(32, 16));
    Picture holder;
    holder.loadJpeg(data);
    QCOMPARE(holder.size(), QSize(32, 16));
    QCOMPARE(holder.image(), Jpeg::decode(plain));
}

// Loading and drawing a turned picture from a file leaves the file as it was,
// and the Exif block is found after another APP1 segment (XMP) as well.
void TestJpegOrientation::fileIsOnlyRead()
{
    QByteArray data = TestPictures::jpegOf(quadrants(), JpegInk::Rgb, exifOrientation(6));
    // Another APP1 segment before the Exif one, right after the start marker.
    const QByteArray xmp("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42);
    const int length = int(xmp.size()) + 2;
    data.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + xmp);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    const QDateTime modified = QFileInfo(path).lastModified();

    Picture holder;
    holder.loadFile(QFile::encodeName(path));
    QCOMPARE(holder.size(), QSize(16, 32));
    QVERIFY(near(holder.image().pixel(12, 4), Red));

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

QTEST_GUILESS_MAIN(TestJpegOrientation)
#include "tst_jpegorientation.moc"
