// The program's own start-up, ended as soon as its main window is first
// exposed and drawn (see shownmark.h).
#include "app/common/application.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/startup.h"
#include "shownmark.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    ShownMark::printMark("main");
    // The themes the benchmark made in the base folder: the theme list must
    // hold them all by the time the window is first drawn.
    const char *expected = std::getenv("BENCH_EXPECTED_THEMES");
    const int themes = expected ? std::atoi(expected) : -1;
    return Startup::run(argc, argv, [themes](PelmoraApplication &) {
        // The main window is the one shown top-level main window.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *mainWindow = qobject_cast<MainWindow *>(window);
            if (window->isVisible() && mainWindow) {
                ShownMark::quitWhenExposed(window, [mainWindow, themes]() -> std::string {
                    const int listed = mainWindow->themeList()->count();
                    if (themes >= 0 && listed != themes)
                        return "the theme list holds " + std::to_string(listed) + " of " + std::to_string(themes)
                               + " themes";
                    return {};
                });
            }
        }
    });
}
