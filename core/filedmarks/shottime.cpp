/*
 * Works out a picture's shot time from the Exif block in a JPEG's first bytes, falling back to the
 * file's modification time. ofFile reads the head through FileStamps::readHead, asking the `known`
 * callback first. fromJpegHead finds the APP1 Exif segment, has libexif parse it and hands the two
 * text tags to fromExifText. fromExifText builds the local date and time and adds the sub-second
 * digits.
 */
#include "core/filedmarks/shottime.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <climits>
#include <cstring>

#include <libexif/exif-data.h>

namespace ShotTimes {

namespace {

// The Exif block (from "Exif\0\0") of the first APP1 segment that holds one,
// walking the segments before the picture data; empty when there is none
// within the head.
QByteArray exifSegment(const QByteArray &head)
{
    const auto *bytes = reinterpret_cast<const uchar *>(head.constData());
    const qsizetype size = head.size();
    // A JPEG starts with FF D8; anything else, or a head under 4 bytes, has no block.
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return QByteArray();
    qsizetype at = 2;
    // Each step needs a marker pair and a two-byte length inside the head.
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF)
            return QByteArray();
        const uchar marker = bytes[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // Start of image, 01 and the restart markers stand alone, with no length after them.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2; // no length
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return QByteArray(); // the picture data begins: no block before it
        // The length is big-endian and counts its own two bytes but not the marker. For example,
        // bytes 01 00 give 256, so the segment holds 254 bytes of content and the next marker is
        // 258 bytes on.
        const qsizetype length = (qsizetype(bytes[at + 2]) << 8) | bytes[at + 3];
        // A segment that runs past the head ends the search, so an Exif segment that does not fit
        // within the head is not found.
        if (length < 2 || at + 2 + length > size)
            return QByteArray();
        const char *segment = head.constData() + at + 4;
        // The block returned starts at the "Exif" word and holds the rest of the segment's
        // content, length - 2 bytes.
        if (marker == 0xE1 && length - 2 >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            return QByteArray(segment, length - 2);
        at += 2 + length;
    }
    return QByteArray();
}

QByteArray asciiOf(const ExifEntry *entry)
{
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data)
        return QByteArray();
    const auto *text = reinterpret_cast<const char *>(entry->data);
    // strnlen stops at the first NUL within entry->size, so a tag without a terminator still ends
    // at its size.
    return QByteArray(text, qsizetype(::strnlen(text, entry->size)));
}

} // namespace

std::optional<qint64> fromExifText(const QByteArray &dateTime, const QByteArray &subSeconds)
{
    // "YYYY:MM:DD HH:MM:SS", 19 characters.
    if (dateTime.size() < 19)
        return std::nullopt;
    // Reads `count` decimal digits starting at `from`; any other character fails the whole parse.
    auto number = [&](int from, int count, int &value) {
        value = 0;
        for (int i = from; i < from + count; ++i) {
            const char c = dateTime[i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!number(0, 4, year) || dateTime[4] != ':' || !number(5, 2, month) || dateTime[7] != ':'
        || !number(8, 2, day) || dateTime[10] != ' ' || !number(11, 2, hour) || dateTime[13] != ':'
        || !number(14, 2, minute) || dateTime[16] != ':' || !number(17, 2, second))
        return std::nullopt;
    const QDate date(year, month, day);
    // A second of 60 is taken as 59 rather than rejected.
    const QTime time(hour, minute, qMin(second, 59));
    // Nanoseconds since 1970 reach to the year 2262.
    if (!date.isValid() || !time.isValid() || year < 1900 || year > 2200)
        return std::nullopt;
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    qint64 fraction = 0;
    int digits = 0;
    // Leading spaces are skipped, at most 9 digits are taken, and the first other character stops
    // the loop. For example, "05" gives 5, and padding to nine digits makes it 50000000 ns.
    for (const char c : subSeconds) {
        if (c == ' ' && digits == 0)
            continue;
        if (c < '0' || c > '9' || digits == 9)
            break;
        fraction = fraction * 10 + (c - '0');
        ++digits;
    }
    for (int i = digits; i < 9; ++i)
        fraction *= 10;
    // The time itself has whole seconds only, so milliseconds times a million plus the fraction is
    // exact to the nanosecond.
    return local.toMSecsSinceEpoch() * 1000000 + fraction;
}

std::optional<qint64> fromJpegHead(const QByteArray &head)
{
    const QByteArray block = exifSegment(head);
    // libexif takes an unsigned int length, hence the upper size check.
    if (block.isEmpty() || block.size() > qsizetype(UINT_MAX))
        return std::nullopt;
    ExifData *exif = exif_data_new();
    if (!exif)
        return std::nullopt;
    // The tags as they are: libexif's repairs would add missing tags.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, reinterpret_cast<const unsigned char *>(block.constData()),
                        static_cast<unsigned int>(block.size()));
    const QByteArray dateTime = asciiOf(exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL));
    const QByteArray subSeconds = asciiOf(exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_SUB_SEC_TIME_ORIGINAL));
    // The tag texts were copied into QByteArrays before the data is released.
    exif_data_unref(exif);
    return fromExifText(dateTime, subSeconds);
}

OfFile ofFile(const QByteArray &path, const std::function<std::optional<qint64>(const FileStamp &)> &known)
{
    OfFile result;
    std::optional<qint64> kept;
    // The callback sees the stamp and answers false once a kept time was found. That time is then
    // returned without parsing anything.
    const QByteArray head = FileStamps::readHead(path, HeadBytes, &result.stamp, [&](const FileStamp &stamp) {
        kept = known ? known(stamp) : std::nullopt;
        return !kept;
    });
    if (!result.stamp.valid())
        return result;
    if (kept) {
        result.shotNs = *kept;
        return result;
    }
    if (const std::optional<qint64> shot = fromJpegHead(head)) {
        result.shotNs = *shot;
        result.fromExif = true;
    } else {
        // No Exif date, so the stamp's modification time is used, already in nanoseconds.
        result.shotNs = result.stamp.mtimeNs;
    }
    return result;
}

} // namespace ShotTimes
