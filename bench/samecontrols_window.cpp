// The start-up baseline with the program's controls: a bare Qt program that
// builds what the program's main window shows, with none of the program's
// logic behind it. The main window's own form (its three lists plain list
// views with uniform item sizes), its font, the two rows of folder edits, the
// status bar, the same first size; the theme list holds the base folder's
// themes (see foldernames.h) in the program's list font. Nothing else: no
// settings, no translations of the toolkit, no thumbnails, no source folder,
// no filed marks. It ends once the window is first exposed and drawn (see
// shownmark.h). The base folder is the current directory, as for the program.
#include "app/common/windowfont.h"
#include "foldernames.h"
#include "shownmark.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QStringListModel>
#include <QToolBar>

#include <algorithm>

namespace {

QLineEdit *addFolderRow(QMainWindow &window, const QString &caption, const QString &text)
{
    auto *toolBar = new QToolBar(&window);
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    auto *label = new QLabel(caption, toolBar);
    label->setFixedWidth(std::max(76, label->sizeHint().width()));
    toolBar->addWidget(label);
    auto *edit = new QLineEdit(text, toolBar);
    edit->setMinimumHeight(20);
    toolBar->addWidget(edit);
    window.addToolBar(Qt::TopToolBarArea, toolBar);
    return edit;
}

} // namespace

int main(int argc, char **argv)
{
    ShownMark::printMark("main");
    QApplication app(argc, argv);
    const QString base = QDir::currentPath();
    QStringListModel themes(sortedFolderNames("."));

    QMainWindow window;
    window.setFont(japaneseGothicFont(12));
    Ui::MainWindow ui;
    ui.setupUi(&window);
    window.resize(587, 447 + window.menuBar()->sizeHint().height());
    ui.fileSeparator1->setSeparator(true);
    ui.fileSeparator2->setSeparator(true);
    ui.topRule->setFixedHeight(2);
    ui.sourceFolderButton->setDefaultAction(ui.sourceFolderAction);

    addFolderRow(window, QStringLiteral("Base Folder "), base);
    window.addToolBarBreak(Qt::TopToolBarArea);
    addFolderRow(window, QStringLiteral("SourceFolder"), QString());

    auto *statusLine = new QLabel(base, ui.statusBar);
    statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui.statusBar->addWidget(statusLine, 1);
    ui.statusBar->setSizeGripEnabled(true);

    for (QListView *list : {ui.themeList, ui.themeFileList, ui.sourceList})
        list->setUniformItemSizes(true);
    ui.themeList->setFont(japaneseGothicFont(24));
    ui.themeList->setModel(&themes);

    window.show();
    ShownMark::quitWhenExposed(&window);
    return app.exec();
}
