#pragma once

class QAbstractScrollArea;
class QWidget;

// What assistive tools (screen readers) are told of the program's controls
// beyond their own names.
namespace Accessibility {

// Roles for widgets the toolkit would report without meaning: a plain frame
// drawn as a line is a separator, any other plain frame a panel (a container
// for the controls in it, or a decoration), the preview's picture control a
// picture and a window built on a plain widget a window. Installed once,
// before the first window is built.
void installRoles();

// Names the scroll bars of a scrolling area.
void nameScrollBars(QAbstractScrollArea *area);

} // namespace Accessibility
