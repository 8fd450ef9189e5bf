/*
 * Shared setup for fixed dialogs: makeFixed sets flags, size and background, and
 * centreOnFirstShowing, called from a dialog's setVisible with a flag the dialog keeps, moves it
 * only once.
 */
#include "app/common/dialogsetup.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace DialogSetup {

void makeFixed(QDialog *dialog, QSize size)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFixedSize(size);
    dialog->setBackgroundRole(QPalette::Button);
    dialog->setAutoFillBackground(true);
}

void centreOnFirstShowing(QDialog *dialog, bool &placed)
{
    if (placed)
        return;
    placed = true;
    QWidget *parent = dialog->parentWidget();
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen the dialog stays put, but placed is already set, so later showings do not try
    // again.
    if (!screen)
        return;
    dialog->winId(); // creates the window: the frame's size is known once it exists
    const QRect area = screen->geometry();
    const QSize outer = dialog->frameGeometry().size();
    // A 300×240 frame on a 1920×1080 screen at 0,0 goes to 810,420.
    dialog->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

} // namespace DialogSetup
