#include "core/picture/picturekind.h"

namespace PictureKinds {

Kind kindOf(const QByteArray &extension)
{
    const QByteArray lower = extension.toLower(); // ASCII letters only: the table is ASCII
    for (const Entry &entry : pictureExtensions)
        if (lower == entry.extension)
            return entry.kind;
    return Kind::None;
}

} // namespace PictureKinds
