#pragma once
#include <initializer_list>

class QAction;
class QMenu;
class SortedListBox;

// Names or thumbnails: the user's choice of view for the file lists.
namespace ThumbnailView {

// The choice remembered between runs (first run: off).
bool remembered();
void remember(bool thumbnails);

// Wires the menu's check item to the lists: checked as remembered, each
// change shown by every list and remembered. Names the menu for assistive
// tools.
void install(QAction *thumbnails, QMenu *viewMenu, std::initializer_list<SortedListBox *> lists);

} // namespace ThumbnailView
