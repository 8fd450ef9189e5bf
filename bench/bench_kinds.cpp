// Today's picture kinds against the libraries alone, in one run:
//   - thumbnails of a first screen of 72 phone-size HEIC (4032 x 3024, half
//     with a stored thumbnail), cold, by the program's thumbnail maker on the
//     thumbnail scheduler's count of threads, against bare libheif doing the
//     same work (the stored thumbnail where it serves, else decoding and
//     scaling) on as many threads;
//   - the preview's loading of a 4032 x 3024 HEIC against libheif decoding it
//     to RGB;
//   - the preview's loading of a RAW file holding a full-size preview JPEG
//     against LibRaw's unpack_thumb and libjpeg;
//   - the peak memory of each preview against the picture held + 64 MiB.
// The files are made here: HEIC by libheif's encoder, the DNG by the tests'
// writer. Cold means the files' pages dropped and checked gone (mincore);
// a tmpfs, whose pages cannot be dropped, is refused.
#include "benchutil.h"
#include "core/picture/picture.h"
#include "core/thumbnail/thumbnailmaker.h"
#include "modernpictures.h"

#include <libheif/heif.h>
#include <libraw/libraw.h>
#include <jpeglib.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr int Width = 4032, Height = 3024;
constexpr int ThumbnailSide = 128; // the shared cache's normal size
constexpr int FirstScreen = 72;

// A photograph-like picture: gradients and some detail, so that the encoder
// has work like a camera's.
QImage photo()
{
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < Width; ++x)
            row[x] = qRgb((x * 255) / Width, (y * 255) / Height, (((x >> 4) ^ (y >> 4)) & 0x1F) * 6 + ((x ^ y) & 7));
    }
    return image;
}

void write(const QByteArray &path, const QByteArray &data)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        Bench::fail("cannot write " + path.toStdString());
}

// How many of the file's pages are in the page cache.
size_t residentPages(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return 0;
    struct stat st;
    size_t resident = 0;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const size_t page = size_t(::sysconf(_SC_PAGESIZE));
            std::vector<unsigned char> in((size_t(st.st_size) + page - 1) / page);
            if (::mincore(map, size_t(st.st_size), in.data()) == 0)
                for (unsigned char c : in)
                    resident += c & 1;
            ::munmap(map, size_t(st.st_size));
        }
    }
    ::close(fd);
    return resident;
}

// Drops the folder's pages and fails the case when any stayed.
void dropCold(const QByteArray &folder, const std::vector<QByteArray> &files)
{
    Bench::dropFileCaches(folder);
    for (const QByteArray &file : files)
        if (residentPages(file) > 0) {
            Bench::fail("pages of " + file.toStdString() + " stayed in the cache");
            return;
        }
}

// --- the baselines: the libraries alone ---

struct HeifContextFree
{
    void operator()(heif_context *c) const { heif_context_free(c); }
};

