// Today's picture kinds read through the picture holder (the preview) and the
// thumbnail maker: HEIC by libheif, PNG/WebP/TIFF/GIF by Qt's readers, camera
// RAW files by their embedded preview, each upright; pictures that claim too
// many pixels refused before they are decoded; damaged files refused with
// their reader's failure.
#include "core/picture/heifreader.h"
#include "core/picture/picture.h"
#include "core/picture/picturefailure.h"
#include "core/picture/picturelimits.h"
#include "core/picture/qtimagefile.h"
#include "core/picture/rawreader.h"
#include "core/thumbnail/thumbnailmaker.h"
#include "modernpictures.h"
#include "testpictures.h"
#include "tempfolder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTest>

#include <functional>

#include <sys/stat.h>

// Registers the enum with Qt's meta-type system so that `damaged_data()` can use it as a column
// type and `damaged()` can fetch it with `QFETCH`.
Q_DECLARE_METATYPE(PictureFailure::Kind)

using namespace ModernPictures;

// Each `*_data` slot fills the table that QTest runs the slot of the same name without the suffix
// on, once per row.
class TestPictureKinds : public QObject
{
    Q_OBJECT
private slots:
    void heicPreview_data();
    void heicPreview();
    void heicThumbnail_data();
    void heicThumbnail();
    void qtKinds_data();
    void qtKinds();
    void gifFirstFrame();
    void tiffOrientation();
    void rawPreview_data();
    void rawPreview();
    void rawWithoutPreview();
    void tooLarge_data();
    void tooLarge();
    void damaged_data();
    void damaged();
    void videoHasNoPreview();
    void notRegularFiles_data();
    void notRegularFiles();
};

namespace {

// Two colours far apart in every channel, so a probe that lands on the wrong half fails `near()`
// even after lossy encoding.
const QRgb Red = qRgb(220, 30, 30);
const QRgb Blue = qRgb(30, 40, 220);

// Compares only red, green and blue, each within tolerance; alpha is ignored. With the default 24,
// Red against qRgb(200, 40, 45) differs by 20, 10 and 15 and passes. A tolerance of 0 demands
// exact channels.
bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Compares the picture with the expected one at the middle of each quarter:
// enough to tell every turn and mirroring of a two-coloured picture apart.
QString sameLayout(const QImage &shown, const QImage &expected)
{
    // The size is checked first, because the probes below read both images at the same coordinates
    // and must stay inside each.
    if (shown.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(shown.width()).arg(shown.height()).arg(expected.width()).arg(expected.height());
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            // These are the quarter centres. For a 64 x 32 picture, x is 16 or 48 and y is 8 or
            // 24. Integer division keeps them inside the image for any size of at least one pixel.
            const int x = (2 * qx + 1) * shown.width() / 4, y = (2 * qy + 1) * shown.height() / 4;
            // Stops at the first mismatch and reports both pixels in hex, with alpha included.
            if (!near(shown.pixel(x, y), expected.pixel(x, y)))
                return QStringLiteral("pixel at %1,%2 is %3, expected %4")
                    .arg(x).arg(y).arg(shown.pixel(x, y), 0, 16).arg(expected.pixel(x, y), 0, 16);
        }
    // An empty string means every probe matched; callers pass the text to `QVERIFY2` only when it
    // is not empty.
    return {};
}

// Has no try block, so a `PictureFailure` thrown by `loadFile` reaches the caller. `failureOf`
// relies on this.
QImage loaded(const QByteArray &path)
{
    Picture picture;
    picture.loadFile(path);
    return picture.image();
}

// Runs work and returns the `PictureFailure` it throws. Exceptions of any other type are not
// caught here. If work returns normally, the `FileOpen`-kind value below is returned instead.
PictureFailure failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const PictureFailure &failure) {
        return failure;
    }
    return PictureFailure(PictureFailure::Kind::FileOpen, "no failure");
}

// Encodes into memory instead of a file. `qFatal` aborts the whole run when the format cannot be
// written, since no test can go on without the bytes.
QByteArray written(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For a lossy format such as WebP, the highest quality keeps the colours near the source,
    // within the probes' tolerance.
    writer.setQuality(100);
    if (!writer.write(picture))
        qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

} // namespace

