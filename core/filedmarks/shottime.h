#pragma once
#include "platform/filestamp.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <optional>

// When a picture was shot, as nanoseconds since 1970-01-01 00:00 UTC.
//
// A camera writes Exif DateTimeOriginal ("YYYY:MM:DD HH:MM:SS", the camera's
// clock, no time zone) and often SubSecTimeOriginal (the digits of the
// fraction of that second). The clock time is taken as this computer's local
// time, so that the calendar day shown is the day on the camera's clock.
namespace ShotTimes {

// How many of a file's first bytes are read for its Exif block: the block
// of a JPEG sits in an APP1 segment of at most 64 KiB near its start.
inline constexpr qint64 HeadBytes = 128 * 1024;

// The shot time from the Exif block of a JPEG whose first bytes these are;
// none when there is no block, no DateTimeOriginal, or a date that is no
// date (cameras without a set clock write zeros).
std::optional<qint64> fromJpegHead(const QByteArray &head);

// DateTimeOriginal and SubSecTimeOriginal as the tags hold them.
std::optional<qint64> fromExifText(const QByteArray &dateTime, const QByteArray &subSeconds);

struct OfFile
{
    FileStamp stamp;       // as the file was opened; not valid when it could not be read
    qint64 shotNs = 0;
    bool fromExif = false; // false: the file's modification time
};
// The shot time of a file: from its Exif block, else its modification time.
// `known` (when given) is asked with the file's stamp first: a time it gives
// is taken and nothing more is read.
OfFile ofFile(const QByteArray &path, const std::function<std::optional<qint64>(const FileStamp &)> &known = {});

} // namespace ShotTimes
