#include "app/common/failuretext.h"
#include "core/picture/jpegdecoder.h"
#include "core/picture/picture.h"
#include "core/picture/picturelimits.h"
#include "core/picture/picturefailure.h"
#include "testpictures.h"

#include <QTest>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// Test pictures are written with libjpeg itself, and every decoding is held
// against libjpeg's own plain decoding (default settings, RGB or gray out).

namespace {

using Kind = TestPictures::JpegKind;

QByteArray makeJpeg(Kind kind, int width = 67, int height = 45, int quality = 90)
{
    return TestPictures::jpeg(kind, width, height, quality);
}

// A picture with gradients and edges, of a size that is no multiple of the
// 16-pixel blocks.

struct Reference
{
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<unsigned char> samples;
    int at(int x, int y, int c) const { return samples[size_t((y * width + x) * components + c)]; }
};

struct QuietError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's plain decoding; warnings (a truncated file) are tolerated.
Reference referenceDecode(const QByteArray &data)
{
    jpeg_decompress_struct cinfo;
    QuietError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<QuietError *>(c->err)->jump, 1); };
    err.pub.emit_message = [](j_common_ptr, int) {};
    Reference ref;
    jpeg_create_decompress(&cinfo);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        ref.width = 0;
        return ref;
    }
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    ref.width = int(cinfo.output_width);
    ref.height = int(cinfo.output_height);
    ref.components = cinfo.output_components;
    ref.samples.resize(size_t(ref.width * ref.height * ref.components));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = ref.samples.data() + size_t(cinfo.output_scanline) * ref.width * ref.components;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_destroy_decompress(&cinfo);
    return ref;
}

QString jpegErrorText(int code)
{
    return failureText(PictureFailure::jpeg(code));
}

template <typename F>
QString errorOf(F call)
{
    try {
        call();
    } catch (const PictureFailure &e) {
        return failureText(e);
    }
    return QString();
}

// Replaces the width and height of the first start-of-frame marker.
QByteArray withFrameSize(QByteArray data, int width, int height)
{
    for (int i = 2; i + 9 < data.size(); ++i) {
        if (uchar(data[i]) == 0xFF && (uchar(data[i + 1]) == 0xC0 || uchar(data[i + 1]) == 0xC2)) {
            data[i + 5] = char(height >> 8);
            data[i + 6] = char(height & 0xFF);
            data[i + 7] = char(width >> 8);
            data[i + 8] = char(width & 0xFF);
            return data;
        }
    }
    return QByteArray();
}

} // namespace

class TestJpeg : public QObject
{
    Q_OBJECT
private slots:
    void header_data();
    void header();
    void colourMatchesLibjpeg_data();
    void colourMatchesLibjpeg();
    void grayscaleToPalette();
    void colourToPaletteOnFewColours();
    void headerErrors_data();
    void headerErrors();
    void tooLarge();
    void wholePictureMemoryBudget_data();
    void wholePictureMemoryBudget();
    void paletteQuantizerMemoryBudget_data();
    void paletteQuantizerMemoryBudget();
    void fatalErrorWhenDecoding();
    void cmykToRgb_data();
    void cmykToRgb();
    void cmykGradientMatchesRgb_data();
    void cmykGradientMatchesRgb();
    void cmykToPalette_data();
    void cmykToPalette();
    void truncatedShowsWhatDecoded();
    void holderDecodesOnceAtFirstUse();
};

void TestJpeg::header_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("grayscale");
    QTest::addColumn<bool>("progressive");
    QTest::newRow("colour") << makeJpeg(Kind::Colour, 67, 45) << 67 << 45 << false << false;
    QTest::newRow("gray") << makeJpeg(Kind::Gray, 20, 31) << 20 << 31 << true << false;
    QTest::newRow("progressive") << makeJpeg(Kind::Progressive, 40, 9) << 40 << 9 << false << true;
}

void TestJpeg::header()
{
    QFETCH(QByteArray, data);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, grayscale);
    QFETCH(bool, progressive);
    const Jpeg::Header h = Jpeg::readHeader(data);
    QCOMPARE(h.width, width);
    QCOMPARE(h.height, height);
    QCOMPARE(h.grayscale, grayscale);
    QCOMPARE(h.progressive, progressive);
}

