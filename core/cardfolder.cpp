#include "core/cardfolder.h"

#include "core/picturestock.h"
#include "platform/collation.h"
#include "platform/findfile.h"
#include "platform/paths.h"

#include <vector>

namespace {

constexpr char Dcim[] = "DCIM";

// The folders of `folder` as the theme list takes them (links to folders and
// hidden folders left out), in the lists' order.
std::vector<QByteArray> sortedFolders(const QByteArray &folder)
{
    std::vector<QByteArray> names = PictureStock::listNames(Paths::join(folder, "*.*"), FileAttr::Directory);
    NameCollation::instance().sort(names);
    return names;
}

// The name after the last separator.
QByteArray lastName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The DCIM folder of a card named by `folder`, or nothing. A card's file
// system keeps names in capitals, but a mount may show them in small letters:
// letter case is ignored.
QByteArray dcimFolderOf(const QByteArray &folder)
{
    if (lastName(folder).compare(Dcim, Qt::CaseInsensitive) == 0)
        return folder;
    for (const QByteArray &name : sortedFolders(folder))
        if (name.compare(Dcim, Qt::CaseInsensitive) == 0)
            return Paths::join(folder, name);
    return {};
}

} // namespace

namespace CardFolder {

QByteArray pictureFolder(const QByteArray &folder)
{
    const QByteArray given = Paths::stripTrailingSeparator(folder);
    const QByteArray dcim = dcimFolderOf(given);
    if (dcim.isEmpty())
        return given;
    for (const QByteArray &name : sortedFolders(dcim)) {
        const QByteArray pictures = Paths::join(dcim, name);
        // The files the source list would show.
        if (!PictureStock::listNames(Paths::join(pictures, "*.*"), 0).empty())
            return pictures;
    }
    return given;
}

} // namespace CardFolder
