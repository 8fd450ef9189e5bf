/*
 * Tests thumbnail making and the shared thumbnail cache. Making covers sizing to a long side, JPEG
 * thumbnails taken from the Exif thumbnail or from reduced decoding and stood upright, bitmaps
 * sampled at a step, and broken or non-picture files. Cache tests cover URIs and their MD5-hex
 * file names, the default root, the PNG encoding with text keys, file modes, and remaking when the
 * modification time changes. They also cover failure records and the refusal to store anything
 * inside the cache's own folder. Pictures are built in memory from four coloured quadrants or
 * written as bitmaps byte by byte, and results are judged by sampling each quadrant's middle
 * within a tolerance. Most cache tests give ThumbnailCache an explicit root inside a TempTree.
 */
#include "core/picture/bmpreader.h"
#include "core/picture/bytesource.h"
#include "core/picture/exiforientation.h"
#include "core/picture/jpegdecoder.h"
#include "core/thumbnail/pngencoder.h"
#include "core/thumbnail/thumbnailcache.h"
#include "core/thumbnail/thumbnailjob.h"
#include "core/thumbnail/thumbnailmaker.h"
#include "exifblock.h"
#include "testpictures.h"
#include "tempfolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QTest>

#include <cerrno>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// Thumbnails of JPEG pictures (from their Exif thumbnail or by libjpeg's
// reduced decoding) and bitmaps (only the rows and columns needed), upright;
// broken pictures; the desktop's shared thumbnail cache.

Q_DECLARE_METATYPE(QList<QRgb>)

namespace {

// Fully saturated colours keep the quadrants far apart after JPEG loss and smoothing, so near()
// with a loose tolerance still tells them apart.
const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), White = qRgb(255, 255, 255);
const QRgb Cyan = qRgb(0, 255, 255), Magenta = qRgb(255, 0, 255), Yellow = qRgb(255, 255, 0), Black = qRgb(0, 0, 0);

// A picture of four quadrants: top-left, top-right, bottom-left, bottom-right.
QImage quadrants(int width, int height, const QList<QRgb> &colours)
{
    // Format_RGB32 lets each scan line be written directly as QRgb words.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        // The colour index adds 2 for the lower half and 1 for the right half (tl, tr, bl, br).
        // With an odd side the extra line goes to the lower or right quadrant: height 5 gives rows
        // 0 and 1 upper and rows 2 to 4 lower.
        for (int x = 0; x < width; ++x)
            line[x] = colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
    }
    return picture;
}

// Each channel must lie within the tolerance on its own; the default of 40 absorbs JPEG and
// scaling error.
bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Checks the middle of each quadrant of a thumbnail.
void checkQuadrants(const QImage &image, const QList<QRgb> &expected)
{
    QVERIFY(!image.isNull());
    const int w = image.width(), h = image.height();
    // The sample points sit at a quarter and three quarters of each side, the quadrant centres,
    // away from the borders where scaling blends colours. For 128 x 96 they are (32,24), (96,24),
    // (32,72) and (96,72).
    const QPoint at[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int i = 0; i < 4; ++i) {
        const QRgb got = image.pixel(at[i]);
        // On failure QVERIFY2 returns from this helper only; the calling test then carries on with
        // its own later checks.
        QVERIFY2(near(got, expected[i]), qPrintable(QStringLiteral("quadrant %1: %2, expected %3")
                                                        .arg(i).arg(describe(got), describe(expected[i]))));
    }
}

// The main picture and the Exif thumbnail are painted in different colours, so the colours found
// tell which source a thumbnail came from.
const QList<QRgb> MainColours{Red, Green, Blue, White};
const QList<QRgb> ExifColours{Cyan, Magenta, Yellow, Black};

// Where the quadrants of {tl, tr, bl, br} go when the picture is stood
// upright by each Exif orientation (index 1 to 8).
QList<QRgb> uprightQuadrants(const QList<QRgb> &c, int orientation)
{
    // Each case lists which source quadrant ends up at tl, tr, bl and br. For orientation 6, a
    // clockwise quarter turn, the new top-left is the old bottom-left c[2] and the new top-right
    // is the old top-left c[0]. Cases 5 to 8 turn the picture, which swaps its sides.
    switch (orientation) {
    case 2: return {c[1], c[0], c[3], c[2]};
    case 3: return {c[3], c[2], c[1], c[0]};
    case 4: return {c[2], c[3], c[0], c[1]};
    case 5: return {c[0], c[2], c[1], c[3]};
    case 6: return {c[2], c[0], c[3], c[1]};
    case 7: return {c[3], c[1], c[2], c[0]};
    case 8: return {c[1], c[3], c[0], c[2]};
    // Orientation 1 and any value outside 2 to 8 leave the quadrants as they are.
    default: return c;
    }
}

