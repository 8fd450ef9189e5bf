#pragma once
#include <QMargins>

#include <optional>

class QWidget;

// The frame the window manager draws around a top-level window (title bar and
// borders), as widths on each side, asked of the X11 window manager. Nothing
// when the platform is not X11, when the window manager does not tell, or
// when the program was built without XCB.
namespace FrameExtents {

// For a window about to be shown: the window manager publishes a window's
// frame in its _NET_FRAME_EXTENTS property, and sets it for a window it does
// not manage yet when asked by _NET_REQUEST_FRAME_EXTENTS. A hidden window
// may still carry the value of an earlier showing, or zeros, so that value is
// dropped and asked for anew. Creates the native window when it does not
// exist yet, and waits a short while for the answer.
std::optional<QMargins> beforeShowing(QWidget *window);

// For a window on the screen: the frame published for it; nothing while the
// window manager has not mapped the window yet.
std::optional<QMargins> onScreen(QWidget *window);

} // namespace FrameExtents
