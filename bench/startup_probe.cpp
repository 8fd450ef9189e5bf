// The program's own start-up, ended as soon as its main window is first
// exposed and drawn (see shownmark.h).
#include "app/common/application.h"
#include "app/startup.h"
#include "shownmark.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    return Startup::run(argc, argv, [](PelmoraApplication &) {
        // The main window is the one shown top-level main window.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && qobject_cast<QMainWindow *>(window))
                ShownMark::quitWhenExposed(window);
    });
}
