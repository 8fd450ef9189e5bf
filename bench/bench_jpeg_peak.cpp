// Peak memory and time of the preview's JPEG decoding for a progressive file
// that claims the largest picture accepted, 16384 x 16384, while holding
// almost no data: a small progressive JPEG written by libjpeg whose frame
// header is then made to claim the huge size. The file is loaded and drawn as
// the preview does (header at loading, decoding at the first draw) in this
// process, which holds little else; its peak resident memory is the
// decoding's. Prints what became of the picture in one line, then the bytes
// of the picture held at the end (0 when refused) and the peak resident
// memory in bytes, which `make bench` holds against its goal:
//   huge progressive JPEG 16384x16384: peak N MiB, T s; refused: ...
//   held 0
//   peak 25165824
// Another side can be given as the argument (the picture is then that size
// square).
#include "core/picture/picture.h"
#include "core/picture/picturefailure.h"

#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <fstream>
#include <string>

namespace {

QByteArray smallProgressiveJpeg()
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 64;
    cinfo.image_height = 64;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(64 * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < 64; ++x) {
            row[size_t(3 * x)] = static_cast<unsigned char>(x * 4);
            row[size_t(3 * x + 1)] = static_cast<unsigned char>(cinfo.next_scanline * 4);
            row[size_t(3 * x + 2)] = 128;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray data(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return data;
}

// The progressive frame header (SOF2) made to claim width x height.
QByteArray claiming(QByteArray data, int width, int height)
{
    const qsizetype sof = data.indexOf("\xFF\xC2");
    if (sof < 0 || sof + 9 > data.size())
        return QByteArray();
    data[sof + 5] = char(height >> 8);
    data[sof + 6] = char(height & 0xFF);
    data[sof + 7] = char(width >> 8);
    data[sof + 8] = char(width & 0xFF);
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 16384;
    if (side < 64 || side > 65500) {
        std::fprintf(stderr, "the side must lie between 64 and 65500\n");
        return 1;
    }
    const QByteArray file = claiming(smallProgressiveJpeg(), side, side);
    if (file.isEmpty()) {
        std::fprintf(stderr, "no progressive frame header in the written file\n");
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    QString outcome;
    long long held = 0;
    try {
        Picture picture;
        picture.loadJpeg(file);
        const QImage image = picture.image();
        held = image.sizeInBytes();
        outcome = QStringLiteral("shown, %1 x %2").arg(image.width()).arg(image.height());
    } catch (const PictureFailure &e) {
        outcome = QStringLiteral("refused: ") + QString::fromLatin1(e.what());
    } catch (const std::bad_alloc &) {
        outcome = QStringLiteral("refused: out of memory");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The peak of this process's own memory (VmHWM). Not getrusage's
    // ru_maxrss: it keeps the peak of the process image before the exec, and
    // a child started by posix_spawn (vfork) reports its parent's.
    long long peak = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0)
            peak = std::atoll(line.c_str() + 6) * 1024;
    std::printf("huge progressive JPEG %dx%d: peak %lld MiB, %.2f s; %s\n", side, side, peak >> 20, seconds,
                outcome.toUtf8().constData());
    std::printf("held %lld\npeak %lld\n", held, peak);
    return 0;
}
