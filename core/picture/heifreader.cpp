#include "core/picture/heifreader.h"
#include "core/picture/picturefailure.h"
#include "core/picture/picturelimits.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <vector>

namespace Heif {

namespace {

void check(const heif_error &error)
{
    if (error.code != heif_error_Ok)
        throw PictureFailure::heif(int(error.code), int(error.subcode));
}

struct ContextFree
{
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HandleRelease
{
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct ImageRelease
{
    void operator()(heif_image *i) const { heif_image_release(i); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

// The file opened from the caller's bytes (not copied: they outlive the
// context). libheif keeps its own bound on a side as well.
Context open(const QByteArray &data, bool oneThread = false)
{
    Context context(heif_context_alloc());
    if (!context)
        throw std::bad_alloc();
    // The thumbnail makers already run one picture per thread; the preview
    // lets libheif decode a tiled picture's tiles side by side.
    if (oneThread)
        heif_context_set_max_decoding_threads(context.get(), 0);
    check(heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr));
    return context;
}

Handle primary(heif_context *context)
{
    heif_image_handle *handle = nullptr;
    check(heif_context_get_primary_image_handle(context, &handle));
    return Handle(handle);
}

QSize checkedSize(const heif_image_handle *handle)
{
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    // The coded size may be larger than the shown one (a crop); both are held.
    const int ispeWidth = heif_image_handle_get_ispe_width(handle);
    const int ispeHeight = heif_image_handle_get_ispe_height(handle);
    if (!PictureLimits::fits(width, height))
        throw PictureLimits::tooLarge(width, height);
    if ((ispeWidth > 0 || ispeHeight > 0) && !PictureLimits::fits(ispeWidth, ispeHeight))
        throw PictureLimits::tooLarge(ispeWidth, ispeHeight);
    return QSize(width, height);
}

void releaseImage(void *image)
{
    heif_image_release(static_cast<heif_image *>(image));
}

// Decodes one image (the primary or a thumbnail) upright. The QImage is
// libheif's own RGBA rows, not a copy: it releases them when it goes.
QImage decodeHandle(heif_image_handle *handle)
{
    const QSize size = checkedSize(handle);
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    heif_decoding_options *options = heif_decoding_options_alloc();
    if (!options)
        throw std::bad_alloc();
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                               options);
    heif_decoding_options_free(options);
    Image image(decoded);
    check(error);

    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    // What decoded must be what the header claimed, or the picture would be
    // read past its rows.
    if (!plane || width != size.width() || height != size.height() || stride < width * 4
        || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        throw PictureFailure::heif(int(heif_error_Decoder_plugin_error), 0);

    QImage picture(plane, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888,
                   releaseImage, image.get());
    if (picture.isNull())
        throw std::bad_alloc();
    image.release(); // now the picture's
    return picture;
}

} // namespace

QSize readSize(const QByteArray &data)
{
    const Context context = open(data);
    return checkedSize(primary(context.get()).get());
}

QImage decode(const QByteArray &data)
{
    const Context context = open(data);
    return decodeHandle(primary(context.get()).get());
}

QImage decodeForThumbnail(const QByteArray &data, int longSide, QSize *full, bool *fromStored)
{
    const Context context = open(data, true);
    const Handle main = primary(context.get());
    const QSize size = checkedSize(main.get());
    if (full)
        *full = size;
    const bool large = size.width() > longSide || size.height() > longSide;

    const int count = heif_image_handle_get_number_of_thumbnails(main.get());
    if (large && count > 0) {
        std::vector<heif_item_id> ids(static_cast<size_t>(count));
        heif_image_handle_get_list_of_thumbnail_IDs(main.get(), ids.data(), count);
        Handle best;
        qint64 bestPixels = 0;
        for (heif_item_id id : ids) {
            heif_image_handle *thumbnail = nullptr;
            if (heif_image_handle_get_thumbnail(main.get(), id, &thumbnail).code != heif_error_Ok)
                continue;
            Handle candidate(thumbnail);
            const int w = heif_image_handle_get_width(thumbnail), h = heif_image_handle_get_height(thumbnail);
            // Large enough for the thumbnail asked for, and of the picture's
            // proportions (upright the same way).
            const bool serves = qMax(w, h) >= longSide && (w >= h) == (size.width() >= size.height());
            const qint64 pixels = qint64(w) * h;
            if (serves && (!best || pixels < bestPixels)) {
                best = std::move(candidate);
                bestPixels = pixels;
            }
        }
        if (best) {
            try {
                QImage stored = decodeHandle(best.get());
                if (fromStored)
                    *fromStored = true;
                return stored;
            } catch (const PictureFailure &) {
                // A damaged thumbnail: the picture itself serves.
            }
        }
    }
    if (fromStored)
        *fromStored = false;
    return decodeHandle(main.get());
}

} // namespace Heif
