#include "app/common/failuretext.h"

#include "platform/failure.h"
#include "resources/texts.h"

#include <QFile>

QString failureText(const Failure &failure)
{
    const QString path = QFile::decodeName(failure.path());
    auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    switch (failure.kind()) {
    case Failure::Kind::ListIndex: return text(Texts::ListIndexError).arg(failure.number());
    case Failure::Kind::FileCreate: return text(Texts::FileCreateError).arg(path);
    case Failure::Kind::FileOpen: return text(Texts::FileOpenError).arg(path);
    case Failure::Kind::StreamRead: return text(Texts::StreamReadError);
    case Failure::Kind::StreamWrite: return text(Texts::StreamWriteError);
    case Failure::Kind::InvalidBitmap: return text(Texts::InvalidBitmap);
    case Failure::Kind::Jpeg: return text(Texts::JpegError).arg(failure.number());
    case Failure::Kind::PictureTooLarge: return text(Texts::PictureTooLarge).arg(failure.number()).arg(failure.second());
    case Failure::Kind::PictureFileTooLarge: return text(Texts::PictureFileTooLarge).arg(path);
    case Failure::Kind::UnknownPictureKind: return text(Texts::UnknownPictureExt).arg(path);
    }
    return QString::fromLatin1(failure.what());
}
