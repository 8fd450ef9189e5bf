#include "app/desktop/desktopgeometry.h"
#include "app/desktop/frameextents.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

class ScreenGeometry : public DesktopGeometry
{
public:
    QSize size() const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->virtualGeometry().size() : QSize(0, 0);
    }

    std::optional<QMargins> frameExtents(QWidget *window, bool shown) const override
    {
        // On X11 the window manager tells what frame it draws, or will draw on
        // a window not shown yet.
        if (const std::optional<QMargins> told = shown ? FrameExtents::onScreen(window) : FrameExtents::beforeShowing(window))
            return told;
        // Elsewhere the toolkit's platform window knows it, where the platform
        // tells it before the window is on the screen, or once it is there.
        const QWindow *handle = window->windowHandle();
        if (!handle || !handle->handle())
            return std::nullopt;
        const QMargins known = handle->frameMargins();
        if (!known.isNull() || (shown && handle->isExposed()))
            return known;
        return std::nullopt;
    }
};

} // namespace

std::shared_ptr<const DesktopGeometry> DesktopGeometry::screens()
{
    static const auto geometry = std::make_shared<const ScreenGeometry>();
    return geometry;
}
