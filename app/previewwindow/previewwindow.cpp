#include "app/previewwindow/previewwindow.h"
#include "ui_previewwindow.h"
#include "app/common/accessibility.h"
#include "app/widgets/imagecontrol.h"
#include "core/picture/picture.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>

#include "resources/texts.h"

// Left, Top, Width and Height of the fitting are the outer bounds, frame and
// title bar included; the client area is the widget's own geometry. The
// toolkit learns a window's frame only once the window manager has framed it,
// too late for the first showing, so the fitting takes the frame from the
// desktop geometry (on X11 asked of the window manager before the window is
// first shown) and places the client area itself, in one step.

PreviewWindow::PreviewWindow(QWidget *parent, std::shared_ptr<const DesktopGeometry> desktop)
    : QWidget(parent), ui(new Ui::PreviewWindow), m_desktop(std::move(desktop))
{
    ui->setupUi(this);
    m_scrollArea = ui->scrollArea;
    m_picture = ui->picture;
    // Closing the preview only hides it, and an open preview does not keep the
    // program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_scrollArea->horizontalScrollBar()->setTracking(true);
    m_scrollArea->verticalScrollBar()->setTracking(true);

    // Assistive tools hear the file name of the picture shown (set with each
    // picture), and a Japanese name for the window, whose caption stays "Form2".
    m_picture->setAccessibleName(QString::fromUtf8(Texts::A11yPreviewNoPicture));
    setAccessibleName(QString::fromUtf8(Texts::A11yPreviewWindow));
    Accessibility::nameScrollBars(m_scrollArea);
    setHorzRange(0);
    setVertRange(0);

    // Its first place on the screen (the layout file gives its first size);
    // never centred.
    move(192, 107);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::showPicture(const Picture &picture, const QString &name)
{
    // A JPEG picture decodes here, at the depth it will be drawn at; its
    // failure ends the command before anything changed.
    picture.image(depth());
    m_picture->setPicture(picture);
    m_picture->setAccessibleName(name);
    resize(m_picture->size());
    show(); // fits the window first: it was hidden
    raise();
    activateWindow();
}

const Picture &PreviewWindow::picture() const
{
    return m_picture->picture();
}

void PreviewWindow::setHorzRange(int range)
{
    m_horzRange = range;
    m_scrollArea->setHorizontalScrollBarPolicy(range > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (range == 0)
        m_scrollArea->horizontalScrollBar()->setValue(0);
}

void PreviewWindow::setVertRange(int range)
{
    m_vertRange = range;
    m_scrollArea->setVerticalScrollBarPolicy(range > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (range == 0)
        m_scrollArea->verticalScrollBar()->setValue(0);
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    // Only the change from hidden to shown: a window coming back from the
    // task bar gets a spontaneous show event, and is left as it is.
    if (!event->spontaneous()) {
        fitToDesktop();
        // Once on the screen, the real frame is known; a window manager
        // that could not tell it beforehand gets one more fitting then.
        m_frameCheckPending = true;
        QTimer::singleShot(0, this, &PreviewWindow::checkFrame);
    }
    QWidget::showEvent(event);
}

void PreviewWindow::hideEvent(QHideEvent *event)
{
    m_frameCheckPending = false;
    QWidget::hideEvent(event);
}

// The window manager frames a window by moving its client area into the
// frame: the first moves after showing tell whether the frame is the one the
// fitting assumed.
void PreviewWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_frameCheckPending)
        checkFrame();
}

// Esc closes the preview (closing only hides it).
void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::checkFrame()
{
    if (!m_frameCheckPending || !isVisible())
        return;
    const std::optional<QMargins> frame = m_desktop->frameExtents(this, true);
    if (!frame)
        return; // not on the screen yet
    m_frameCheckPending = false;
    if (*frame == m_frame)
        return;
    const QPoint outerTopLeft = geometry().topLeft() - QPoint(m_frame.left(), m_frame.top());
    fit(*frame, outerTopLeft);
}

// Horizontal fit of the outer bounds against the desktop's width DW: a window
// passing the right edge moves left until its right edge meets the desktop's;
// a window wider than the desktop starts at 0, is cut to the desktop's width
// and scrolls over the whole picture.
void PreviewWindow::fitHorizontally(QRect &outer, int desktopWidth)
{
    if (desktopWidth >= outer.left() + outer.width())
        return;
    if (desktopWidth < outer.width()) {
        outer.moveLeft(0);
        setHorzRange(m_picture->width());
        outer.setWidth(desktopWidth);
    } else {
        outer.moveLeft(desktopWidth - outer.width());
    }
}

void PreviewWindow::fitVertically(QRect &outer, int desktopHeight)
{
    if (desktopHeight >= outer.top() + outer.height())
        return;
    if (desktopHeight < outer.height()) {
        outer.moveTop(0);
        setVertRange(m_picture->height());
        outer.setHeight(desktopHeight);
    } else {
        outer.moveTop(desktopHeight - outer.height());
    }
}

void PreviewWindow::fit(const QMargins &frame, QPoint outerTopLeft)
{
    m_frame = frame;
    setHorzRange(0);
    setVertRange(0);
    QRect outer(outerTopLeft, m_picture->size().grownBy(frame));
    if (outer.top() < 0)
        outer.moveTop(0);
    if (outer.left() < 0)
        outer.moveLeft(0);

    const QSize desktop = m_desktop->size();
    // A scroll bar takes its room inside the client area. The window grows by
    // it so that the strip of the picture beside the bar stays in view; the
    // fit of the other axis then cuts it to the desktop where it must.
    fitHorizontally(outer, desktop.width());
    if (m_horzRange > 0)
        outer.setHeight(outer.height() + m_scrollArea->horizontalScrollBar()->sizeHint().height());
    fitVertically(outer, desktop.height());
    if (m_vertRange > 0 && m_horzRange == 0) {
        outer.setWidth(outer.width() + m_scrollArea->verticalScrollBar()->sizeHint().width());
        fitHorizontally(outer, desktop.width());
    }
    // The client area inside the frame, placed in one step.
    setGeometry(outer.marginsRemoved(frame));
    m_placed = true;
}

void PreviewWindow::fitToDesktop()
{
    // Where the outer top-left corner is now, read before the frame is asked
    // for: until the first fitting, the position asked for (its first place, or
    // a move()), which stands for the frame's corner; afterwards the client
    // area's corner less the frame around it.
    const QPoint clientTopLeft = geometry().topLeft();
    // Not told: the frame of the last showing, none before the first.
    const QMargins frame = m_desktop->frameExtents(this, false).value_or(m_frame);
    const QPoint outerTopLeft = m_placed ? clientTopLeft - QPoint(frame.left(), frame.top()) : clientTopLeft;
    // The fitting starts from the client size of the picture control.
    fit(frame, outerTopLeft);
}