// A bitmap written from a picture: 24-bit, 32-bit, 8-bit (the picture's own
// colours as a palette of at most 256) or 1-bit (black and white), bottom-up
// or top-down.
QByteArray bitmapOf(const QImage &picture, int bits, bool topDown)
{
    const int width = picture.width(), height = picture.height();
    QList<QRgb> palette;
    // In the 1-bit palette index 0 is black and index 1 is white; the row loop sets a bit only for
    // white.
    if (bits == 1)
        palette = {Black, White};
    // Colours are listed in order of first appearance, scanning row by row, so a pixel's index is
    // its colour's position in this list.
    if (bits == 8)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!palette.contains(picture.pixel(x, y)))
                    palette.append(picture.pixel(x, y));
    // Each row is padded to a multiple of 4 bytes. For a width of 333 at 1 bit: (333 + 31) / 32 *
    // 4 = 44 bytes, although 42 would hold the bits.
    const int rowBytes = (width * bits + 31) / 32 * 4;
    // Each palette entry takes four bytes: blue, green, red and a zero.
    const int tableBytes = int(palette.size()) * 4;
    QByteArray b("BM");
    // BMP fields are little-endian, so the low byte goes first.
    auto put16 = [&](quint32 v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto put32 = [&](quint32 v) { put16(v & 0xFFFF); put16(v >> 16); };
    // The file size is the 14-byte file header and the 40-byte info header (54 bytes), then the
    // palette and the rows. At 24 bits, 40 x 30 gives rows of 120 bytes and 54 + 3600 = 3654
    // bytes.
    put32(quint32(54 + tableBytes + rowBytes * height));
    // This zero fills both reserved 16-bit fields at once.
    put32(0);
    // This is the offset of the pixel rows, just past the palette.
    put32(quint32(54 + tableBytes));
    put32(40);
    put32(quint32(width));
    // A negative height marks top-down row order; the cast keeps its two's-complement bits.
    put32(quint32(topDown ? -height : height));
    put16(1);
    put16(quint32(bits));
    // Compression 0 means uncompressed rows; the two zeros after the image size are the
    // resolutions.
    put32(0);
    put32(quint32(rowBytes * height));
    put32(0);
    put32(0);
    // The number of colours used equals the palette length; it is zero for 24 and 32 bits, which
    // have no palette.
    put32(quint32(palette.size()));
    put32(0);
    for (QRgb c : palette) {
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    }
    for (int i = 0; i < height; ++i) {
        // Rows are emitted in file order, so a bottom-up file starts with the picture's last row.
        const int y = topDown ? i : height - 1 - i;
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            const QRgb c = picture.pixel(x, y);
            switch (bits) {
            case 1:
                // Bit 7 of each byte is the leftmost pixel: x = 9 sets 0x40 in byte 1. Black
                // leaves the bit clear, which is index 0.
                if (c == White)
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
                break;
            // Every colour was collected into the palette above, so indexOf finds each pixel's
            // colour.
            case 8: row[x] = char(palette.indexOf(c)); break;
            case 24:
                // Pixels are stored as blue, green, red.
                row[3 * x] = char(qBlue(c));
                row[3 * x + 1] = char(qGreen(c));
                row[3 * x + 2] = char(qRed(c));
                break;
            default:
                row[4 * x] = char(qBlue(c));
                row[4 * x + 1] = char(qGreen(c));
                row[4 * x + 2] = char(qRed(c));
                row[4 * x + 3] = char(0x5A); // no alpha: ignored
                break;
            }
        }
        b += row;
    }
    return b;
}

qint64 mtimeOf(const QByteArray &path)
{
    struct stat st;
    // Whole seconds, or -1 when stat fails, matching the Thumb::MTime text that the cache tests
    // compare with.
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_mtim.tv_sec) : -1;
}

int modeOf(const QByteArray &path)
{
    struct stat st;
    // Only the permission bits are kept, so the result compares directly with 0600 or 0700.
    return ::stat(path.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void setMtime(const QByteArray &path, qint64 seconds)
{
    // utimes takes the access time and then the modification time; both are set to the same
    // second.
    const struct timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    QCOMPARE(::utimes(path.constData(), times), 0);
}

QImage readPng(const QByteArray &path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    // Qt's own PNG reader is used, independent of the program's encoder; the result is a null
    // image if the file cannot be opened.
    QImageReader reader(&file, "png");
    return reader.read();
}

QByteArray md5Name(const QByteArray &uri)
{
    // Cache file names are the lowercase hex MD5 of the URI plus ".png".
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

} // namespace

class TestThumbnail : public QObject
{
    Q_OBJECT
private slots:
    // ---- making ----
    void fittedSizes_data();
    void fittedSizes();
    void jpegUpright_data();
    void jpegUpright();
    void exifThumbnailOfOtherProportionsIsNotUsed();
    void damagedExifThumbnailFallsBackToPicture();
    void reducedDecodingScale_data();
    void reducedDecodingScale();
    void bitmapEveryStep_data();
    void bitmapEveryStep();
    void bitmapThumbnail_data();
    void bitmapThumbnail();
    void brokenPictures_data();
    void brokenPictures();
    void otherFilesAreNotRead();

    // ---- the shared cache ----
    void uris_data();
    void uris();
    void defaultRoot_data();
    void defaultRoot();
    void pngEncoded_data();
    void pngEncoded();
    void cacheWrittenAndRead();
    void cachedThumbnailIsUsed();
    void staleThumbnailIsRemade();
    void failureRecorded();
    void nonUtf8NameRoundTrips();
    void nothingCachedInsideTheCache();
    void unwritableCacheStillMakes();
};

void TestThumbnail::fittedSizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("longSide");
    QTest::addColumn<QSize>("expected");
    // The long side becomes longSide and the short side is scaled by the same ratio and rounded to
    // nearest: 4000 * 128 / 6000 = 85.3 gives 85.
    QTest::newRow("landscape") << QSize(6000, 4000) << 128 << QSize(128, 85);
    QTest::newRow("portrait") << QSize(4000, 6000) << 128 << QSize(85, 128);
    QTest::newRow("square") << QSize(500, 500) << 256 << QSize(256, 256);
    // A picture already within the size is not enlarged.
    QTest::newRow("smaller stays") << QSize(100, 60) << 128 << QSize(100, 60);
    // 100 * 128 / 300 = 42.7 rounds up to 43.
    QTest::newRow("one side larger") << QSize(300, 100) << 128 << QSize(128, 43);
    // 3 * 128 / 10000 would round to 0; at least one pixel is kept.
    QTest::newRow("thin line keeps a pixel") << QSize(10000, 3) << 128 << QSize(128, 1);
    // An empty side gives an invalid QSize.
    QTest::newRow("empty") << QSize(0, 10) << 128 << QSize();
}

void TestThumbnail::fittedSizes()
{
    QFETCH(QSize, picture);
    QFETCH(int, longSide);
    QFETCH(QSize, expected);
    QCOMPARE(Thumbnails::fitted(picture, longSide), expected);
}

void TestThumbnail::jpegUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("longSide");
    QTest::addColumn<bool>("fromExif");
    // The Exif thumbnail is 160 x 120 (of a 1600 x 1200 picture): large
    // enough for 128, too small for 256, which decodes the picture reduced.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("orientation %d, Exif thumbnail", orientation) << orientation << 128 << true;
        QTest::addRow("orientation %d, reduced decoding", orientation) << orientation << 256 << false;
    }
}

