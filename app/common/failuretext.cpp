/*
 * Words every failure the program reports: each overload picks a text from Texts and fills its %1
 * and %2 with a path or numbers, and the std::exception overload finds the concrete type by
 * dynamic_cast and passes it on. Paths held as bytes are decoded as file names; Texts are read as
 * UTF-8, an error's own what() in the local encoding.
 */
#include "app/common/failuretext.h"

#include "app/common/commandfailure.h"
#include "core/picture/picturefailure.h"
#include "core/pictureload.h"
#include "core/workfailure.h"
#include "core/stockoutcome.h"
#include "resources/texts.h"

#include <QFile>
#include <QStringList>

#include <new>

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

QString failureText(const PictureFailure &failure)
{
    // Decoded for every kind, though only the file kinds use it.
    const QString path = QFile::decodeName(failure.path());
    switch (failure.kind()) {
    case PictureFailure::Kind::FileOpen: return text(Texts::FileOpenError).arg(path);
    case PictureFailure::Kind::StreamRead: return text(Texts::StreamReadError);
    case PictureFailure::Kind::InvalidBitmap: return text(Texts::InvalidBitmap);
    case PictureFailure::Kind::Jpeg: return text(Texts::JpegError).arg(failure.number());
    case PictureFailure::Kind::TooLarge: return text(Texts::PictureTooLarge).arg(failure.number()).arg(failure.second());
    case PictureFailure::Kind::FileTooLarge: return text(Texts::PictureFileTooLarge).arg(path);
    case PictureFailure::Kind::UnknownKind: return text(Texts::UnknownPictureExt).arg(path);
    case PictureFailure::Kind::Heif: return text(Texts::HeifError).arg(failure.number()).arg(failure.second());
    case PictureFailure::Kind::Raw: return text(Texts::RawError).arg(failure.number());
    case PictureFailure::Kind::ImageReader: return text(Texts::ImageReaderError).arg(failure.number());
    }
    // A kind outside the switch falls back to the exception's own text, read as Latin-1.
    return QString::fromLatin1(failure.what());
}

QString failureText(const ListIndexFailure &failure)
{
    return text(Texts::ListIndexError).arg(failure.index());
}

QString failureText(const StockOutcome &outcome)
{
    switch (outcome.operation) {
    case StockOutcome::Operation::CreateTheme:
    case StockOutcome::Operation::RenameTheme:
        return failureText(ListIndexFailure(-1));
    case StockOutcome::Operation::WriteReport:
        // NotWritten means the report's data could not be written; any other WriteReport result
        // reads as the file not created, with its path.
        if (outcome.result == StockOutcome::Result::NotWritten)
            return text(Texts::StreamWriteError);
        return text(Texts::FileCreateError).arg(QFile::decodeName(outcome.path));
    }
    return QString();
}

QString keptNamesText(const std::vector<QByteArray> &kept)
{
    // A box taller than the screen hides its button: a dozen names at most.
    constexpr size_t Shown = 12;
    QStringList lines;
    // Fifteen kept names give the first 12, one a line, then the RenameKeptMore line with 3.
    for (size_t i = 0; i < kept.size() && i < Shown; ++i)
        lines << QFile::decodeName(kept[i]);
    if (kept.size() > Shown)
        lines << text(Texts::RenameKeptMore).arg(kept.size() - Shown);
    return text(Texts::RenameKeptNames).arg(lines.join(QLatin1Char('\n')));
}

QString failureText(const WorkFailure &failure)
{
    return failure.outOfMemory ? text(Texts::OutOfMemory) : QString::fromLocal8Bit(failure.what);
}

QString failureText(const PictureLoad &load)
{
    // A reader's failure is worded before an error that ended the load; with neither the text is
    // empty.
    if (load.failure)
        return failureText(*load.failure);
    return load.error ? failureText(*load.error) : QString();
}

QString failureText(const std::exception &error)
{
    // Most specific types first; an error of none of these shows its what() text.
    if (auto *picture = dynamic_cast<const PictureFailure *>(&error))
        return failureText(*picture);
    if (auto *index = dynamic_cast<const ListIndexFailure *>(&error))
        return failureText(*index);
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return text(Texts::OutOfMemory);
    return QString::fromLocal8Bit(error.what());
}
