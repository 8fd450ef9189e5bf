#pragma once
#include "app/desktop/desktopgeometry.h"

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>

class ImageControl;
class Picture;
class QScrollArea;
namespace Ui { class PreviewWindow; }

// The picture preview window: shows a picture at its natural size and fits
// itself to the desktop each time it goes from hidden to shown. Its caption
// stays "Form2"; the control that draws the picture is "Image1".
class PreviewWindow : public QWidget
{
    Q_OBJECT
public:
    // `desktop` is what the window fits itself to: the session's screens and
    // window manager unless a test stands for others.
    explicit PreviewWindow(QWidget *parent = nullptr,
                           std::shared_ptr<const DesktopGeometry> desktop = DesktopGeometry::screens());
    ~PreviewWindow() override;

    // Shows `picture` (assistive tools hear `name`): decoded first, for this
    // display, so that a picture that fails to decode throws its failure here
    // and leaves the window as it was; then the window takes the picture's
    // size, fits itself to the desktop, shows and comes to the front.
    void showPicture(const Picture &picture, const QString &name);
    const Picture &picture() const;

    // Fits the window to its picture and the desktop; runs when the window goes
    // from hidden to shown, before it appears on the screen.
    void fitToDesktop();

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

    std::unique_ptr<Ui::PreviewWindow> ui;
    std::shared_ptr<const DesktopGeometry> m_desktop;
    ImageControl *m_picture;
    QScrollArea *m_scrollArea;
    int m_horzRange = 0;
    int m_vertRange = 0;
    QMargins m_frame;             // the frame the last fitting assumed
    bool m_placed = false;        // the window has been placed by a fitting
    bool m_frameCheckPending = false;
};
