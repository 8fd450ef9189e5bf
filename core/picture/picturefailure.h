#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <exception>

// Why a picture could not be read or held, as a value: what failed, the path
// it concerns and the numbers that go with it. The readers and decoders throw
// it from deep inside their work; it carries no wording: the windows turn it
// into the message the user reads.
class PictureFailure : public std::exception
{
public:
    enum class Kind {
        FileOpen,       // the picture file cannot be opened for reading (path)
        StreamRead,     // a read that ended early or failed
        InvalidBitmap,  // bytes that are no bitmap, or whose header makes no sense
        Jpeg,           // a fatal error of the JPEG library (number: its message code)
        TooLarge,       // a picture larger than the decoders accept (number × second)
        FileTooLarge,   // a picture file too large to read whole (path)
        UnknownKind,    // an extension no decoder reads (path: the extension)
        Heif,           // libheif refused the file (number: its error code, second: the detail code)
        Raw,            // LibRaw refused the file (number: its error code)
        ImageReader,    // Qt's image reader refused the file (number: QImageReader's error)
    };

    PictureFailure(Kind kind, QByteArray path = {}, qint64 number = 0, qint64 second = 0, int systemError = 0);

    Kind kind() const noexcept { return m_kind; }
    const QByteArray &path() const noexcept { return m_path; }
    qint64 number() const noexcept { return m_number; }
    qint64 second() const noexcept { return m_second; }
    int systemError() const noexcept { return m_systemError; }

    // The kind's name, for logs and test output.
    const char *what() const noexcept override;

    static PictureFailure fileOpen(const QByteArray &path, int systemError = 0) { return {Kind::FileOpen, path, 0, 0, systemError}; }
    static PictureFailure streamRead(int systemError = 0) { return {Kind::StreamRead, {}, 0, 0, systemError}; }
    static PictureFailure invalidBitmap() { return PictureFailure(Kind::InvalidBitmap); }
    static PictureFailure jpeg(int code) { return {Kind::Jpeg, {}, code}; }
    static PictureFailure heif(int code, int subcode) { return {Kind::Heif, {}, code, subcode}; }
    static PictureFailure raw(int code) { return {Kind::Raw, {}, code}; }
    static PictureFailure imageReader(int error) { return {Kind::ImageReader, {}, error}; }
    static PictureFailure unknownKind(const QByteArray &extension) { return {Kind::UnknownKind, extension}; }

private:
    Kind m_kind;
    QByteArray m_path;
    qint64 m_number;
    qint64 m_second;
    int m_systemError;
};

inline bool operator==(const PictureFailure &a, const PictureFailure &b)
{
    return a.kind() == b.kind() && a.path() == b.path() && a.number() == b.number() && a.second() == b.second();
}
