/*
 * Turns each failure kind into a fixed short name for logs and tests; the path, numbers and system
 * error stay out of the text.
 */
#include "core/picture/picturefailure.h"

PictureFailure::PictureFailure(Kind kind, QByteArray path, qint64 number, qint64 second, int systemError)
    : m_kind(kind), m_path(std::move(path)), m_number(number), m_second(second), m_systemError(systemError)
{
}

const char *PictureFailure::what() const noexcept
{
    switch (m_kind) {
    case Kind::FileOpen: return "picture file cannot be opened";
    case Kind::StreamRead: return "stream read error";
    case Kind::InvalidBitmap: return "invalid bitmap";
    case Kind::Jpeg: return "JPEG error";
    case Kind::TooLarge: return "picture too large";
    case Kind::FileTooLarge: return "picture file too large";
    case Kind::UnknownKind: return "unknown picture extension";
    case Kind::Heif: return "HEIF error";
    case Kind::Raw: return "RAW error";
    case Kind::ImageReader: return "image reader error";
    }
    // Reached only for a Kind value outside the listed enumerators, such as one cast from an
    // integer.
    return "picture failure";
}