void TestPictureKinds::heicPreview_data()
{
    QTest::addColumn<int>("orientation");
    // These are EXIF orientations: 1 upright, 2 mirrored, 3 half turn, and 6 and 8 the two quarter
    // turns. They cover no change, mirroring, and both turns that swap width and height.
    for (int orientation : {1, 2, 3, 6, 8})
        QTest::addRow("orientation %d", orientation) << orientation;
}

// The primary image, stood upright by the file's rotation and mirroring.
void TestPictureKinds::heicPreview()
{
    QFETCH(int, orientation);
    const QImage stored = halves(64, 32, Red, Blue);
    TempTree tree;
    // The stored pixels are written unturned, with the orientation recorded in the file. The
    // reader has to apply it.
    const QByteArray path = tree.file("IMG_5195.HEIC", heic(stored, orientation));
    const QImage expected = Thumbnails::upright(stored, orientation);

    Picture picture;
    picture.loadFile(path);
    QCOMPARE(picture.kind(), Picture::Kind::Heif);
    // For orientations 6 and 8, the expected size is 32 x 64, not the stored 64 x 32.
    QCOMPARE(picture.size(), expected.size());
    const QString layout = sameLayout(picture.image(), expected);
    QVERIFY2(layout.isEmpty(), qPrintable(layout));
}

void TestPictureKinds::heicThumbnail_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("thumbnailBox");
    QTest::addColumn<int>("longSide");
    QTest::addColumn<bool>("fromStored");
    // A thumbnailBox of 0 writes no stored thumbnail. The stored one serves only when it is at
    // least the asked long side: 64 against 32 serves, 24 against 64 does not. With 160 asked of a
    // 128 x 64 picture, the picture itself is used even though a 64 box exists.
    QTest::newRow("no stored thumbnail") << 1 << 0 << 32 << false;
    QTest::newRow("stored thumbnail large enough") << 1 << 64 << 32 << true;
    QTest::newRow("stored thumbnail too small") << 1 << 24 << 64 << false;
    QTest::newRow("picture no larger than asked") << 1 << 64 << 160 << false;
    QTest::newRow("turned, stored thumbnail") << 6 << 64 << 32 << true;
    QTest::newRow("turned, no stored thumbnail") << 6 << 0 << 32 << false;
}

// The stored thumbnail where it serves, else the picture; upright either way.
void TestPictureKinds::heicThumbnail()
{
    QFETCH(int, orientation);
    QFETCH(int, thumbnailBox);
    QFETCH(int, longSide);
    QFETCH(bool, fromStored);
    const QImage stored = halves(128, 64, Red, Blue);
    const QByteArray file = heic(stored, orientation, thumbnailBox);
    const QImage upright = Thumbnails::upright(stored, orientation);

    QSize full;
    // Starts as the opposite of the expectation, so the comparison below passes only if
    // `decodeForThumbnail` actually set it.
    bool usedStored = !fromStored;
    const QImage decoded = Heif::decodeForThumbnail(file, longSide, &full, &usedStored);
    // The full size is reported upright. For orientation 6 it is 64 x 128, whichever image was
    // decoded.
    QCOMPARE(full, upright.size());
    QCOMPARE(usedStored, fromStored);

    TempTree tree;
    const Thumbnails::Made made = Thumbnails::make(tree.file("a.heic", file), longSide);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    QCOMPARE(made.pictureSize, upright.size());
    // The expectation is the upright picture scaled to the size the thumbnail maker's own fitting
    // gives. Because of that, only the layout is checked here, not the fitting rule.
    const QSize size = Thumbnails::fitted(upright.size(), longSide);
    const QString layout = sameLayout(made.image, upright.scaled(size));
    QVERIFY2(layout.isEmpty(), qPrintable(layout));
}

void TestPictureKinds::qtKinds_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("format");
    // Each of the three formats gets a lower-case and an upper-case file name, so the choice of
    // reader must ignore the extension's case.
    for (const char *kind : {"png", "webp", "tiff"}) {
        QTest::addRow("%s", kind) << QByteArray("screen.") + kind << QByteArray(kind);
        QTest::addRow("%s upper case", kind) << QByteArray("SCREEN.") + QByteArray(kind).toUpper() << QByteArray(kind);
    }
    // The `.tif` spelling has to reach the same TIFF reader as `.tiff`.
    QTest::newRow("tif") << QByteArray("scan.tif") << QByteArray("tiff");
}