void TestThumbnail::jpegUpright()
{
    QFETCH(int, orientation);
    QFETCH(int, longSide);
    QFETCH(bool, fromExif);
    const QByteArray thumbnail = TestPictures::jpegOf(quadrants(160, 120, ExifColours));
    const QByteArray block = exifBlock(orientation, thumbnail);
    // The APP1 payload of an Exif block starts with "Exif" and two zero bytes.
    QVERIFY(block.startsWith(QByteArray("Exif\0\0", 6)));
    const ExifOrientation::Block read = ExifOrientation::blockFromApp1(
        reinterpret_cast<const uchar *>(block.constData()), size_t(block.size()));
    // The helper's block must read back with its orientation and its thumbnail bytes intact; only
    // then does a later mismatch point at the thumbnail making.
    QCOMPARE(read.orientation, orientation);
    QCOMPARE(read.thumbnail, thumbnail);

    TempTree tree;
    const QByteArray path = tree.file("IMG_0001.JPG", TestPictures::jpegOf(quadrants(1600, 1200, MainColours),
                                                                         TestPictures::JpegInk::Rgb, block));
    const Thumbnails::Made made = Thumbnails::make(path, longSide);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    QCOMPARE(made.fromExif, fromExif);
    // Orientations 5 to 8 include a quarter turn, so the upright 1600 x 1200 picture becomes 1200
    // x 1600.
    const bool turned = orientation >= 5;
    QCOMPARE(made.pictureSize, turned ? QSize(1200, 1600) : QSize(1600, 1200));
    // The picture is 4:3, so 128 gives 128 x 96 (or 96 x 128) and 256 gives 256 x 192.
    const QSize expected = turned ? QSize(longSide * 3 / 4, longSide) : QSize(longSide, longSide * 3 / 4);
    QCOMPARE(made.image.size(), expected);
    // ExifColours are expected only when the Exif thumbnail was used, so this also confirms which
    // source was taken.
    checkQuadrants(made.image, uprightQuadrants(fromExif ? ExifColours : MainColours, orientation));

    // The same from the bytes in memory.
    const Thumbnails::Made fromData = Thumbnails::fromJpegData(TempTree::read(path), longSide);
    // Making from the bytes in memory must pick the same source and produce an identical image.
    QCOMPARE(fromData.fromExif, fromExif);
    QCOMPARE(fromData.image, made.image);
}

void TestThumbnail::exifThumbnailOfOtherProportionsIsNotUsed()
{
    // A 4:3 thumbnail in a 16:9 picture's block would show bars: the
    // picture itself is decoded.
    const QByteArray block = exifBlock(1, TestPictures::jpegOf(quadrants(160, 120, ExifColours)));
    const QByteArray data = TestPictures::jpegOf(quadrants(1600, 900, MainColours), TestPictures::JpegInk::Rgb, block);
    const Thumbnails::Made made = Thumbnails::fromJpegData(data, 128);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    QVERIFY(!made.fromExif);
    // 1600 x 900 at 128 gives 128 x 72.
    QCOMPARE(made.image.size(), QSize(128, 72));
    checkQuadrants(made.image, MainColours);
}

void TestThumbnail::damagedExifThumbnailFallsBackToPicture()
{
    QByteArray thumbnail = TestPictures::jpegOf(quadrants(160, 120, ExifColours));
    // After truncation the thumbnail cannot be decoded. Orientation 6 still applies to the decoded
    // picture, so 1600 x 1200 stands as 1200 x 1600 and gives 96 x 128.
    thumbnail.truncate(20); // a thumbnail that ends in its headers
    const QByteArray data = TestPictures::jpegOf(quadrants(1600, 1200, MainColours), TestPictures::JpegInk::Rgb,
                                                 exifBlock(6, thumbnail));
    const Thumbnails::Made made = Thumbnails::fromJpegData(data, 128);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    QVERIFY(!made.fromExif);
    QCOMPARE(made.image.size(), QSize(96, 128));
    checkQuadrants(made.image, uprightQuadrants(MainColours, 6));
}

