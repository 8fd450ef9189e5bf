#include "core/picture/exiforientation.h"

#include <climits>
#include <cstring>

#include <libexif/exif-data.h>

namespace ExifOrientation {

namespace {

Block readBlock(const uchar *data, size_t length, bool withThumbnail)
{
    static const uchar exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    Block block;
    if (!data || length < sizeof exifHeader || std::memcmp(data, exifHeader, sizeof exifHeader) != 0
        || length > UINT_MAX)
        return block;

    ExifData *exif = exif_data_new();
    if (!exif)
        return block;
    // Read the tags as they are: libexif's repairs after loading would add
    // missing tags with default values and change the types of others.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, data, static_cast<unsigned int>(length));

    const ExifEntry *entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data
        && entry->size >= 2) {
        const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        if (value >= 1 && value <= 8)
            block.orientation = value;
    }
    // libexif keeps the thumbnail that the second directory points at, its
    // offset and length checked against the block.
    if (withThumbnail && exif->data && exif->size > 0)
        block.thumbnail = QByteArray(reinterpret_cast<const char *>(exif->data), qsizetype(exif->size));
    exif_data_unref(exif);
    return block;
}

} // namespace

int fromApp1(const uchar *data, size_t length)
{
    return readBlock(data, length, false).orientation;
}

Block blockFromApp1(const uchar *data, size_t length)
{
    return readBlock(data, length, true);
}

} // namespace ExifOrientation