// Qt's readers through our wrapper: the preview at the picture's size, the
// thumbnail fitted to its box.
void TestPictureKinds::qtKinds()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, format);
    const QImage picture = halves(96, 48, Red, Blue);
    TempTree tree;
    const QByteArray path = tree.file(name, written(picture, format));

    const QImage shown = loaded(path);
    QString layout = sameLayout(shown, picture);
    QVERIFY2(layout.isEmpty(), qPrintable(layout));

    // A 96 x 48 picture fitted to a long side of 32 becomes 32 x 16. The layout check below scales
    // the source to that size.
    const Thumbnails::Made made = Thumbnails::make(path, 32);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    QCOMPARE(made.pictureSize, QSize(96, 48));
    layout = sameLayout(made.image, picture.scaled(32, 16));
    QVERIFY2(layout.isEmpty(), qPrintable(layout));
}

// A GIF shows its first frame, in the preview and the thumbnail.
void TestPictureKinds::gifFirstFrame()
{
    TempTree tree;
    const QByteArray path = tree.file("anim.gif", gif(40, 20, {Red, Blue}));
    const QImage shown = loaded(path);
    QCOMPARE(shown.size(), QSize(40, 20));
    // Both probes, one in each half, must be exactly Red (tolerance 0). A second-frame colour
    // anywhere would fail this.
    QVERIFY(near(shown.pixel(5, 5), Red, 0));
    QVERIFY(near(shown.pixel(35, 15), Red, 0));
    const Thumbnails::Made made = Thumbnails::make(path, 10);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    // 40 x 20 fitted to a long side of 10 keeps the 2:1 ratio, giving 10 x 5.
    QCOMPARE(made.image.size(), QSize(10, 5));
    QVERIFY(near(made.image.pixel(5, 2), Red, 0));
}

// A TIFF's orientation tag stands the picture upright.
void TestPictureKinds::tiffOrientation()
{
    const QImage stored = halves(64, 32, Red, Blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    // Some TIFF plugins cannot write a transformation. Without it, the file would carry no
    // orientation to test, so the test is skipped.
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        QSKIP("this TIFF writer stores no orientation");
    // `Rotate90` here is expected to read back like EXIF orientation 6, as the expectation below
    // shows: 64 x 32 becomes 32 x 64.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY(writer.write(stored));
    TempTree tree;
    const QByteArray path = tree.file("turned.tif", bytes);
    const QImage expected = Thumbnails::upright(stored, 6);
    QString layout = sameLayout(loaded(path), expected);
    QVERIFY2(layout.isEmpty(), qPrintable(layout));
    const Thumbnails::Made made = Thumbnails::make(path, 16);
    QCOMPARE(made.pictureSize, QSize(32, 64));
    // A long side of 16 for the upright 32 x 64 picture gives 8 x 16.
    layout = sameLayout(made.image, expected.scaled(8, 16));
    QVERIFY2(layout.isEmpty(), qPrintable(layout));
}

void TestPictureKinds::rawPreview_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("orientation");
    QTest::newRow("dng") << QByteArray("IMG_0001.dng") << 1;
    // An upper-case extension must still select the RAW reader.
    QTest::newRow("DNG upper case") << QByteArray("IMG_0001.DNG") << 1;
    QTest::newRow("turned clockwise") << QByteArray("IMG_0002.dng") << 6;
    QTest::newRow("turned half") << QByteArray("IMG_0003.dng") << 3;
    QTest::newRow("turned anticlockwise") << QByteArray("IMG_0004.dng") << 8;
}

