// Writes the seed corpus of the fuzz targets for HEIF, RAW previews and Qt's
// image readers into OUTDIR/heif, OUTDIR/raw and OUTDIR/qtimage: small files
// made here by libheif's encoder, Qt's writers and the test DNG writer, and a
// few of them changed to claim huge pictures or cut short. (The other
// targets' seeds come from make_corpus.py.)
#include "modernpictures.h"
#include "testpictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <map>

using namespace ModernPictures;

namespace {

// Red rises with x, green with y and blue with (x + y) modulo 256; with alpha, the alpha channel
// also rises with x, so the left column is fully transparent.
QImage gradient(int width, int height, bool alpha = false)
{
    QImage picture(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, (x + y) % 256, alpha ? x * 255 / width : 255));
    return picture;
}

// Encodes the picture in memory through Qt's writer for that format, handing quality to the writer
// as is.
QByteArray written(const QImage &picture, const char *format, int quality = 80)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(picture);
    return bytes;
}

// Creates the folder with its parents and writes each file in name order; the first file that
// cannot be opened or fully written stops the run with false, and the files written before it
// stay.
bool writeAll(const QString &folder, const std::map<QString, QByteArray> &files)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const auto &[name, data] : files) {
        QFile out(folder + QLatin1Char('/') + name);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
            return false;
    }
    std::printf("%s: %zu files\n", qPrintable(folder), files.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);

    std::map<QString, QByteArray> heif;
    heif["plain.heic"] = heic(gradient(24, 16));
    heif["odd-size.heic"] = heic(gradient(17, 9));
    for (int orientation = 2; orientation <= 8; ++orientation)
        heif[QStringLiteral("orientation-%1.heic").arg(orientation)] = heic(gradient(20, 12), orientation);
    // The same 64 by 40 picture with a thumbnail fitting a 16-pixel box, once with orientation 1
    // and once with 6.
    heif["thumbnail.heic"] = heic(gradient(64, 40), 1, 16);
    heif["thumbnail-turned.heic"] = heic(gradient(64, 40), 6, 16);
    // The broken HEIF seeds derive from plain.heic: one keeps the first two thirds of its bytes,
    // and two have every ispe box rewritten to claim 30000 by 30000 or 0 by 0.
    const QByteArray plain = heif["plain.heic"];
    heif["cut.heic"] = plain.left(plain.size() * 2 / 3);
    heif["claims-huge.heic"] = patchBox(plain, "ispe", 4, {30000, 30000});
    heif["claims-zero.heic"] = patchBox(plain, "ispe", 4, {0, 0});

    std::map<QString, QByteArray> raw;
    const QByteArray preview = TestPictures::jpegOf(gradient(48, 32));
    for (int orientation : {1, 3, 6, 8})
        raw[QStringLiteral("preview-%1.dng").arg(orientation)] = dng(preview, 48, 32, orientation);
    // Without a preview, dng() still writes 16-bit raw samples of the given size; 60000 by 60000
    // is above 4096 by 4096, so raw-claims-huge carries only a byte count claiming samples.
    raw["no-preview.dng"] = dng(QByteArray(), 0, 0, 1, 24, 24);
    raw["no-preview-wide.dng"] = dng(QByteArray(), 0, 0, 6, 40, 24);
    // jpegClaiming rewrites the JPEG's frame header, while the DNG's preview tags still state 48
    // by 32.
    raw["preview-claims-huge.dng"] = dng(jpegClaiming(preview, 60000, 60000), 48, 32);
    raw["raw-claims-huge.dng"] = dng(QByteArray(), 0, 0, 1, 60000, 60000);
    raw["progressive-preview.dng"] = dng(TestPictures::jpeg(TestPictures::JpegKind::Progressive, 40, 24), 40, 24);
    raw["gray-preview.dng"] = dng(TestPictures::jpeg(TestPictures::JpegKind::Gray, 40, 24), 40, 24);
    const QByteArray whole = raw["preview-1.dng"];
    raw["cut.dng"] = whole.left(whole.size() / 2);

    // The first byte chooses the format: 0 PNG, 1 WebP, 2 TIFF, 3 GIF.
    std::map<QString, QByteArray> qt;
    const QByteArray png = written(gradient(20, 14), "png");
    qt["plain.png"] = '\0' + png;
    qt["alpha.png"] = '\0' + written(gradient(20, 14, true), "png");
    qt["indexed.png"] = '\0' + written(gradient(20, 14).convertToFormat(QImage::Format_Indexed8), "png");
    qt["claims-huge.png"] = '\0' + pngClaiming(png, 100000, 100000);
    qt["lossy.webp"] = '\1' + written(gradient(20, 14), "webp", 50);
    qt["lossless.webp"] = '\1' + written(gradient(20, 14, true), "webp", 100);
    qt["plain.tiff"] = '\2' + written(gradient(20, 14), "tiff");
    qt["gray.tiff"] = '\2' + written(gradient(20, 14).convertToFormat(QImage::Format_Grayscale8), "tiff");
    qt["one-frame.gif"] = '\3' + gif(12, 8, {qRgb(200, 10, 10)});
    qt["frames.gif"] = '\3' + gif(12, 8, {qRgb(200, 10, 10), qRgb(10, 10, 200), qRgb(10, 200, 10)});
    // Each offset holds a little-endian 16-bit size in the output of gif(). Offsets 6 and 8 are
    // the screen's width and height. Offsets 38 and 40 are the first frame's, after 13 header
    // bytes, 12 bytes of colours, the 8-byte control extension, the separator and two 16-bit
    // positions. Each becomes 0xEA60, that is 60000.
    QByteArray bigGif = gif(12, 8, {qRgb(200, 10, 10)});
    for (int at : {6, 8, 38, 40}) {
        bigGif[at] = char(0x60);
        bigGif[at + 1] = char(0xEA);
    }
    qt["claims-huge.gif"] = '\3' + bigGif;

    // The folders are written in turn, and the first failure skips the rest; the exit code is 0 on
    // success, 1 on a write failure and 2 on wrong usage.
    const bool ok = writeAll(out + QLatin1String("/heif"), heif) && writeAll(out + QLatin1String("/raw"), raw)
                    && writeAll(out + QLatin1String("/qtimage"), qt);
    return ok ? 0 : 1;
}
