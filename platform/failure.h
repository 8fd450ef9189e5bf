#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <exception>

// An error that ends the command in progress, as a value: what failed, the
// path it concerns, the system's error number and the numbers that go with it.
// It carries no wording: the windows turn it into the message the user reads,
// and the application's event dispatch shows it in the error box.
class Failure : public std::exception
{
public:
    enum class Kind {
        ListIndex,           // an index that names no entry of a list (number: the index)
        FileCreate,          // a file that cannot be created (path)
        FileOpen,            // a file that cannot be opened for reading (path)
        StreamRead,          // a read that ended early or failed
        StreamWrite,         // a write that could not be completed
        InvalidBitmap,       // bytes that are no bitmap, or whose header makes no sense
        Jpeg,                // a fatal error of the JPEG library (number: its message code)
        PictureTooLarge,     // a picture larger than the decoders accept (number × second)
        PictureFileTooLarge, // a picture file too large to read whole (path)
        UnknownPictureKind,  // an extension no decoder reads (path: the extension)
    };

    Failure(Kind kind, QByteArray path = {}, qint64 number = 0, qint64 second = 0, int systemError = 0);

    Kind kind() const noexcept { return m_kind; }
    const QByteArray &path() const noexcept { return m_path; }
    qint64 number() const noexcept { return m_number; }
    qint64 second() const noexcept { return m_second; }
    int systemError() const noexcept { return m_systemError; }

    // The kind's name, for logs and test output.
    const char *what() const noexcept override;

    static Failure listIndex(int index) { return Failure(Kind::ListIndex, {}, index); }
    static Failure fileCreate(const QByteArray &path, int systemError = 0) { return Failure(Kind::FileCreate, path, 0, 0, systemError); }
    static Failure fileOpen(const QByteArray &path, int systemError = 0) { return Failure(Kind::FileOpen, path, 0, 0, systemError); }
    static Failure streamRead(int systemError = 0) { return Failure(Kind::StreamRead, {}, 0, 0, systemError); }
    static Failure streamWrite(int systemError = 0) { return Failure(Kind::StreamWrite, {}, 0, 0, systemError); }
    static Failure invalidBitmap() { return Failure(Kind::InvalidBitmap); }
    static Failure jpeg(int code) { return Failure(Kind::Jpeg, {}, code); }

private:
    Kind m_kind;
    QByteArray m_path;
    qint64 m_number;
    qint64 m_second;
    int m_systemError;
};

inline bool operator==(const Failure &a, const Failure &b)
{
    return a.kind() == b.kind() && a.path() == b.path() && a.number() == b.number() && a.second() == b.second();
}