void TestThumbnail::reducedDecodingScale_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("longSide");
    QTest::addColumn<QSize>("decoded");
    // libjpeg's sides at M/8 are rounded up: ceil(side * M / 8).
    QTest::newRow("an eighth") << QSize(3000, 2000) << 128 << QSize(375, 250);
    // 1024 / 8 = 128 meets the request exactly, so an eighth suffices.
    QTest::newRow("exactly an eighth") << QSize(1024, 512) << 128 << QSize(128, 64);
    // At an eighth the long side is 128 < 129, so the next scale, 2/8, gives 256 x 128.
    QTest::newRow("just above an eighth") << QSize(1024, 512) << 129 << QSize(256, 128);
    QTest::newRow("two eighths") << QSize(3000, 2000) << 500 << QSize(750, 500);
    // 1000 * 3 / 8 = 375 is the first long side of at least 300; 600 * 3 / 8 = 225.
    QTest::newRow("three eighths, portrait") << QSize(600, 1000) << 300 << QSize(225, 375);
    // 7/8 would give 875 < 900, so the picture is decoded at full size.
    QTest::newRow("full size") << QSize(1000, 600) << 900 << QSize(1000, 600);
    QTest::newRow("smaller than asked") << QSize(100, 60) << 128 << QSize(100, 60);
}

void TestThumbnail::reducedDecodingScale()
{
    QFETCH(QSize, picture);
    QFETCH(int, longSide);
    QFETCH(QSize, decoded);
    const QByteArray data = TestPictures::jpeg(TestPictures::JpegKind::Colour, picture.width(), picture.height());
    Jpeg::Header header;
    // The header is filled with the full picture's size, not the reduced one.
    const QImage image = Jpeg::decodeReduced(reinterpret_cast<const uchar *>(data.constData()),
                                             size_t(data.size()), longSide, &header);
    QCOMPARE(image.size(), decoded);
    QCOMPARE(QSize(header.width, header.height), picture);
    // The reduced picture is the full one made smaller: compare with the full
    // decoding scaled to the same size.
    const QImage full = Jpeg::decode(data).scaled(decoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Every seventh pixel in each direction is compared at a tolerance of 60, and at most a tenth
    // may differ. For 375 x 250 that is 54 * 36 = 1944 samples, so up to 194 may differ.
    int far = 0;
    for (int y = 0; y < decoded.height(); y += 7)
        for (int x = 0; x < decoded.width(); x += 7)
            far += !near(image.pixel(x, y), full.pixel(x, y), 60);
    QVERIFY2(far <= (decoded.width() / 7 + 1) * (decoded.height() / 7 + 1) / 10, qPrintable(QString::number(far)));
}

void TestThumbnail::bitmapEveryStep_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("topDown");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("longSide");
    QTest::addColumn<int>("step");
    // The step is the expected sampling step, the longer side divided by longSide and rounded
    // down: 1000 / 128 gives 7.
    QTest::newRow("24-bit bottom-up") << 24 << false << 1000 << 600 << 128 << 7;
    QTest::newRow("24-bit top-down") << 24 << true << 1000 << 600 << 128 << 7;
    QTest::newRow("32-bit portrait") << 32 << false << 300 << 900 << 100 << 9;
    QTest::newRow("8-bit palette") << 8 << false << 520 << 260 << 128 << 4;
    QTest::newRow("1-bit") << 1 << true << 333 << 250 << 64 << 5;
    QTest::newRow("step of one reads whole") << 24 << false << 200 << 100 << 128 << 1;
}

void TestThumbnail::bitmapEveryStep()
{
    QFETCH(int, bits);
    QFETCH(bool, topDown);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, longSide);
    QFETCH(int, step);
    // Every pixel differs from its neighbours (in few colours for 8 bits,
    // black and white for 1 bit), so a wrong row or column shows.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            QRgb c;
            // 1-bit pixels follow a pattern in which neighbours differ.
            if (bits == 1)
                c = ((x * 7 + y * 3) % 5) < 2 ? White : Black;
            else if (bits == 8)
                c = qRgb((x % 13) * 19, (y % 11) * 23, 0);
            else
                c = qRgb(x % 256, y % 256, (x / 256) * 40 + (y / 256) * 7);
            picture.setPixel(x, y, c);
        }
    MemorySource source(bitmapOf(picture, bits, topDown));
    QSize full;
    const QImage reduced = Bmp::readReduced(source, longSide, &full);
    QCOMPARE(full, QSize(width, height));
    // The expected size rounds up: 1000 / 7 gives 143 columns.
    const QSize expected((width + step - 1) / step, (height + step - 1) / step);
    QCOMPARE(reduced.size(), expected);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            // Each reduced pixel should come from the middle of its step-wide cell, clamped to the
            // last row or column. With step 7, x = 142 reads column 997. Bitmaps are lossless, so
            // the comparison is exact.
            const int sx = qMin(x * step + step / 2, width - 1), sy = qMin(y * step + step / 2, height - 1);
            if (reduced.pixel(x, y) != picture.pixel(sx, sy))
                QFAIL(qPrintable(QStringLiteral("(%1,%2): %3, expected (%4,%5) %6").arg(x).arg(y)
                                     .arg(describe(reduced.pixel(x, y))).arg(sx).arg(sy)
                                     .arg(describe(picture.pixel(sx, sy)))));
        }
}

void TestThumbnail::bitmapThumbnail_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QList<QRgb>>("colours");
    // Through make the long side is exactly 128: 600 * 128 / 1000 = 76.8 gives 77.
    QTest::newRow("24-bit") << bitmapOf(quadrants(1000, 600, MainColours), 24, false) << QSize(128, 77) << MainColours;
    // 400 x 800 gives 64 x 128.
    QTest::newRow("8-bit top-down") << bitmapOf(quadrants(400, 800, ExifColours), 8, true) << QSize(64, 128)
                                    << ExifColours;
    QTest::newRow("small stays") << bitmapOf(quadrants(40, 30, MainColours), 24, false) << QSize(40, 30) << MainColours;
    QTest::newRow("one colour") << TestPictures::bmp24(300, 300, Magenta) << QSize(128, 128)
                                << QList<QRgb>{Magenta, Magenta, Magenta, Magenta};
}

