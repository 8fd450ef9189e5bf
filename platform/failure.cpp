/*
 * Stores a failure's kind, path, numbers and system error as given, and maps each kind to a fixed
 * string that what() returns for logs and test output.
 */
#include "platform/failure.h"

Failure::Failure(Kind kind, QByteArray path, qint64 number, qint64 second, int systemError)
    : m_kind(kind), m_path(std::move(path)), m_number(number), m_second(second), m_systemError(systemError)
{
}

const char *Failure::what() const noexcept
{
    switch (m_kind) {
    case Kind::ListIndex: return "list index out of range";
    case Kind::FileCreate: return "file cannot be created";
    case Kind::FileOpen: return "file cannot be opened";
    case Kind::StreamRead: return "stream read error";
    case Kind::StreamWrite: return "stream write error";
    case Kind::InvalidBitmap: return "invalid bitmap";
    case Kind::Jpeg: return "JPEG error";
    case Kind::PictureTooLarge: return "picture too large";
    case Kind::PictureFileTooLarge: return "picture file too large";
    case Kind::UnknownPictureKind: return "unknown picture extension";
    }
    // Reached only when m_kind holds a value outside the listed kinds, such as an integer cast to
    // Kind.
    return "failure";
}
