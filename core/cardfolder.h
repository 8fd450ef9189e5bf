#pragma once
#include <QByteArray>

// The folder a camera card's pictures are in. A camera keeps its pictures in
// numbered folders under DCIM (DCIM/100CANON, DCIM/101CANON …); a card
// offered by the desktop is named by its mount point, and a user may name the
// card, its DCIM folder or any folder at all.
namespace CardFolder {

// For a card (a folder holding DCIM, or the DCIM folder itself): the first
// folder under DCIM, in the lists' name order, that holds files, joined to
// `folder` as given. Any other folder, and a card none of whose folders hold
// files, is `folder` itself, without a trailing separator.
QByteArray pictureFolder(const QByteArray &folder);

} // namespace CardFolder