void TestThumbnail::bitmapThumbnail()
{
    QFETCH(QByteArray, file);
    QFETCH(QSize, expected);
    QFETCH(QList<QRgb>, colours);
    TempTree tree;
    const Thumbnails::Made made = Thumbnails::make(tree.file("picture.BMP", file), 128);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    QCOMPARE(made.image.size(), expected);
    checkQuadrants(made.image, colours);
}

void TestThumbnail::brokenPictures_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    // A valid 64 x 48 JPEG from which the damaged variants are derived.
    const QByteArray jpeg = TestPictures::jpeg(TestPictures::JpegKind::Colour, 64, 48);
    QByteArray hugeJpeg = jpeg;
    {
        // The frame claims 65000 x 65000, beyond the picture limits.
        const qsizetype sof = hugeJpeg.indexOf("\xFF\xC0");
        hugeJpeg[sof + 5] = char(0xFD); hugeJpeg[sof + 6] = char(0xE8);
        hugeJpeg[sof + 7] = char(0xFD); hugeJpeg[sof + 8] = char(0xE8);
    }
    QByteArray hugeBitmap = TestPictures::bmp24(4, 4, Red);
    // In the BMP info header the width is at byte 18 and the height at byte 22, both 32-bit
    // little-endian.
    hugeBitmap[18] = char(0xFF); hugeBitmap[19] = char(0xFF); hugeBitmap[20] = char(0xFF); // width 16 M
    hugeBitmap[22] = char(0xFF); hugeBitmap[23] = char(0xFF);                              // height 65535
    QTest::newRow("empty jpeg") << QByteArray("a.jpg") << QByteArray();
    QTest::newRow("text as jpeg") << QByteArray("b.jpg") << QByteArray("not a picture at all");
    // Forty bytes end within the JPEG headers.
    QTest::newRow("jpeg cut in its header") << QByteArray("c.jpg") << jpeg.left(40);
    QTest::newRow("missing table") << QByteArray("d.jpg")
                                   << TestPictures::jpeg(TestPictures::JpegKind::MissingTable, 64, 48);
    QTest::newRow("jpeg beyond the limits") << QByteArray("e.jpg") << hugeJpeg;
    // The file has the "BM" signature but nothing valid after it.
    QTest::newRow("text as bitmap") << QByteArray("f.bmp") << QByteArray("BMnot really");
    QTest::newRow("bitmap cut in its header") << QByteArray("g.bmp") << TestPictures::bmp24(8, 8, Red).left(30);
    QTest::newRow("bitmap beyond the limits") << QByteArray("h.bmp") << hugeBitmap;
}

void TestThumbnail::brokenPictures()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    TempTree tree;
    const QByteArray path = tree.file(name, content);
    Thumbnails::Made made;
    // Broken input must come back as an outcome; an exception escaping make fails the row.
    try {
        made = Thumbnails::make(path, 128);
    } catch (...) {
        QFAIL("an exception escaped");
    }
    QCOMPARE(made.outcome, Thumbnails::Outcome::Broken);
    QVERIFY(made.image.isNull());
    // A picture that does not exist is broken too.
    QCOMPARE(Thumbnails::make(tree.at("missing.jpg"), 128).outcome, Thumbnails::Outcome::Broken);
    // A folder named like a picture.
    QCOMPARE(Thumbnails::make(tree.dir("folder.bmp"), 128).outcome, Thumbnails::Outcome::Broken);
}

void TestThumbnail::otherFilesAreNotRead()
{
    // Not even opened: a file that does not exist is no picture either.
    TempTree tree;
    // These files are never created, so NotPicture must come from the name alone; a missing
    // picture gives Broken instead. "jpg" has no dot and so counts as no extension.
    for (const QByteArray name : {QByteArray("sound.mp3"), QByteArray("notes.txt"), QByteArray("photo.xmp"),
                                  QByteArray("jpg"), QByteArray("README")}) {
        QCOMPARE(Thumbnails::make(tree.at(name), 128).outcome, Thumbnails::Outcome::NotPicture);
        // makeCached with a null cache gives the same answer.
        QCOMPARE(Thumbnails::makeCached(tree.at(name), nullptr, 128).outcome, Thumbnails::Outcome::NotPicture);
    }
}

void TestThumbnail::uris_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("uri");
    QTest::newRow("plain") << QByteArray("/home/jens/photos/me.png") << QByteArray("file:///home/jens/photos/me.png");
    // Space, #, %, ?, ; and brackets are percent-encoded with uppercase hex.
    QTest::newRow("spaces and specials") << QByteArray("/tmp/a b#%?;[x].jpg")
                                         << QByteArray("file:///tmp/a%20b%23%25%3F%3B%5Bx%5D.jpg");
    // These marks are left as they are.
    QTest::newRow("kept marks") << QByteArray("/p/-._~!$&'()*+,=:@.jpg") << QByteArray("file:///p/-._~!$&'()*+,=:@.jpg");
    QTest::newRow("UTF-8") << QByteArray("/写真/a.jpg") << QByteArray("file:///%E5%86%99%E7%9C%9F/a.jpg");
    // Bytes above 0x7F are each percent-encoded as they stand, whether or not they form UTF-8, so
    // any file name has a URI.
    QTest::newRow("not UTF-8") << QByteArray("/caf\xE9/\x82\xA0.jpg") << QByteArray("file:///caf%E9/%82%A0.jpg");
}

