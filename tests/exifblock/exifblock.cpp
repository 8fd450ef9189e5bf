/*
 * Builds an Exif block in memory with libexif: an orientation entry in the first directory, the
 * thumbnail bytes attached as the block's thumbnail data when given, all saved in Intel byte order
 * and copied into a QByteArray.
 */
#include "exifblock.h"

#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>

QByteArray exifBlock(int orientation, const QByteArray &thumbnail)
{
    ExifData *exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
    // The directory holds its own reference to the entry, so dropping ours here leaves the entry
    // in place.
    exif_entry_unref(entry);
    if (!thumbnail.isEmpty()) {
        exif->data = static_cast<unsigned char *>(std::malloc(size_t(thumbnail.size())));
        std::memcpy(exif->data, thumbnail.constData(), size_t(thumbnail.size()));
        exif->size = unsigned(thumbnail.size());
    }
    unsigned char *bytes = nullptr;
    unsigned int length = 0;
    exif_data_save_data(exif, &bytes, &length);
    QByteArray block(reinterpret_cast<const char *>(bytes), int(length));
    std::free(bytes);
    exif_data_unref(exif);
    return block;
}