// The embedded JPEG preview, through our JPEG decoder, turned as the camera
// says; the thumbnail from the same preview.
void TestPictureKinds::rawPreview()
{
    QFETCH(QByteArray, name);
    QFETCH(int, orientation);
    const QImage stored = halves(160, 80, Red, Blue);
    TempTree tree;
    // The preview is a JPEG of the same 160 x 80 pixels, and the orientation is recorded in the
    // DNG. The reader must turn the decoded preview itself.
    const QByteArray path = tree.file(name, dng(TestPictures::jpegOf(stored), 160, 80, orientation));
    const QImage expected = Thumbnails::upright(stored, orientation);

    Picture picture;
    picture.loadFile(path);
    QCOMPARE(picture.kind(), Picture::Kind::Raw);
    QString layout = sameLayout(picture.image(), expected);
    QVERIFY2(layout.isEmpty(), qPrintable(layout));

    const Thumbnails::Made made = Thumbnails::make(path, 40);
    QCOMPARE(made.outcome, Thumbnails::Outcome::Made);
    QCOMPARE(made.pictureSize, expected.size());
    // For orientation 6 or 8 the upright size is 80 x 160, so the fitted thumbnail is tall, not
    // wide.
    const QSize size = Thumbnails::fitted(expected.size(), 40);
    layout = sameLayout(made.image, expected.scaled(size));
    QVERIFY2(layout.isEmpty(), qPrintable(layout));
}

// Without a preview, the preview window gets LibRaw's half-size development;
// a thumbnail never develops: the file shows as broken.
void TestPictureKinds::rawWithoutPreview()
{
    TempTree tree;
    // No preview, with a 32 x 24 sensor image. The expected 16 x 12 result is half of each side,
    // as a half-size development gives.
    const QByteArray path = tree.file("bare.dng", dng(QByteArray(), 0, 0, 1, 32, 24));
    const QImage shown = loaded(path);
    QCOMPARE(shown.size(), QSize(16, 12));
    // Making a thumbnail does not fall back to development, so a preview-less RAW file gives
    // `Broken`, not an image.
    QCOMPARE(Thumbnails::make(path, 8).outcome, Thumbnails::Outcome::Broken);
}

