#pragma once
// The first bytes of a camera JPEG as far as its Exif block: SOI, an
// optional JFIF APP0, and an APP1 segment made with libexif holding the
// given date tags (an empty text leaves the tag out).
#include <QByteArray>

#include <cstdlib>
#include <cstring>

#include <libexif/exif-data.h>

inline void addAscii(ExifData *exif, ExifIfd ifd, ExifTag tag, const QByteArray &text)
{
    if (text.isEmpty())
        return;
    ExifEntry *entry = exif_entry_new();
    exif_content_add_entry(exif->ifd[ifd], entry);
    entry->tag = tag;
    entry->format = EXIF_FORMAT_ASCII;
    entry->components = (unsigned long)(text.size() + 1);
    entry->size = unsigned(text.size() + 1);
    entry->data = static_cast<unsigned char *>(std::calloc(1, entry->size));
    std::memcpy(entry->data, text.constData(), size_t(text.size()));
    exif_entry_unref(entry);
}

inline QByteArray exifJpegHead(const QByteArray &dateTimeOriginal, const QByteArray &subSeconds = {},
                               bool withApp0 = false, const QByteArray &dateTimeInFirstDirectory = {})
{
    ExifData *exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_MOTOROLA);
    addAscii(exif, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, dateTimeOriginal);
    addAscii(exif, EXIF_IFD_EXIF, EXIF_TAG_SUB_SEC_TIME_ORIGINAL, subSeconds);
    addAscii(exif, EXIF_IFD_0, EXIF_TAG_DATE_TIME, dateTimeInFirstDirectory);
    unsigned char *bytes = nullptr;
    unsigned int length = 0;
    exif_data_save_data(exif, &bytes, &length);
    const QByteArray block(reinterpret_cast<const char *>(bytes), qsizetype(length));
    std::free(bytes);
    exif_data_unref(exif);

    QByteArray head("\xFF\xD8", 2);
    if (withApp0)
        head += QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    const int segment = int(block.size()) + 2;
    head += char(0xFF);
    head += char(0xE1);
    head += char(segment >> 8);
    head += char(segment & 0xFF);
    head += block;
    // The start of the picture data, then bytes of no meaning.
    head += QByteArray("\xFF\xDA\x00\x02", 4) + QByteArray(200, '\x55');
    return head;
}