void TestJpeg::colourMatchesLibjpeg_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("baseline") << makeJpeg(Kind::Colour);
    QTest::newRow("progressive") << makeJpeg(Kind::Progressive);
    QTest::newRow("low quality") << makeJpeg(Kind::Colour, 33, 70, 20);
    // Large enough for the picture memory mapped on its own.
    QTest::newRow("large") << makeJpeg(Kind::Colour, 1500, 1000);
}

void TestJpeg::colourMatchesLibjpeg()
{
    QFETCH(QByteArray, data);
    const Reference ref = referenceDecode(data);
    QVERIFY(ref.width > 0);
    const QImage image = Jpeg::decode(data);
    QCOMPARE(image.size(), QSize(ref.width, ref.height));
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            const QRgb p = image.pixel(x, y);
            const QRgb expected = qRgb(ref.at(x, y, 0), ref.at(x, y, 1), ref.at(x, y, 2));
            if (p != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                     .arg(x).arg(y).arg(p, 8, 16).arg(expected, 8, 16)));
        }
    }
}

// Gray pictures come out in 236 levels, dithered: each pixel within a step of
// libjpeg's 256-level decoding, and the picture as bright on the whole.
void TestJpeg::grayscaleToPalette()
{
    const QByteArray data = makeJpeg(Kind::Gray, 64, 64);
    const Reference ref = referenceDecode(data);
    const QImage image = Jpeg::decode(data);
    QCOMPARE(image.format(), QImage::Format_Indexed8);
    QCOMPARE(image.size(), QSize(ref.width, ref.height));
    QSet<QRgb> used;
    qint64 sumOurs = 0, sumRef = 0;
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            const QRgb p = image.pixel(x, y);
            QCOMPARE(qRed(p), qGreen(p));
            QCOMPARE(qRed(p), qBlue(p));
            QVERIFY2(qAbs(qRed(p) - ref.at(x, y, 0)) <= 2, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            used.insert(p);
            sumOurs += qRed(p);
            sumRef += ref.at(x, y, 0);
        }
    }
    QVERIFY(used.size() <= Jpeg::PaletteColours);
    QVERIFY(qAbs(sumOurs - sumRef) <= ref.width * ref.height / 4);
}

void TestJpeg::colourToPaletteOnFewColours()
{
    const QByteArray data = makeJpeg(Kind::Colour, 80, 60);
    const Reference ref = referenceDecode(data);
    const QImage image = Jpeg::decode(data, true);
    QCOMPARE(image.format(), QImage::Format_Indexed8);
    QCOMPARE(image.size(), QSize(ref.width, ref.height));
    QSet<uchar> used;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            used.insert(image.constScanLine(y)[x]);
    QVERIFY(used.size() <= Jpeg::PaletteColours);
    // Dithering spreads each pixel's error over its neighbours: over blocks
    // of 4 x 4 pixels the colours are near the true ones (the quantizer's
    // colour boxes leave up to some 20 levels; a wrong channel order or a
    // wrong colour map would be off by a hundred).
    for (int by = 0; by + 4 <= ref.height; by += 4) {
        for (int bx = 0; bx + 4 <= ref.width; bx += 4) {
            int ours[3] = {0, 0, 0}, theirs[3] = {0, 0, 0};
            for (int y = by; y < by + 4; ++y) {
                for (int x = bx; x < bx + 4; ++x) {
                    const QRgb p = image.pixel(x, y);
                    ours[0] += qRed(p); ours[1] += qGreen(p); ours[2] += qBlue(p);
                    for (int c = 0; c < 3; ++c)
                        theirs[c] += ref.at(x, y, c);
                }
            }
            for (int c = 0; c < 3; ++c) {
                QVERIFY2(qAbs(ours[c] - theirs[c]) / 16 <= 24,
                         qPrintable(QStringLiteral("block %1,%2 channel %3: %4 against %5")
                                        .arg(bx).arg(by).arg(c).arg(ours[c] / 16).arg(theirs[c] / 16)));
            }
        }
    }
}

