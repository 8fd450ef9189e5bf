#include "core/picture/exiforientation.h"

#include <climits>
#include <cstring>

#include <libexif/exif-data.h>

namespace ExifOrientation {

int fromApp1(const uchar *data, size_t length)
{
    static const uchar exifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (!data || length < sizeof exifHeader || std::memcmp(data, exifHeader, sizeof exifHeader) != 0
        || length > UINT_MAX)
        return AsStored;

    ExifData *exif = exif_data_new();
    if (!exif)
        return AsStored;
    // Read the tags as they are: libexif's repairs after loading would add
    // missing tags with default values and change the types of others.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, data, static_cast<unsigned int>(length));

    int orientation = AsStored;
    const ExifEntry *entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data
        && entry->size >= 2) {
        const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        if (value >= 1 && value <= 8)
            orientation = value;
    }
    exif_data_unref(exif);
    return orientation;
}

} // namespace ExifOrientation
