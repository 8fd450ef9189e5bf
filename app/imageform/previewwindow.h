#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class ImageControl;
class QScrollArea;

// The picture preview window: shows imageControl's picture at its natural size and
// fits itself to the desktop each time it goes from hidden to shown
// (FormShow). Its caption stays "Form2".
class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);

    ImageControl *imageControl;

    // Fits the window to imageControl and the desktop; runs when the window goes
    // from hidden to shown, before it appears on the screen.
    void fitToDesktop();

    // The size of the virtual desktop (the rectangle enclosing all screens),
    // read anew at each showing; replaced by tests.
    std::function<QSize()> desktopSize;
    static QSize screenDesktopSize();

    // The frame the window manager draws around this window (title bar and
    // borders) as widths on each side: asked at each showing before the
    // window appears (shown false), and again once it is on the screen (shown
    // true); nothing while it is not known. Replaced by tests.
    std::function<std::optional<QMargins>(bool shown)> frameExtents;
    std::optional<QMargins> windowFrameExtents(bool shown);

    // The scroll ranges of the window: 0 shows no scroll bar on that axis and
    // keeps the view at offset 0; a range greater than 0 (the picture's
    // extent) lets the whole picture scroll into view on that axis.
    int horzRange() const { return m_horzRange; }
    int vertRange() const { return m_vertRange; }
    void setHorzRange(int range);
    void setVertRange(int range);

    QScrollArea *scrollArea() const { return m_scrollArea; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Sets the scroll ranges and the window's bounds for the picture, the
    // desktop and the frame, from the outer top-left corner `outerTopLeft`.
    void fit(const QMargins &frame, QPoint outerTopLeft);
    void fitHorizontally(QRect &outer, int desktopWidth);
    void fitVertically(QRect &outer, int desktopHeight);
    // Once on the screen: fits again if the real frame is not the one fitted for.
    void checkFrame();

    QScrollArea *m_scrollArea;
    int m_horzRange = 0;
    int m_vertRange = 0;
    QMargins m_frame;             // the frame the last fitting assumed
    bool m_placed = false;        // the window has been placed by a fitting
    bool m_frameCheckPending = false;
};