void TestJpeg::headerErrors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("code");
    const QByteArray good = makeJpeg(Kind::Colour);
    QTest::newRow("empty") << QByteArray() << int(JERR_INPUT_EMPTY);
    QTest::newRow("not a JPEG") << QByteArray("BM this is a bitmap, not a JPEG") << int(JERR_NO_SOI);
    QTest::newRow("zero width") << withFrameSize(good, 0, 45) << int(JERR_EMPTY_IMAGE);
    QTest::newRow("start marker only") << good.left(2) << int(JERR_NO_IMAGE);
}

void TestJpeg::headerErrors()
{
    QFETCH(QByteArray, data);
    QFETCH(int, code);
    QCOMPARE(errorOf([&] { Jpeg::readHeader(data); }), jpegErrorText(code));
    QCOMPARE(errorOf([&] { Jpeg::decode(data); }), jpegErrorText(code));
    Picture holder;
    QCOMPARE(errorOf([&] { holder.loadJpeg(data); }), jpegErrorText(code));
    QVERIFY(holder.isEmpty());
}

// A header claiming more pixels than the bound is refused at once, before
// anything is allocated for it.
void TestJpeg::tooLarge()
{
    const QByteArray huge = withFrameSize(makeJpeg(Kind::Colour), 65000, 65000);
    const QString message = failureText(PictureLimits::tooLarge(65000, 65000));
    QCOMPARE(errorOf([&] { Jpeg::readHeader(huge); }), message);
    QCOMPARE(errorOf([&] { Jpeg::decode(huge); }), message);
    QCOMPARE(errorOf([&] { Jpeg::decode(huge, true); }), message);
}

// A file that claims a size within the pixel bound but whose coefficients
// libjpeg would hold whole (progressive files, sequential ones with a scan per
// component) beyond its memory budget is refused at the header, before the
// library allocates anything; a single-scan file of that size needs no such
// buffer. Only headers are read here: nothing of these sizes is decoded.
void TestJpeg::wholePictureMemoryBudget_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("refused");
    // 16384 x 16384 with 2 x 2 subsampled colour: 768 MiB of coefficients.
    QTest::newRow("progressive 16384x16384") << withFrameSize(makeJpeg(Kind::Progressive), 16384, 16384) << true;
    QTest::newRow("scan per component 16384x16384")
        << withFrameSize(makeJpeg(Kind::ScanPerComponent), 16384, 16384) << true;
    QTest::newRow("baseline 16384x16384") << withFrameSize(makeJpeg(Kind::Colour), 16384, 16384) << false;
    // 8192 x 8192: 192 MiB.
    QTest::newRow("progressive 8192x8192") << withFrameSize(makeJpeg(Kind::Progressive), 8192, 8192) << false;
}

void TestJpeg::wholePictureMemoryBudget()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, refused);
    QVERIFY(!data.isEmpty());
    const Jpeg::Header claimed = [&] {
        // The size as written, read by libjpeg alone.
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()), data.size());
        jpeg_read_header(&cinfo, TRUE);
        Jpeg::Header h;
        h.width = int(cinfo.image_width);
        h.height = int(cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return h;
    }();
    const QString message = failureText(PictureLimits::tooLarge(claimed.width, claimed.height));
    if (refused) {
        QCOMPARE(errorOf([&] { Jpeg::readHeader(data); }), message);
        QCOMPARE(errorOf([&] { Jpeg::decode(data); }), message);
        Picture holder;
        QCOMPARE(errorOf([&] { holder.loadJpeg(data); }), message);
        QVERIFY(holder.isEmpty());
    } else {
        const Jpeg::Header h = Jpeg::readHeader(data);
        QCOMPARE(QSize(h.width, h.height), QSize(claimed.width, claimed.height));
    }
}

// On a palette display libjpeg's two-pass quantizer holds the whole RGB
// picture (3 bytes a pixel), on top of a progressive file's coefficients:
// refused beyond the budget before decoding, while the header, read for the
// preview's size, is fine.
void TestJpeg::paletteQuantizerMemoryBudget_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("side");
    // 768 MiB for the quantizer.
    QTest::newRow("baseline 16384x16384") << withFrameSize(makeJpeg(Kind::Colour), 16384, 16384) << 16384;
    // 300 MB of coefficients and 300 MB for the quantizer, each within the budget.
    QTest::newRow("progressive 10000x10000") << withFrameSize(makeJpeg(Kind::Progressive), 10000, 10000) << 10000;
}