void TestThumbnail::uris()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, uri);
    QCOMPARE(ThumbnailCache::uriOf(path), uri);
    // The cache file name is hashed from the URI, not from the path.
    QCOMPARE(ThumbnailCache::fileNameOf(uri), md5Name(uri));
    // The name the Thumbnail Managing Standard gives for its own example.
    QCOMPARE(ThumbnailCache::fileNameOf("file:///home/jens/photos/me.png"),
             QByteArray("c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

void TestThumbnail::defaultRoot_data()
{
    QTest::addColumn<QByteArray>("cacheHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("root");
    QTest::newRow("XDG_CACHE_HOME") << QByteArray("/x/cache") << QByteArray("/h") << QByteArray("/x/cache/thumbnails");
    // XDG_CACHE_HOME is used only when absolute; otherwise the root is HOME/.cache/thumbnails.
    QTest::newRow("unset") << QByteArray() << QByteArray("/h") << QByteArray("/h/.cache/thumbnails");
    QTest::newRow("relative is ignored") << QByteArray("cache") << QByteArray("/h") << QByteArray("/h/.cache/thumbnails");
    // With neither variable set, the root is empty.
    QTest::newRow("no home") << QByteArray() << QByteArray() << QByteArray();
}

void TestThumbnail::defaultRoot()
{
    QFETCH(QByteArray, cacheHome);
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, root);
    // The environment is changed only around the single call and restored before QCOMPARE. A
    // failing QCOMPARE returns at once and would otherwise leave it changed for later tests.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME"), savedHome = qgetenv("HOME");
    const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    // A null QByteArray, as in the rows built with QByteArray(), means unset.
    cacheHome.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", cacheHome);
    home.isNull() ? qunsetenv("HOME") : qputenv("HOME", home);
    const QByteArray got = ThumbnailCache::defaultRoot();
    hadCache ? qputenv("XDG_CACHE_HOME", savedCache) : qunsetenv("XDG_CACHE_HOME");
    qputenv("HOME", savedHome);
    QCOMPARE(got, root);
}

void TestThumbnail::pngEncoded_data()
{
    QTest::addColumn<QImage>("picture");
    QImage opaque = quadrants(128, 85, MainColours);
    // Two corner pixels are set off the quadrant colours and the comparison below is exact, so any
    // lossy step would show.
    opaque.setPixel(0, 0, qRgb(1, 2, 3)); // every pixel as it was, not near it
    opaque.setPixel(127, 84, qRgb(254, 253, 252));
    QTest::newRow("opaque") << opaque;
    QImage translucent(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, qRgba(x * 30, y * 50, 200, x * 40 + y));
    QTest::newRow("alpha") << translucent;
    QTest::newRow("one pixel") << quadrants(1, 1, MainColours);
}

void TestThumbnail::pngEncoded()
{
    // The cache's PNG: the pixels and the text keys as given, read back by
    // Qt's reader (as other programs read them with theirs).
    QFETCH(QImage, picture);
    const QByteArray uri = "file:///home/u/%E5%86%99%E7%9C%9F/IMG_0001.JPG";
    const QByteArray png = Png::encode(picture, {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}});
    // Eight-byte PNG signature.
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage read = QImage::fromData(png, "png");
    QCOMPARE(read.size(), picture.size());
    // An alpha channel is written only when the image has one.
    QCOMPARE(read.hasAlphaChannel(), picture.hasAlphaChannel());
    const QImage::Format format = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // Both sides are converted to one format, so the comparison is of pixels, not of storage
    // format.
    QCOMPARE(read.convertToFormat(format), picture.convertToFormat(format));
    QCOMPARE(read.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(uri));
    QCOMPARE(read.text(QStringLiteral("Thumb::MTime")), QStringLiteral("1700000000"));
    // A null image encodes to no bytes.
    QVERIFY(Png::encode(QImage(), {}).isEmpty());
}

void TestThumbnail::cacheWrittenAndRead()
{
    TempTree tree;
    qputenv("XDG_CACHE_HOME", tree.dir("cache"));
    // The cache fixes its root at construction, which is why root() still matches after the
    // variable is unset.
    const ThumbnailCache cache; // the default root, under XDG_CACHE_HOME
    qunsetenv("XDG_CACHE_HOME");
    QCOMPARE(cache.root(), tree.at("cache/thumbnails"));

    const QByteArray path = tree.file("pictures/IMG_0001.JPG",
                                      TestPictures::jpegOf(quadrants(640, 480, MainColours)));
    const Thumbnails::Made made = Thumbnails::makeCached(path, &cache, 128);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    QVERIFY(!made.fromCache);
    // The first call finds nothing stored, so it decodes: 640 x 480 gives 128 x 96.
    QCOMPARE(made.image.size(), QSize(128, 96));

    const QByteArray uri = "file://" + path;
    const QByteArray png = tree.at("cache/thumbnails/normal/") + md5Name(uri);
    // A long side of 128 uses the "normal" subfolder.
    QCOMPARE(cache.thumbnailPath(path, 128), png);
    // The thumbnail is private to the user, and so are the folders made for it.
    QCOMPARE(modeOf(png), 0600);
    QCOMPARE(modeOf(tree.at("cache/thumbnails")), 0700);
    QCOMPARE(modeOf(tree.at("cache/thumbnails/normal")), 0700);
    // Nothing left beside it: the temporary file was renamed into place.
    QCOMPARE(QDir(QString::fromLocal8Bit(tree.at("cache/thumbnails/normal"))).entryList(QDir::Files).size(), 1);

    const QImage stored = readPng(png);
    QCOMPARE(stored.size(), QSize(128, 96));
    QCOMPARE(stored.text("Thumb::URI"), QString::fromLatin1(uri));
    // Thumb::MTime holds the picture's modification time in seconds, and Thumb::Size its length in
    // bytes.
    QCOMPARE(stored.text("Thumb::MTime").toLongLong(), mtimeOf(path));
    QCOMPARE(stored.text("Thumb::Size").toLongLong(), qint64(TempTree::read(path).size()));
    // The stored width and height are those of the picture, not of the thumbnail.
    QCOMPARE(stored.text("Thumb::Image::Width"), QStringLiteral("640"));
    QCOMPARE(stored.text("Thumb::Image::Height"), QStringLiteral("480"));
    QCOMPARE(stored.text("Software"), QStringLiteral("pelmora"));
    checkQuadrants(stored, MainColours);

    // Read back the next time, the same picture.
    const Thumbnails::Made again = Thumbnails::makeCached(path, &cache, 128);
    QCOMPARE(again.outcome, Thumbnails::Outcome::Made);
    QVERIFY(again.fromCache);
    // The picture's size is known even though it was not decoded this time.
    QCOMPARE(again.pictureSize, QSize(640, 480));
    // The PNG read back may come in another format, so both are converted before comparing.
    QCOMPARE(again.image.convertToFormat(QImage::Format_RGB32), made.image.convertToFormat(QImage::Format_RGB32));

    // A larger view uses the large folder, at 256.
    const Thumbnails::Made large = Thumbnails::makeCached(path, &cache, 200);
    QCOMPARE(large.image.size(), QSize(256, 192));
    QVERIFY(QFile::exists(QString::fromLocal8Bit(tree.at("cache/thumbnails/large/") + md5Name(uri))));
}

void TestThumbnail::cachedThumbnailIsUsed()
{
    // A thumbnail another program wrote, valid for the file: read, not made.
    TempTree tree;
    // The second argument names the failure subfolder, fail/<name>/, seen in failureRecorded.
    const ThumbnailCache cache(tree.at("thumbs"), "pelmora");
    const QByteArray path = tree.file("a.jpg", TestPictures::jpegOf(quadrants(640, 480, MainColours)));
    QImage theirs(128, 96, QImage::Format_RGB32);
    theirs.fill(Magenta);
    // The URI and the MTime are what make a stored thumbnail valid for the file here: with both
    // matching, the magenta image is returned instead of the picture's colours.
    theirs.setText("Thumb::URI", QString::fromLatin1("file://" + path));
    theirs.setText("Thumb::MTime", QString::number(mtimeOf(path)));
    // The folder is made here because the test writes the thumbnail itself.
    QVERIFY(QDir().mkpath(QString::fromLocal8Bit(tree.at("thumbs/normal"))));
    QVERIFY(theirs.save(QString::fromLocal8Bit(cache.thumbnailPath(path, 128)), "png"));
    const Thumbnails::Made made = Thumbnails::makeCached(path, &cache, 128);
    QVERIFY(made.fromCache);
    checkQuadrants(made.image, {Magenta, Magenta, Magenta, Magenta});

    // One for another file under the same name (its URI differs) is not used.
    theirs.setText("Thumb::URI", QStringLiteral("file:///elsewhere/a.jpg"));
    QVERIFY(theirs.save(QString::fromLocal8Bit(cache.thumbnailPath(path, 128)), "png"));
    const Thumbnails::Made remade = Thumbnails::makeCached(path, &cache, 128);
    QVERIFY(!remade.fromCache);
    checkQuadrants(remade.image, MainColours);
}

void TestThumbnail::staleThumbnailIsRemade()
{
    TempTree tree;
    const ThumbnailCache cache(tree.at("thumbs"), "pelmora");
    const QByteArray path = tree.file("a.jpg", TestPictures::jpegOf(quadrants(640, 480, MainColours)));
    // An explicit, older time ensures that the edit below gives a different modification time even
    // within the same second, since only seconds are stored.
    setMtime(path, 1600000000);
    QVERIFY(!Thumbnails::makeCached(path, &cache, 128).fromCache);
    QVERIFY(Thumbnails::makeCached(path, &cache, 128).fromCache);

    // The picture is edited: new content, new modification time.
    QFile file(QString::fromLocal8Bit(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(TestPictures::jpegOf(quadrants(640, 480, ExifColours)));
    file.close();
    setMtime(path, 1700000000);
    const Thumbnails::Made made = Thumbnails::makeCached(path, &cache, 128);
    QVERIFY(!made.fromCache);
    checkQuadrants(made.image, ExifColours);
    const QImage stored = readPng(cache.thumbnailPath(path, 128));
    QCOMPARE(stored.text("Thumb::MTime"), QStringLiteral("1700000000"));
    checkQuadrants(stored, ExifColours);
    // The remade thumbnail replaced the stale one, so the next call reads it.
    QVERIFY(Thumbnails::makeCached(path, &cache, 128).fromCache);
}

void TestThumbnail::failureRecorded()
{
    TempTree tree;
    const ThumbnailCache cache(tree.at("thumbs"), "pelmora");
    const QByteArray path = tree.file("broken.jpg", "no jpeg");
    const Thumbnails::Made made = Thumbnails::makeCached(path, &cache, 128);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Broken);
    QVERIFY(!made.fromCache);
    // The failure record has the same MD5 name as a thumbnail, under fail/<name>/.
    const QByteArray record = tree.at("thumbs/fail/pelmora/") + md5Name("file://" + path);
    QCOMPARE(cache.failurePath(path), record);
    QCOMPARE(modeOf(record), 0600);
    // The record is itself a PNG carrying the URI and the MTime, like a thumbnail.
    const QImage png = readPng(record);
    QCOMPARE(png.text("Thumb::URI"), QString::fromLatin1("file://" + path));
    QCOMPARE(png.text("Thumb::MTime").toLongLong(), mtimeOf(path));
    QVERIFY(!QFile::exists(QString::fromLocal8Bit(cache.thumbnailPath(path, 128))));

    // Known to fail: not decoded again.
    const Thumbnails::Made again = Thumbnails::makeCached(path, &cache, 128);
    QCOMPARE(again.outcome, Thumbnails::Outcome::Broken);
    // Broken yet fromCache: the failure record answered without decoding.
    QVERIFY(again.fromCache);

    // Mended (a new modification time): made after all.
    QFile file(QString::fromLocal8Bit(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(TestPictures::jpegOf(quadrants(64, 48, MainColours)));
    file.close();
    // A later modification time makes the record stale. The mended 64 x 48 picture is smaller than
    // 128 and keeps its size.
    setMtime(path, mtimeOf(path) + 10);
    const Thumbnails::Made mended = Thumbnails::makeCached(path, &cache, 128);
    QCOMPARE(mended.outcome, Thumbnails::Outcome::Made);
    QCOMPARE(mended.image.size(), QSize(64, 48));
}

void TestThumbnail::nonUtf8NameRoundTrips()
{
    TempTree tree;
    const ThumbnailCache cache(tree.at("thumbs"), "pelmora");
    // The folder is made with mkdir because its name is raw bytes.
    QCOMPARE(::mkdir(tree.at("caf\xE9").constData(), 0755), 0); // (folders are made by their bytes)
    const QByteArray path = tree.file("caf\xE9/\x82\xA0\x82\xA2.jpg",
                                      TestPictures::jpegOf(quadrants(300, 200, MainColours)));
    // The temporary folder removes only names it can read as text.
    struct Remove
    {
        QByteArray file, folder;
        // Remove is declared after tree, so its destructor runs first, also when a check returns
        // early, deleting the file and then the folder.
        ~Remove() { ::unlink(file.constData()); ::rmdir(folder.constData()); }
    } remove{path, tree.at("caf\xE9")};
    const Thumbnails::Made made = Thumbnails::makeCached(path, &cache, 128);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    QVERIFY(!made.fromCache);
    const QByteArray uri = ThumbnailCache::uriOf(path);
    // Each raw byte of the name appears percent-encoded in the URI.
    QVERIFY(uri.endsWith("/caf%E9/%82%A0%82%A2.jpg"));
    const QImage stored = readPng(tree.at("thumbs/normal/") + md5Name(uri));
    QCOMPARE(stored.text("Thumb::URI"), QString::fromLatin1(uri));
    const Thumbnails::Made again = Thumbnails::makeCached(path, &cache, 128);
    // The stored URI matches the one made from the raw bytes again, so the thumbnail is found.
    QVERIFY(again.fromCache);
    checkQuadrants(again.image, MainColours);
}

void TestThumbnail::nothingCachedInsideTheCache()
{
    TempTree tree;
    const ThumbnailCache cache(tree.at("thumbs"), "pelmora");
    const QByteArray inside = tree.file("thumbs/mine/a.jpg", TestPictures::jpegOf(quadrants(300, 200, MainColours)));
    const QByteArray broken = tree.file("thumbs/mine/b.jpg", "broken");
    // holds is given canonical paths; this file lies under the root.
    QVERIFY(cache.holds(ThumbnailCache::canonicalPath(inside)));
    // Even a failure record is refused for a picture inside the cache.
    QVERIFY(!cache.storeFailure(ThumbnailCache::canonicalPath(inside), 1).ok());
    QCOMPARE(Thumbnails::makeCached(inside, &cache, 128).outcome, Thumbnails::Outcome::Made);
    QCOMPARE(Thumbnails::makeCached(broken, &cache, 128).outcome, Thumbnails::Outcome::Broken);
    // Neither subfolder was created: nothing was stored for either picture.
    QVERIFY(!QDir(QString::fromLocal8Bit(tree.at("thumbs/normal"))).exists());
    QVERIFY(!QDir(QString::fromLocal8Bit(tree.at("thumbs/fail"))).exists());
    // A name that only begins like the cache's is outside it.
    QVERIFY(!cache.holds(tree.at("thumbsx/a.jpg")));
}

void TestThumbnail::unwritableCacheStillMakes()
{
    // The cache's place is taken by a file: nothing can be stored, the
    // thumbnail is made all the same.
    TempTree tree;
    // A plain file takes the cache root's name.
    tree.file("thumbs", "a file");
    const ThumbnailCache cache(tree.at("thumbs"), "pelmora");
    const QByteArray path = tree.file("a.jpg", TestPictures::jpegOf(quadrants(300, 200, MainColours)));
    const Thumbnails::Made made = Thumbnails::makeCached(path, &cache, 128);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    checkQuadrants(made.image, MainColours);
    QCOMPARE(TempTree::read(tree.at("thumbs")), QByteArray("a file"));
    // The cache says why it kept nothing.
    const QByteArray canonical = ThumbnailCache::canonicalPath(path);
    // store is called directly to see the outcome that makeCached does not report: Taken, with
    // ENOTDIR because a component of the path is a file.
    const FileOutcome stored = cache.store(canonical, 1, 2, made.image, made.pictureSize, 128);
    QCOMPARE(stored.kind, FileOutcome::Kind::Taken);
    QCOMPARE(stored.systemError, ENOTDIR);
    QCOMPARE(cache.storeFailure(canonical, 1).kind, FileOutcome::Kind::Taken);
    // The file in the root's place is left untouched.
    QCOMPARE(TempTree::read(tree.at("thumbs")), QByteArray("a file"));
}

QTEST_GUILESS_MAIN(TestThumbnail)
#include "tst_thumbnail.moc"