// libheif: the primary image (or its stored thumbnail when it serves for
// `side`) decoded to interleaved RGB; the decoded image's size.
QSize bareHeif(const char *path, int side, bool oneThread)
{
    std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (oneThread)
        heif_context_set_max_decoding_threads(context.get(), 0);
    if (heif_context_read_from_file(context.get(), path, nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle *primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return {};
    heif_image_handle *chosen = primary;
    heif_image_handle *thumbnail = nullptr;
    if (side > 0 && heif_image_handle_get_number_of_thumbnails(primary) > 0) {
        heif_item_id id;
        heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1);
        if (heif_image_handle_get_thumbnail(primary, id, &thumbnail).code == heif_error_Ok
            && qMax(heif_image_handle_get_width(thumbnail), heif_image_handle_get_height(thumbnail)) >= side)
            chosen = thumbnail;
    }
    heif_image *image = nullptr;
    QSize size;
    if (heif_decode_image(chosen, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
        == heif_error_Ok) {
        int stride = 0;
        const uint8_t *plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const int w = heif_image_get_width(image, heif_channel_interleaved);
        const int h = heif_image_get_height(image, heif_channel_interleaved);
        if (side > 0 && plane) {
            const QImage rows(plane, w, h, stride, QImage::Format_RGB888);
            const QImage small = rows.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            size = small.size();
        } else if (plane) {
            size = QSize(w, h);
        }
        heif_image_release(image);
    }
    if (thumbnail)
        heif_image_handle_release(thumbnail);
    heif_image_handle_release(primary);
    return size;
}

// LibRaw's embedded preview, decoded by libjpeg to RGB rows.
QSize bareRawPreview(const char *path)
{
    LibRaw raw;
    if (raw.open_file(path) != LIBRAW_SUCCESS || raw.unpack_thumb() != LIBRAW_SUCCESS
        || raw.imgdata.thumbnail.tformat != LIBRAW_THUMBNAIL_JPEG)
        return {};
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(raw.imgdata.thumbnail.thumb),
                 raw.imgdata.thumbnail.tlength);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> pixels(size_t(cinfo.output_width) * cinfo.output_height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    const QSize size(int(cinfo.output_width), int(cinfo.output_height));
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return size;
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray data;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    data = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return data;
}

// Runs `work` for every file on `threads` threads at once, each file once.
void onThreads(QThreadPool &pool, const std::vector<QByteArray> &files, const std::function<void(const QByteArray &)> &work)
{
    QtConcurrent::blockingMap(&pool, files, work);
}

std::string loadNote()
{
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) < 1)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "load average %.2f", load[0]);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;

    // Not on a tmpfs: its pages cannot be dropped, nothing would be cold.
    const char *tmp = std::getenv("TMPDIR");
    struct statfs fs;
    const QByteArray parent = tmp ? tmp : "/tmp";
    if (::statfs(parent.constData(), &fs) == 0 && fs.f_type == TMPFS_MAGIC) {
        std::fprintf(stderr, "%s is a tmpfs: set TMPDIR to a folder on a disk\n", parent.constData());
        return 1;
    }
    Bench::Scratch scratch("kinds");
    const QByteArray folder = scratch.path();

    std::printf("making the files (HEIC by libheif's encoder, a DNG)...\n");
    std::fflush(stdout);
    const QImage picture = photo();
    const QByteArray withThumbnail = ModernPictures::heic(picture, 1, 320);
    const QByteArray without = ModernPictures::heic(picture, 1, 0);
    std::vector<QByteArray> heics;
    for (int i = 0; i < FirstScreen; ++i) {
        const QByteArray path = folder + "/IMG_" + QByteArray::number(1000 + i) + ".HEIC";
        write(path, i % 2 ? without : withThumbnail);
        heics.push_back(path);
    }
    const QByteArray previewHeic = folder + "/preview.heic";
    write(previewHeic, without);
    const QByteArray dng = folder + "/IMG_0001.dng";
    write(dng, ModernPictures::dng(jpegOf(picture), Width, Height));

    const int threads = qMax(1, QThread::idealThreadCount()); // the thumbnail scheduler's count
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    std::atomic<int> made{0};

    {
        Bench::Case c("HEIC thumbnails, first screen, cold", 1800);
        const Bench::Pair m = Bench::alternate(
            rounds, [&] { made = 0; dropCold(folder, heics); },
            [&] {
                onThreads(pool, heics, [&](const QByteArray &path) {
                    if (Thumbnails::make(path, ThumbnailSide).outcome == Thumbnails::Outcome::Made)
                        ++made;
                });
            },
            [&] {
                onThreads(pool, heics, [&](const QByteArray &path) {
                    if (bareHeif(path.constData(), ThumbnailSide, true).isValid())
                        ++made;
                });
            });
        if (made != FirstScreen)
            Bench::fail("not every thumbnail was made");
        Bench::report("HEIC thumbnails, 72 of 4032x3024, cold", m, 1.3,
                      std::to_string(threads) + " threads; " + loadNote());
    }
    {
        Bench::Case c("HEIC preview", 600);
        QSize shown;
        const Bench::Pair m = Bench::alternate(
            rounds, nullptr,
            [&] {
                Picture p;
                p.loadFile(previewHeic);
                shown = p.image().size();
            },
            [&] { bareHeif(previewHeic.constData(), 0, false); });
        if (shown != QSize(Width, Height))
            Bench::fail("the preview's picture has the wrong size");
        Bench::report("HEIC preview 4032x3024", m, 1.15, loadNote());
    }
    {
        Bench::Case c("RAW preview", 600);
        QSize shown;
        const Bench::Pair m = Bench::alternate(
            rounds, nullptr,
            [&] {
                Picture p;
                p.loadFile(dng);
                shown = p.image().size();
            },
            [&] {
                if (bareRawPreview(dng.constData()) != QSize(Width, Height))
                    Bench::fail("LibRaw found no full-size preview");
            });
        if (shown != QSize(Width, Height))
            Bench::fail("the preview's picture has the wrong size");
        Bench::report("RAW preview, 4032x3024 embedded JPEG", m, 1.15, loadNote());
    }
    // Peak memory of each preview: the resident memory's peak while loading
    // and decoding, above what the process held before.
    for (const QByteArray &path : {previewHeic, dng}) {
        const std::string name = path.endsWith(".heic") ? "HEIC preview peak memory" : "RAW preview peak memory";
        Bench::Case c(name, 600);
        Bench::resetPeakRss();
        const long before = Bench::currentRss();
        double held = 0;
        {
            Picture p;
            p.loadFile(path);
            const QImage image = p.image();
            held = double(image.sizeInBytes());
            const double peak = double(Bench::peakRss() - before);
            Bench::reportValue(name.c_str(), peak / (1 << 20), "MiB", (held + (64 << 20)) / (1 << 20),
                               "picture held " + std::to_string(int(held / (1 << 20))) + " MiB");
        }
    }
    return Bench::anyCaseFailed() ? 1 : (Bench::allGoalsMet() ? 0 : 2);
}