void TestPictureKinds::tooLarge_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("claimed");
    // One small source picture is reused by most rows; each row's claimed size is patched into its
    // headers.
    const QImage small = halves(16, 16, Red, Blue);
    // 'ispe' holds version and flags, then width and height (every one: the
    // picture's and its tiles').
    QTest::newRow("heic") << QByteArray("bomb.heic")
                          << patchBox(heic(small), "ispe", 4, {30000, 30000}) << QSize(30000, 30000);
    // Boxes that claim a small picture, and an HEVC stream that would have the
    // decoder allocate for a larger one.
    QTest::newRow("heic stream") << QByteArray("bomb.hif")
                                 << patchBox(heic(halves(200, 200, Red, Blue)), "ispe", 4, {8, 8}) << QSize(200, 200);
    QTest::newRow("png") << QByteArray("bomb.png") << pngClaiming(written(small, "png"), 100000, 100000)
                         << QSize(100000, 100000);
    QTest::newRow("webp canvas") << QByteArray("bomb.webp") << webpClaiming(written(small, "webp"), 60000, 60000)
                                 << QSize(60000, 60000);
    QTest::newRow("tiff") << QByteArray("bomb.tiff") << tiffClaiming(written(small, "tiff"), 60000, 60000)
                          << QSize(60000, 60000);
    // A grid whose boxes claim 17 x 9 while its own data asks the canvas for
    // 26742 x 25393 (a fuzzer's find; fuzz/regressions/heif keeps it too).
    QTest::newRow("heic grid canvas")
        << QByteArray("grid.heic")
        << QByteArray::fromBase64(
               "AAAAGGZ0eXBoZWljAAAAAG1pZjFoZWljAAABrW1ldGEAAAAAAAAAIWhkbHIAAAAAAAAAAHBpY3QAAAAAAAAAAAAAAAAAAAAADnBpdG0A"
               "AAAAAAIAAAAQaWRhdAAAAABodmMxAAAAOGlsb2MBAAAAREAAAgABAAAAAAAAAc0AAQAAAAAAAADtAAIAAQAAAAAAAAABAAAAAAAAAAgA"
               "AAA4aWluZgAAAAAAAgAAABVpbmZlAgAAAQABAABodmMxAAAAABVpbmZlAgAAAAACAABncmlkAAAAANhpcHJwAAAAtmlwY28AAAB2aHZj"
               "QwEDcAAAAAAAAAAAAB7wAPz9+PgAAA8DIAABABhAAQwB//8DcAAAAwCQAAADAAADAB66AkAhAAEAKkIBAQNwAAADAJAAAAMAAAMAHqAg"
               "gQWW6q6a5uBAQMCAAAADAIAAAAMAhCIAAQAGRAHBc8GJAAAAFGlzcGUAAAAAAAAAQAAAAEAAAAAUaXNwZQAAAAAAAAARAAAACQAAABBw"
               "aXhpAAAAAAMICAgAAAAaaXBtYQAAAAAAAAACAAECgQIAAgIDhAAAABppcmVmAAAAAAAAAA5kaW1nAAIAAQABAAAA9W1kYXQAAADpKAGv"
               "BrIfymQQZtUm5MJ5efBbzgprHkVyWrsu6fQeZW+9V9FmlvqjwO31ha8qz9pMZoeYXulU/In4q4b2xvHPlfa6vt8vKF5yq5ZmtyQM0q/8"
               "Zyl/9kbmWguGoSjSDPdf0n//kspz/aaJh5s+X8T9Dnz8LUKMQ5ACwjOJf8S3B/dQ/9CoewRFtKvXdXFwcI3IhJOZg4aCIDkDH/Xee2HZ"
               "Ld3B6NtD+CY/I6DOIU2Qi0kM1DEuZBy4KnQDEYfEJoEGQNSmPyx1BVeLpqDGqeeDcGpzUMS5kHkP+xeNZeUDoTatzOJLqnvNPvw=")
        << QSize(26742, 25393);
    // The GIF fields are 16-bit little-endian, so the bytes 0x60 then 0xEA give 0x60 + 0xEA × 256
    // = 60000, the size claimed below.
    QByteArray bigGif = gif(16, 16, {Red});
    // The logical screen's size, and the frame's in its descriptor.
    for (int at : {6, 8, 38, 40}) {
        bigGif[at] = char(0x60);
        bigGif[at + 1] = char(0xEA);
    }
    QTest::newRow("gif") << QByteArray("bomb.gif") << bigGif << QSize(60000, 60000);
    // A small logical screen, and a first frame far beyond it.
    QByteArray bigFrame = gif(16, 16, {Red});
    // Only the frame descriptor's width and height are patched. The logical screen stays 16 x 16,
    // so a check of the screen alone would pass this file.
    for (int at : {38, 40}) {
        bigFrame[at] = char(0x60);
        bigFrame[at + 1] = char(0xEA);
    }
    QTest::newRow("gif frame") << QByteArray("bomb.gif") << bigFrame << QSize(60000, 60000);
    // A `.nef` name over DNG content; the preview's JPEG header claims the large size.
    QTest::newRow("raw preview") << QByteArray("bomb.nef")
                                 << dng(jpegClaiming(TestPictures::jpegOf(small), 60000, 60000), 16, 16)
                                 << QSize(60000, 60000);
    // No preview, with the sensor dimensions themselves claiming 60000 x 60000, which reaches the
    // development path from `rawWithoutPreview`.
    QTest::newRow("raw without preview") << QByteArray("bomb.cr2") << dng(QByteArray(), 0, 0, 1, 60000, 60000)
                                         << QSize(60000, 60000);
}

// A file that claims more pixels than the preview holds is refused with the
// failure large JPEGs get, before its pixels are allocated; its thumbnail is
// broken.
void TestPictureKinds::tooLarge()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, claimed);
    TempTree tree;
    const QByteArray path = tree.file(name, content);
    // The loaded image is discarded; only the thrown failure matters.
    const PictureFailure failure = failureOf([&] { loaded(path); });
    QCOMPARE(failure.kind(), PictureFailure::Kind::TooLarge);
    // Comparing the whole failure, not just its kind, ties every format to the one value
    // `PictureLimits::tooLarge` builds from the claimed width and height.
    QCOMPARE(failure, PictureLimits::tooLarge(claimed.width(), claimed.height()));
    QCOMPARE(Thumbnails::make(path, 64).outcome, Thumbnails::Outcome::Broken);
}