void TestJpeg::paletteQuantizerMemoryBudget()
{
    QFETCH(QByteArray, data);
    QFETCH(int, side);
    QCOMPARE(errorOf([&] { Jpeg::readHeader(data); }), QString());
    QCOMPARE(errorOf([&] { Jpeg::decode(data, true); }), failureText(PictureLimits::tooLarge(side, side)));
}

// A header that reads but data that fails fatally (a quantization table the
// file lacks): the header loads, the decoding throws the library's code, once.
void TestJpeg::fatalErrorWhenDecoding()
{
    const QByteArray broken = makeJpeg(Kind::MissingTable);
    Picture holder;
    holder.loadJpeg(broken);
    QCOMPARE(holder.size(), QSize(67, 45));
    QCOMPARE(errorOf([&] { holder.image(); }), jpegErrorText(JERR_NO_QUANT_TABLE));
    QVERIFY(holder.image().isNull());
    QCOMPARE(errorOf([&] { holder.image(); }), QString());
}

// CMYK pictures come out as RGB, whichever way they are stored: plain CMYK (0
// no ink), and Adobe's inverted CMYK or YCCK (255 no ink, marked with Adobe's
// segment). Four quadrants of 16 x 8, each filling whole 8 x 8 blocks, at
// quality 100: every quadrant's colour comes back within a few levels.
void TestJpeg::cmykToRgb_data()
{
    QTest::addColumn<int>("ink");
    QTest::newRow("CMYK") << int(TestPictures::JpegInk::Cmyk);
    QTest::newRow("Adobe CMYK") << int(TestPictures::JpegInk::AdobeCmyk);
    QTest::newRow("Adobe YCCK") << int(TestPictures::JpegInk::AdobeYcck);
}

void TestJpeg::cmykToRgb()
{
    QFETCH(int, ink);
    // Red and green need no black; the grey is black ink alone; the orange
    // and the dusky blue mix all four.
    const QRgb colours[4] = {qRgb(230, 20, 10), qRgb(64, 64, 64), qRgb(250, 140, 30), qRgb(60, 80, 150)};
    QImage picture(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            picture.setPixel(x, y, colours[(y / 8) * 2 + x / 16]);
    const QByteArray data = TestPictures::jpegOf(picture, TestPictures::JpegInk(ink));

    const Jpeg::Header header = Jpeg::readHeader(data);
    QCOMPARE(QSize(header.width, header.height), QSize(32, 16));
    const QImage image = Jpeg::decode(data);
    QCOMPARE(image.format(), QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(32, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb p = image.pixel(x, y), e = colours[(y / 8) * 2 + x / 16];
            QVERIFY2(qAbs(qRed(p) - qRed(e)) <= 4 && qAbs(qGreen(p) - qGreen(e)) <= 4
                         && qAbs(qBlue(p) - qBlue(e)) <= 4 && qAlpha(p) == 255,
                     qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                    .arg(x).arg(y).arg(p, 8, 16).arg(e, 8, 16)));
        }
    }
}

// Over a whole picture of gradients and edges, of a size that is no multiple
// of the blocks, large enough for the picture memory mapped on its own: the
// CMYK decoding is as near the RGB one as the rounding of the inks allows.
void TestJpeg::cmykGradientMatchesRgb_data()
{
    QTest::addColumn<int>("ink");
    QTest::newRow("CMYK") << int(TestPictures::JpegInk::Cmyk);
    QTest::newRow("Adobe YCCK") << int(TestPictures::JpegInk::AdobeYcck);
}

void TestJpeg::cmykGradientMatchesRgb()
{
    QFETCH(int, ink);
    QImage picture(1203, 1001, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / 1203, y * 255 / 1001, ((x / 64 + y / 64) % 2) * 180 + 40));
    const QImage rgb = Jpeg::decode(TestPictures::jpegOf(picture));
    const QImage cmyk = Jpeg::decode(TestPictures::jpegOf(picture, TestPictures::JpegInk(ink)));
    QCOMPARE(cmyk.size(), rgb.size());
    int worst = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(cmyk.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            worst = qMax(worst, qAbs(qRed(a[x]) - qRed(b[x])));
            worst = qMax(worst, qAbs(qGreen(a[x]) - qGreen(b[x])));
            worst = qMax(worst, qAbs(qBlue(a[x]) - qBlue(b[x])));
        }
    }
    QVERIFY2(worst <= 12, qPrintable(QStringLiteral("a channel off by %1").arg(worst)));
}

