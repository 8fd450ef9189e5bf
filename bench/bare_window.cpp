// The one-list start-up baseline: a bare Qt program that shows what the
// program's main window shows of a base folder, and nothing more. A main
// window holding one list view (uniform item sizes) of the base folder's
// themes (see foldernames.h), in the program's list font; it ends once the
// window is first exposed and drawn (see shownmark.h). The base folder is the
// current directory, as for the program.
#include "app/common/windowfont.h"
#include "foldernames.h"
#include "shownmark.h"

#include <QApplication>
#include <QListView>
#include <QMainWindow>
#include <QStringListModel>

int main(int argc, char **argv)
{
    ShownMark::printMark("main");
    QApplication app(argc, argv);
    QStringListModel model(sortedFolderNames("."));
    QMainWindow window;
    auto *list = new QListView(&window);
    list->setUniformItemSizes(true);
    // The program's theme list font.
    list->setFont(japaneseGothicFont(24));
    list->setModel(&model);
    window.setCentralWidget(list);
    window.resize(587, 447);
    window.show();
    ShownMark::quitWhenExposed(&window);
    return app.exec();
}