void TestPictureKinds::damaged_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<PictureFailure::Kind>("failure");
    const QImage small = halves(32, 32, Red, Blue);
    const QByteArray heicFile = heic(small);
    // A file cut to half its bytes keeps a valid start, so the failure has to come from the
    // reader, not from detecting the type.
    QTest::newRow("heic cut short") << QByteArray("a.heic") << heicFile.left(heicFile.size() / 2)
                                    << PictureFailure::Kind::Heif;
    QTest::newRow("heic of text") << QByteArray("a.heic") << QByteArray("not a picture") << PictureFailure::Kind::Heif;
    QTest::newRow("empty avif") << QByteArray("a.avif") << QByteArray() << PictureFailure::Kind::Heif;
    const QByteArray png = written(small, "png");
    QTest::newRow("png of text") << QByteArray("a.png") << QByteArray("not a picture") << PictureFailure::Kind::ImageReader;
    // JPEG bytes under a `.png` name fail in Qt's reader. The extension, not the content, chooses
    // the reader.
    QTest::newRow("jpeg named png") << QByteArray("a.png") << TestPictures::jpegOf(small)
                                    << PictureFailure::Kind::ImageReader;
    QTest::newRow("webp cut short") << QByteArray("a.webp") << written(small, "webp").left(20)
                                    << PictureFailure::Kind::ImageReader;
    // The length 11 is given so that the embedded NUL survives. "II*\0" is the little-endian TIFF
    // header, followed by bytes that are no TIFF structure.
    QTest::newRow("tiff of text") << QByteArray("a.tiff") << QByteArray("II*\0garbage", 11)
                                  << PictureFailure::Kind::ImageReader;
    QTest::newRow("raw of text") << QByteArray("a.cr2") << QByteArray("not a picture at all") << PictureFailure::Kind::Raw;
    // The preview's JPEG is damaged, so the failure is the JPEG decoder's kind, not the RAW
    // reader's.
    QTest::newRow("raw with a damaged preview")
        << QByteArray("a.dng") << dng(TestPictures::jpeg(TestPictures::JpegKind::MissingTable, 16, 16), 16, 16)
        << PictureFailure::Kind::Jpeg;
}

// A damaged file: its reader's failure, never a crash or a blank picture; a
// broken thumbnail.
void TestPictureKinds::damaged()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(PictureFailure::Kind, failure);
    TempTree tree;
    const QByteArray path = tree.file(name, content);
    Picture picture;
    // The Picture is declared outside the lambda so that its state after the throw can be checked:
    // a failed load must leave it empty.
    const PictureFailure thrown = failureOf([&] { picture.loadFile(path); });
    QCOMPARE(thrown.kind(), failure);
    QVERIFY(picture.isEmpty());
    QCOMPARE(Thumbnails::make(path, 64).outcome, Thumbnails::Outcome::Broken);
}

// A video is no picture for the preview.
void TestPictureKinds::videoHasNoPreview()
{
    TempTree tree;
    // The extension keeps its case in the failure's path. Any content gives `UnknownKind`, because
    // no picture reader takes `.MP4`.
    const QByteArray path = tree.file("clip.MP4", "video bytes");
    const PictureFailure failure = failureOf([&] { loaded(path); });
    QCOMPARE(failure.kind(), PictureFailure::Kind::UnknownKind);
    QCOMPARE(failure.path(), QByteArray(".MP4"));
}

void TestPictureKinds::notRegularFiles_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("fifo");
    // Each name reaches a different reader: RAW, HEIF, Qt's PNG, and GIF.
    for (const char *name : {"IMG_0001.CR2", "IMG_5195.heic", "screen.png", "anim.gif"}) {
        QTest::addRow("fifo %s", name) << QByteArray(name) << true;
        QTest::addRow("folder %s", name) << QByteArray(name) << false;
    }
}

// A FIFO or a folder with a picture's name: the file cannot be opened as a
// picture; nothing waits for a writer.
void TestPictureKinds::notRegularFiles()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, fifo);
    TempTree tree;
    // Only builds the path; the FIFO or folder is created at it below.
    const QByteArray path = tree.at(name);
    // Opening a FIFO for reading blocks until a writer opens it, unless the open is non-blocking.
    // That is what makes this row able to hang the run.
    if (fifo)
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else
        tree.dir(name);
    const PictureFailure failure = failureOf([&] { loaded(path); });
    QCOMPARE(failure.kind(), PictureFailure::Kind::FileOpen);
    QCOMPARE(Thumbnails::make(path, 64).outcome, Thumbnails::Outcome::Broken);
}

// Supplies `main()`, which creates the Qt application object and runs every private slot, each
// data-driven one once per row of its table.
QTEST_MAIN(TestPictureKinds)
#include "tst_picturekinds.moc"
