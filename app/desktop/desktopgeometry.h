#pragma once
#include <QMargins>
#include <QSize>

#include <memory>
#include <optional>

class QWidget;

// What the preview window fits itself to: the size of the desktop and the
// frame the window manager draws around the window. The real one asks the
// screens and the window manager; a test gives one that stands for a desktop
// of a chosen size or a window manager that tells a chosen frame.
class DesktopGeometry
{
public:
    virtual ~DesktopGeometry() = default;

    // The size of the virtual desktop (the rectangle enclosing all screens),
    // asked anew at each showing.
    virtual QSize size() const = 0;

    // The frame drawn around `window` (title bar and borders) as widths on
    // each side: asked at each showing before the window appears (shown
    // false), and again once it is on the screen (shown true); nothing while
    // it is not known.
    virtual std::optional<QMargins> frameExtents(QWidget *window, bool shown) const = 0;

    // The screens and the window manager of this session.
    static std::shared_ptr<const DesktopGeometry> screens();
};