// On a palette display a CMYK picture comes out indexed too, with no more
// colours than the others, dithered near its RGB decoding.
void TestJpeg::cmykToPalette_data()
{
    QTest::addColumn<int>("ink");
    QTest::newRow("CMYK") << int(TestPictures::JpegInk::Cmyk);
    QTest::newRow("Adobe CMYK") << int(TestPictures::JpegInk::AdobeCmyk);
    QTest::newRow("Adobe YCCK") << int(TestPictures::JpegInk::AdobeYcck);
}

void TestJpeg::cmykToPalette()
{
    QFETCH(int, ink);
    QImage picture(80, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 80; ++x)
            picture.setPixel(x, y, qRgb(x * 3, y * 4, 255 - x * 2));
    const QByteArray data = TestPictures::jpegOf(picture, TestPictures::JpegInk(ink));
    const QImage rgb = Jpeg::decode(data);
    const QImage image = Jpeg::decode(data, true);
    QCOMPARE(image.format(), QImage::Format_Indexed8);
    QCOMPARE(image.size(), QSize(80, 64));
    QCOMPARE(image.colorCount(), 256);
    QSet<uchar> used;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 80; ++x)
            used.insert(image.constScanLine(y)[x]);
    QVERIFY(used.size() <= Jpeg::PaletteColours);
    for (int by = 0; by < 64; by += 8) {
        for (int bx = 0; bx < 80; bx += 8) {
            int ours[3] = {0, 0, 0}, theirs[3] = {0, 0, 0};
            for (int y = by; y < by + 8; ++y) {
                for (int x = bx; x < bx + 8; ++x) {
                    const QRgb p = image.pixel(x, y), q = rgb.pixel(x, y);
                    ours[0] += qRed(p); ours[1] += qGreen(p); ours[2] += qBlue(p);
                    theirs[0] += qRed(q); theirs[1] += qGreen(q); theirs[2] += qBlue(q);
                }
            }
            for (int c = 0; c < 3; ++c)
                QVERIFY2(qAbs(ours[c] - theirs[c]) / 64 <= 24,
                         qPrintable(QStringLiteral("block %1,%2 channel %3: %4 against %5")
                                        .arg(bx).arg(by).arg(c).arg(ours[c] / 64).arg(theirs[c] / 64)));
        }
    }
}

// A file cut short decodes with a warning only: full size, the rows that were
// there as libjpeg decodes them.
void TestJpeg::truncatedShowsWhatDecoded()
{
    const QByteArray whole = makeJpeg(Kind::Colour, 64, 64);
    const QByteArray cut = whole.left(whole.size() * 2 / 3);
    const Reference ref = referenceDecode(cut);
    QCOMPARE(ref.width, 64);
    const QImage image = Jpeg::decode(cut);
    const QImage full = Jpeg::decode(whole);
    QCOMPARE(image.size(), QSize(64, 64));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            QCOMPARE(image.pixel(x, y), qRgb(ref.at(x, y, 0), ref.at(x, y, 1), ref.at(x, y, 2)));
    // The top rows are those of the whole file, the bottom ones are not.
    QCOMPARE(image.copy(0, 0, 64, 8), full.copy(0, 0, 64, 8));
    QVERIFY(image.copy(0, 56, 64, 8) != full.copy(0, 56, 64, 8));
}

// The holder reads the header when loading and decodes only when the picture
// is first wanted; copies share the decoding.
void TestJpeg::holderDecodesOnceAtFirstUse()
{
    const QByteArray data = makeJpeg(Kind::Progressive, 50, 20);
    Picture holder;
    holder.loadJpeg(data);
    QCOMPARE(holder.kind(), Picture::Kind::Jpeg);
    const Picture copy = holder;
    const QImage first = holder.image();
    QCOMPARE(first, Jpeg::decode(data));
    QCOMPARE(copy.image().constBits(), first.constBits());
}

QTEST_GUILESS_MAIN(TestJpeg)
#include "tst_jpeg.moc"
