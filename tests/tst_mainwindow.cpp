/*
 * Exercises the main window end to end on a throwaway folder tree. init builds a base folder with
 * two plain theme folders, a hidden, a read-only and a linked folder, and a file, plus a second
 * folder, card. It then makes base the working directory and creates the windows; cleanup tears
 * them down in reverse order. Each test drives the window through its accessors, its handler slots
 * or simulated mouse and key input, then checks the folders, the theme and file lists, the menus,
 * the status line and the message boxes caught by MessageRecorder. Data-driven tests pair a _data
 * function with the test of the same name.
 */
#include "app/common/failuretext.h"
#include "app/common/application.h"
#include "app/forms.h"
#include "app/common/messageboxes.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/themefilelistbox.h"
#include "app/common/commandfailure.h"
#include "app/helpwindow/helpwindow.h"
#include "listentries.h"
#include "testsupport.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QToolBar>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

// The main window on a temporary base folder.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // init runs before each test and cleanup after it, so every test starts on a fresh tree and a
    // freshly made window.
    void init();
    void cleanup();

    void startUp();
    void controlsAndMenus();
    void pathEditsLineUp();
    void themeFileListing();
    void numericOrder();
    void selectByKeyboard();
    void highlightMovedByUser_data();
    void highlightMovedByUser();
    void editEnter_data();
    void editEnter();
    void otherKeysReachTheEdit();
    void relativeFolderKeepsNamingTheSamePlace();
    void baseFolderMoveCancelled();
    void baseFolderMoved();
    void sourceFolderChosen();
    void rightPressSelectsTheme();
    void pressBelowLastItem();
    void noToolbarMenu_data();
    void noToolbarMenu();
    void separatorsAreLinesOnly();
    void tabOrder();
    void focusShownOnEmptyList();
    void statusLineIdleAndHints();
    void handlerErrorReachesErrorBox();
    void themeSelectionWithoutSelection();
    void errorFullStop_data();
    void errorFullStop();
    void applicationTitle_data();
    void applicationTitle();
    void helpFile();

private:
    // Owns the temporary folder tree; every path a test compares against is taken from it with
    // at() or path().
    std::unique_ptr<TempTree> tree;
    // Holds the working directory on the tree's base folder for the test's lifetime; relative
    // paths typed into the edits are resolved against it.
    std::unique_ptr<CurrentDirectory> cwd;
};

void TestMainWindow::init()
{
    // The tree gives the theme filter one case of each kind: two plain folders, Trip and Holiday,
    // and a hidden, a read-only and a linked folder, plus a file; startUp expects only the two
    // plain folders in the theme list.
    tree = std::make_unique<TempTree>();
    tree->dir("base/Trip");
    tree->dir("base/Holiday");
    tree->dir("base/.hidden");
    tree->dir("base/Locked");
    ::chmod(tree->at("base/Locked").constData(), 0555);
    // The link target is relative, so Linked points at base/Trip itself.
    QVERIFY(::symlink("Trip", tree->at("base/Linked").constData()) == 0);
    tree->file("base/notes.txt");
    // Of these, only the names starting with Trip, in any letter case, are expected in the Trip
    // theme's file list; Holiday.jpg and MisCopy.txt appear only when Trip is the source folder.
    for (const char *name : {"Trip001.jpg", "trip002.JPG", "Tripod.txt", "Holiday.jpg", "MisCopy.txt"})
        tree->file(QByteArray("base/Trip/") + name);
    // A subfolder and a hidden file that neither file list is expected to show.
    tree->dir("base/Trip/TripSub");
    tree->file("base/Trip/.Trip003.jpg");
    // card has two images differing in case, a text file and a hidden image; the tests expect the
    // three visible files when it is the source and DCIM as its only theme.
    for (const char *name : {"IMG_1.JPG", "img_2.jpg", "memo.txt", ".hidden.jpg"})
        tree->file(QByteArray("card/") + name);
    tree->dir("card/DCIM");
    // The working directory must be base before createWindows, since startUp expects the window to
    // open with it as its base folder.
    cwd = std::make_unique<CurrentDirectory>(tree->at("base"));
    createWindows();
}

void TestMainWindow::cleanup()
{
    // Reverse of init: the windows go first, then the working directory, then the tree.
    destroyWindows();
    cwd.reset();
    tree.reset();
}

void TestMainWindow::startUp()
{
    QCOMPARE(mainWindow->baseFolder(), tree->at("base"));
    QCOMPARE(mainWindow->baseFolderEdit()->text(), QFile::decodeName(tree->at("base")));
    QCOMPARE(mainWindow->statusText(), QFile::decodeName(tree->at("base")));
    QVERIFY(mainWindow->sourceFolderEdit()->text().isEmpty());
    QVERIFY(mainWindow->sourceFolderLabel()->text().isEmpty());
    QVERIFY(mainWindow->sourceFolder().isEmpty());
    QVERIFY(mainWindow->themeName().isEmpty());
    // With no theme chosen the rename command is disabled.
    QVERIFY(!mainWindow->renameAction()->isEnabled());
    // Only plain folders are themes: not hidden, read-only or linked ones, nor files.
    QCOMPARE(namesOf(mainWindow->themeList()), (QStringList{"Holiday", "Trip"}));
    QCOMPARE(mainWindow->themeFileList()->count(), 0);
    QCOMPARE(mainWindow->sourceFileList()->count(), 0);
    // No row is highlighted until the user or a test picks one.
    QCOMPARE(mainWindow->themeList()->currentRow(), -1);
    QCOMPARE(mainWindow->windowTitle(), QStringLiteral("ペルモラ"));
    // It opens at its own size, 587 x 447 below the menu bar: nothing in it
    // asks for more (the buttons under the source list once made it 5 pixels
    // wider than that).
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    // The menu bar's bottom edge plus one is the first row below it, so the size check leaves the
    // menu bar's own height out.
    const int belowMenu = mainWindow->menuBar()->geometry().bottom() + 1;
    QVERIFY(belowMenu > 0);
    QCOMPARE(QSize(mainWindow->width(), mainWindow->height() - belowMenu), QSize(587, 447));
}

void TestMainWindow::controlsAndMenus()
{
    // Each row names an action by object name, its caption with the & mnemonic marker, and its
    // status tip, where an empty hint means none; Rename1's tip is empty only while no theme is
    // chosen, as themeFileListing shows.
    struct Expect { const char *name; const char *caption; const char *hint; };
    const Expect actions[] = {
        {"N2", "新規フォルダ(&N)", "新しいフォルダを作成します"},
        {"N4", "ソースフォルダ(&I)", "ソースフォルダを指定します"},
        {"Rename1", "名前の変更(&R)", ""},
        {"Exit1", "終了(&X)", "ペルモラを終了します"},
        {"B1", "ベースフォルダ移動(&B)", "ベースフォルダを移動します"},
        {"Contents1", "目次(&C)", ""},
        {"A1", "バージョン情報(&A)", ""},
        {"Rename2", "名前の変更", ""},
    };
    for (const Expect &e : actions) {
        auto *action = mainWindow->findChild<QAction *>(QLatin1String(e.name));
        QVERIFY2(action, e.name);
        QCOMPARE(action->text(), QString::fromUtf8(e.caption));
        QCOMPARE(action->statusTip(), QString::fromUtf8(e.hint));
    }
    // N3 and N5 are the file menu's two separators; they are checked as separators here and by
    // position in the menu below.
    QVERIFY(mainWindow->findChild<QAction *>("N3")->isSeparator());
    QVERIFY(mainWindow->findChild<QAction *>("N5")->isSeparator());
    QCOMPARE(mainWindow->fileMenu()->title(), QStringLiteral("ファイル(&F)"));
    QCOMPARE(mainWindow->toolsMenu()->title(), QStringLiteral("補助(&A)"));
    QCOMPARE(mainWindow->helpMenu()->title(), QStringLiteral("ヘルプ(&H)"));
    // The file menu holds exactly these six actions in this order, separators included.
    QCOMPARE(mainWindow->fileMenu()->actions(), (QList<QAction *>{mainWindow->newThemeAction(), mainWindow->sourceFolderAction(), mainWindow->findChild<QAction *>("N3"), mainWindow->renameAction(), mainWindow->findChild<QAction *>("N5"), mainWindow->exitAction()}));
    QCOMPARE(mainWindow->themePopupMenu()->actions(), QList<QAction *>{mainWindow->popupRenameAction()});
    QCOMPARE(mainWindow->addButton()->text(), QStringLiteral("Add"));
    QCOMPARE(mainWindow->addButton()->toolTip(), QStringLiteral("データファイルリストに追加します"));
    QCOMPARE(mainWindow->sourceFolderButton()->text(), QStringLiteral("SourceFolder"));
    QCOMPARE(mainWindow->sourceFolderButton()->toolTip(), QStringLiteral("ソースフォルダを指定します"));
    // The button is the menu item's command, not a copy of it.
    QCOMPARE(mainWindow->sourceFolderButton()->defaultAction(), mainWindow->sourceFolderAction());
    // Each named object must exist somewhere under the window; only their presence is checked.
    for (const char *name : {"ListBox1", "ListBox2", "ListBox3", "Edit1", "Edit2", "Panel1", "Panel2", "Panel3",
                             "Panel4", "Label1", "StatusBar1", "CoolBar1", "Bevel1", "MainMenu1", "PopupMenu1"})
        QVERIFY2(mainWindow->findChild<QObject *>(QLatin1String(name)), name);
    // The source list lets several files be picked with Shift and Ctrl, the theme list one theme
    // at a time.
    QCOMPARE(mainWindow->sourceFileList()->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(mainWindow->themeList()->selectionMode(), QAbstractItemView::SingleSelection);
}

// The two path edits start at one x after their captions, at the first
// showing and after the window is resized.
void TestMainWindow::pathEditsLineUp()
{
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    QLineEdit *base = mainWindow->baseFolderEdit();
    QLineEdit *source = mainWindow->sourceFolderEdit();
    // 76 is the smallest x accepted, leaving room for the caption to the left of the edit.
    QVERIFY(base->x() >= 76);
    QCOMPARE(base->x(), source->x());
    QCOMPARE(base->width(), source->width());
    mainWindow->resize(700, 500);
    // QTRY_COMPARE waits for the layouts to settle after the resize before the widths are
    // compared.
    QTRY_COMPARE(base->width(), source->width());
    QCOMPARE(base->x(), source->x());
}

void TestMainWindow::themeFileListing()
{
    // Setting the row from the program chooses no theme by itself (see selectByKeyboard); calling
    // onThemeChosen makes it the current one.
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName("Trip"));
    mainWindow->onThemeChosen();
    QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
    // Only names starting with the theme name, in any letter case, are listed, without hidden
    // files and subfolders: Holiday.jpg, MisCopy.txt, .Trip003.jpg and TripSub are left out.
    QCOMPARE(namesOf(mainWindow->themeFileList()), (QStringList{"Trip001.jpg", "trip002.JPG", "Tripod.txt"}));
    QVERIFY(mainWindow->renameAction()->isEnabled());
    // Once a theme is chosen the rename command is enabled and has a status tip, where at startup
    // it had none.
    QCOMPARE(mainWindow->renameAction()->statusTip(), QStringLiteral("フォルダの名前を変更します"));
}

void TestMainWindow::numericOrder()
{
    // Makes Holiday995.jpg to Holiday1003.jpg, crossing from three digits to four.
    for (int i = 995; i <= 1003; ++i)
        tree->file("base/Holiday/Holiday" + QByteArray::number(i) + ".jpg");
    // In plain text order Holiday1000.jpg would come before Holiday101.jpg, since "100" sorts
    // before "101"; in numeric order 101 comes first, being less than 995.
    tree->file("base/Holiday/Holiday101.jpg");
    // The name is given in lower case; the checks below expect it to reach the Holiday folder.
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName("holiday"));
    mainWindow->onThemeChosen();
    const QStringList names = namesOf(mainWindow->themeFileList());
    QCOMPARE(names.first(), QStringLiteral("Holiday101.jpg"));
    // 999 and 1000 are neighbours: the four-digit names directly follow the last three-digit one.
    QCOMPARE(names.indexOf("Holiday999.jpg") + 1, names.indexOf("Holiday1000.jpg"));
    QCOMPARE(names.last(), QStringLiteral("Holiday1003.jpg"));
}

void TestMainWindow::selectByKeyboard()
{
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    mainWindow->themeList()->setFocus();
    // Row 0 is Holiday, the first of the two sorted themes.
    mainWindow->themeList()->setCurrentIndex(mainWindow->themeList()->model()->index(0, 0));
    // Clearing the selection leaves the cursor on Holiday with nothing highlighted, so the first
    // key press is what chooses a theme.
    mainWindow->themeList()->clearSelection();
    QVERIFY(mainWindow->themeName().isEmpty()); // setting the index from the program selects no theme
    // Down moves from Holiday to Trip and the choice follows at once, filling the theme file list
    // with Trip's three files.
    QTest::keyClick(mainWindow->themeList(), Qt::Key_Down);
    QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
    QCOMPARE(mainWindow->themeFileList()->count(), 3);
    QTest::keyClick(mainWindow->themeList(), Qt::Key_Up);
    QCOMPARE(mainWindow->themeName(), QByteArray("Holiday"));
    // Holiday holds no files, so going back empties the theme file list.
    QCOMPARE(mainWindow->themeFileList()->count(), 0);
}

// Every change of the theme list's highlight by the user, mouse or keyboard,
// makes the highlighted theme the current one. Steps: "press:T", "move:T",
// "release:T", "click:T", "ctrlclick:T" (T a theme, or "below" for the empty
// place under the last theme), "key:K" (a key, "ctrl+K" with Ctrl held) and
// "type:X" (type-ahead).
void TestMainWindow::highlightMovedByUser_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("theme");       // current afterwards
    QTest::addColumn<QByteArray>("highlighted"); // "" for none

    QTest::newRow("dragged onto the next theme")
        << QStringList{"press:Holiday", "move:Trip", "release:Trip"} << QByteArray("Trip") << QByteArray("Trip");
    QTest::newRow("dragged onto the previous theme")
        << QStringList{"press:Trip", "move:Holiday", "release:Holiday"} << QByteArray("Holiday") << QByteArray("Holiday");
    QTest::newRow("dragged there and back")
        << QStringList{"press:Holiday", "move:Trip", "move:Holiday", "release:Holiday"} << QByteArray("Holiday") << QByteArray("Holiday");
    // There are only two themes, so End, Home, PgDown and PgUp each land on the theme other than
    // the one clicked first.
    QTest::newRow("End") << QStringList{"click:Holiday", "key:End"} << QByteArray("Trip") << QByteArray("Trip");
    QTest::newRow("Home") << QStringList{"click:Trip", "key:Home"} << QByteArray("Holiday") << QByteArray("Holiday");
    QTest::newRow("PageDown") << QStringList{"click:Holiday", "key:PgDown"} << QByteArray("Trip") << QByteArray("Trip");
    QTest::newRow("PageUp") << QStringList{"click:Trip", "key:PgUp"} << QByteArray("Holiday") << QByteArray("Holiday");
    // Typing t moves to the first theme starting with that letter, Trip.
    QTest::newRow("type-ahead") << QStringList{"click:Holiday", "type:t"} << QByteArray("Trip") << QByteArray("Trip");
    // Ctrl does not take the highlight away from the current theme.
    QTest::newRow("ctrl-click on the current theme")
        << QStringList{"click:Trip", "ctrlclick:Trip"} << QByteArray("Trip") << QByteArray("Trip");
    QTest::newRow("Ctrl+Space on the current theme")
        << QStringList{"click:Trip", "key:ctrl+Space"} << QByteArray("Trip") << QByteArray("Trip");
    // A click below the last theme clears the highlight and keeps the theme.
    QTest::newRow("click below the last theme")
        << QStringList{"click:Trip", "click:below"} << QByteArray("Trip") << QByteArray();
}

void TestMainWindow::highlightMovedByUser()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, theme);
    QFETCH(QByteArray, highlighted);

    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SortedListBox *list = mainWindow->themeList();
    // Focus goes to the list so the key steps reach it.
    list->setFocus();
    QWidget *viewport = list->viewport();
    // Maps a step's argument to a point in viewport coordinates: the centre of the named theme's
    // row, or for "below" a point 3 pixels above the viewport's bottom, beneath both rows.
    auto pointOf = [&](const QString &name) {
        if (name == QLatin1String("below"))
            return QPoint(10, viewport->height() - 3);
        return list->visualRect(list->model()->index(list->indexOfName(name.toUtf8()), 0)).center();
    };
    for (const QString &step : steps) {
        // A step is split at its first colon, so "key:ctrl+Space" gives the kind "key" and the
        // argument "ctrl+Space".
        const QString what = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (what == QLatin1String("press"))
            QTest::mousePress(viewport, Qt::LeftButton, {}, pointOf(arg));
        else if (what == QLatin1String("move"))
            QTest::mouseMove(viewport, pointOf(arg));
        else if (what == QLatin1String("release"))
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointOf(arg));
        else if (what == QLatin1String("click"))
            QTest::mouseClick(viewport, Qt::LeftButton, {}, pointOf(arg));
        else if (what == QLatin1String("ctrlclick"))
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, pointOf(arg));
        else if (what == QLatin1String("type"))
            QTest::keyClicks(list, arg);
        else if (what == QLatin1String("key")) {
            const bool ctrl = arg.startsWith(QLatin1String("ctrl+"));
            // The rest of the argument is parsed as a key name, so "PgDown" or "Space" becomes its
            // key; a text naming more than one key fails the row.
            const QKeySequence key(ctrl ? arg.mid(5) : arg);
            QVERIFY2(key.count() == 1, qPrintable(step));
            // Only the key of the first combination is taken; Ctrl is passed separately as the
            // modifier.
            QTest::keyClick(list, Qt::Key(key[0].key()), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        } else
            QFAIL(qPrintable(step));
    }

    QCOMPARE(mainWindow->themeName(), theme);
    // A negative current row counts as no highlight, matching the rows whose highlighted column is
    // empty.
    QCOMPARE(list->currentRow() < 0 ? QByteArray() : list->name(list->currentRow()), highlighted);
    // Trip has three matching files and Holiday none, so the expected file count follows from the
    // theme.
    QCOMPARE(mainWindow->themeFileList()->count(), theme == "Trip" ? 3 : 0);
}

void TestMainWindow::editEnter_data()
{
    QTest::addColumn<bool>("baseEdit");
    QTest::addColumn<QByteArray>("typed");      // relative to the temporary tree, "" for empty
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("stored");     // relative to the tree when accepted
    // A leading @ is replaced in editEnter by the tree's path, so "@card" becomes the tree path
    // followed by "/card".
    QTest::newRow("base: folder") << true << QByteArray("@card") << true << QByteArray("@card");
    // A trailing slash is dropped from the stored folder.
    QTest::newRow("base: trailing /") << true << QByteArray("@card/") << true << QByteArray("@card");
    QTest::newRow("base: file") << true << QByteArray("@card/memo.txt") << false << QByteArray();
    QTest::newRow("base: missing") << true << QByteArray("@nothing") << false << QByteArray();
    QTest::newRow("base: empty") << true << QByteArray() << false << QByteArray();
    QTest::newRow("source: folder") << false << QByteArray("@card") << true << QByteArray("@card");
    QTest::newRow("source: trailing /") << false << QByteArray("@card/") << true << QByteArray("@card");
    // A relative source folder is stored as typed; it names base/Trip through the working
    // directory.
    QTest::newRow("source: relative") << false << QByteArray("Trip") << true << QByteArray("Trip");
    QTest::newRow("source: file") << false << QByteArray("@card/memo.txt") << false << QByteArray();
    QTest::newRow("source: empty") << false << QByteArray() << false << QByteArray();
    // The root folder is kept as "/", with no slash dropped.
    QTest::newRow("base: root") << true << QByteArray("/") << true << QByteArray("/");
}

void TestMainWindow::editEnter()
{
    QFETCH(bool, baseEdit);
    QFETCH(QByteArray, typed);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, stored);
    // Only texts starting with @ are changed: "@card/" becomes tree->path() + "/card/", while
    // "Trip", "/" and the empty text are kept.
    auto resolve = [&](QByteArray text) { return text.startsWith('@') ? tree->path() + "/" + text.mid(1) : text; };
    typed = resolve(typed);
    stored = resolve(stored);

    // A theme and a source folder are current before the Enter.
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName("Trip"));
    mainWindow->onThemeChosen();
    QLineEdit *edit = baseEdit ? mainWindow->baseFolderEdit() : mainWindow->sourceFolderEdit();
    // Saved so a refused entry can be checked to leave both folders as they were.
    const QByteArray baseBefore = mainWindow->baseFolder();
    const QByteArray sourceBefore = mainWindow->sourceFolder();
    edit->setFocus();
    edit->setText(QFile::decodeName(typed));
    // Return in the edit is what submits its text.
    QTest::keyClick(edit, Qt::Key_Return);

    if (!accepted) {
        // A refused entry puts the edit's text back to the folder it held, and the theme and its
        // three files stay in place.
        QCOMPARE(edit->text(), QFile::decodeName(baseEdit ? baseBefore : sourceBefore));
        QCOMPARE(mainWindow->baseFolder(), baseBefore);
        QCOMPARE(mainWindow->sourceFolder(), sourceBefore);
        QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
        QCOMPARE(mainWindow->themeFileList()->count(), 3);
        return;
    }
    QCOMPARE(edit->text(), QFile::decodeName(stored));
    // A new base folder drops the current theme and fills the theme list with the new folder's
    // subfolders.
    if (baseEdit) {
        QCOMPARE(mainWindow->baseFolder(), stored);
        QCOMPARE(mainWindow->statusText(), QFile::decodeName(stored));
        QVERIFY(mainWindow->themeName().isEmpty());
        QCOMPARE(mainWindow->themeFileList()->count(), 0);
        QVERIFY(mainWindow->renameAction()->isEnabled()); // typing does not touch it
        if (stored == "/")
            QVERIFY(namesOf(mainWindow->themeList()).contains("tmp"));
        else
            QCOMPARE(namesOf(mainWindow->themeList()), QStringList{"DCIM"});
    } else {
        QCOMPARE(mainWindow->sourceFolder(), stored);
        QCOMPARE(mainWindow->sourceFolderLabel()->text(), QFile::decodeName(stored));
        if (stored == "Trip")
            QCOMPARE(namesOf(mainWindow->sourceFileList()), (QStringList{"Holiday.jpg", "MisCopy.txt", "Trip001.jpg", "trip002.JPG", "Tripod.txt"}));
        else
            QCOMPARE(namesOf(mainWindow->sourceFileList()), (QStringList{"IMG_1.JPG", "img_2.jpg", "memo.txt"}));
        // Changing the source folder keeps the current theme.
        QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
    }
}

void TestMainWindow::otherKeysReachTheEdit()
{
    mainWindow->sourceFolderEdit()->setFocus();
    mainWindow->sourceFolderEdit()->clear();
    // Typing without Return changes only the edit's text; the source folder stays unset.
    QTest::keyClicks(mainWindow->sourceFolderEdit(), "abc");
    QCOMPARE(mainWindow->sourceFolderEdit()->text(), QStringLiteral("abc"));
    QVERIFY(mainWindow->sourceFolder().isEmpty());
}

void TestMainWindow::relativeFolderKeepsNamingTheSamePlace()
{
    mainWindow->sourceFolderEdit()->setText("Trip");
    QTest::keyClick(mainWindow->sourceFolderEdit(), Qt::Key_Return);
    QCOMPARE(mainWindow->sourceFolder(), QByteArray("Trip"));
    // Browsing with the folder chooser never moves the current directory.
    mainWindow->chooseFolder = [&]() -> std::optional<QByteArray> { return std::nullopt; };
    mainWindow->onChooseSourceFolder();
    // A cancelled choice keeps the source folder as it was.
    QCOMPARE(mainWindow->sourceFolder(), QByteArray("Trip"));
    mainWindow->sourceFolderEdit()->setText("Trip");
    QTest::keyClick(mainWindow->sourceFolderEdit(), Qt::Key_Return);
    // Entering Trip again still finds base/Trip's five files, so the relative name still resolves
    // against base.
    QCOMPARE(mainWindow->sourceFileList()->count(), 5);
}

void TestMainWindow::baseFolderMoveCancelled()
{
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName("Trip"));
    mainWindow->onThemeChosen();
    mainWindow->chooseFolder = []() -> std::optional<QByteArray> { return std::nullopt; };
    mainWindow->onMoveBaseFolder();
    // Even a cancelled move leaves the rename command disabled with no status tip, while the theme
    // and its files stay.
    QVERIFY(!mainWindow->renameAction()->isEnabled());
    QVERIFY(mainWindow->renameAction()->statusTip().isEmpty());
    QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
    QCOMPARE(mainWindow->themeFileList()->count(), 3);
    QCOMPARE(mainWindow->baseFolder(), tree->at("base"));
}

void TestMainWindow::baseFolderMoved()
{
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName("Trip"));
    mainWindow->onThemeChosen();
    // The picker's answer ends in a slash, which the stored base folder drops.
    const QByteArray chosen = tree->path() + "/";
    mainWindow->chooseFolder = [&]() -> std::optional<QByteArray> { return chosen; };
    mainWindow->onMoveBaseFolder();
    QCOMPARE(mainWindow->baseFolder(), tree->path());
    QCOMPARE(mainWindow->baseFolderEdit()->text(), QFile::decodeName(tree->path()));
    QCOMPARE(mainWindow->statusText(), QFile::decodeName(tree->path()));
    // The tree root's subfolders, base and card, become the themes, and the chosen theme is
    // cleared.
    QCOMPARE(namesOf(mainWindow->themeList()), (QStringList{"base", "card"}));
    QVERIFY(mainWindow->themeName().isEmpty());
    QCOMPARE(mainWindow->themeFileList()->count(), 0);
}

void TestMainWindow::sourceFolderChosen()
{
    const QByteArray chosen = tree->at("card/");
    mainWindow->chooseFolder = [&]() -> std::optional<QByteArray> { return chosen; };
    // The button runs the source folder action, which calls chooseFolder; the chosen path loses
    // its trailing slash.
    QTest::mouseClick(mainWindow->sourceFolderButton(), Qt::LeftButton);
    QCOMPARE(mainWindow->sourceFolder(), tree->at("card"));
    QCOMPARE(mainWindow->sourceFolderEdit()->text(), QFile::decodeName(tree->at("card")));
    QCOMPARE(mainWindow->sourceFolderLabel()->text(), QFile::decodeName(tree->at("card")));
    QCOMPARE(namesOf(mainWindow->sourceFileList()), (QStringList{"IMG_1.JPG", "img_2.jpg", "memo.txt"}));
}

void TestMainWindow::rightPressSelectsTheme()
{
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SortedListBox *list = mainWindow->themeList();
    const QRect tripRect = list->visualRect(list->model()->index(list->indexOfName("Trip"), 0));
    // A right press on a row chooses that theme at once, before the button is released.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, tripRect.center());
    QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
    QCOMPARE(mainWindow->themeFileList()->count(), 3);
    // popupAutoPopup is expected true after a press on a theme; pressBelowLastItem expects it
    // false below the last row.
    QVERIFY(mainWindow->popupAutoPopup());
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, tripRect.center());
    // Any pop-up opened by the release is closed so it takes no input meant for later tests.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

void TestMainWindow::pressBelowLastItem()
{
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SortedListBox *list = mainWindow->themeList();
    list->setCurrentRow(list->indexOfName("Trip"));
    mainWindow->onThemeChosen();
    const QPoint below(10, list->viewport()->height() - 3);
    // The point must be empty, or the clicks below would land on a theme.
    QVERIFY(!list->indexAt(below).isValid());
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        // The highlight is restored before each button, since the previous click cleared it.
        list->setCurrentRow(list->indexOfName("Trip"));
        // Right and left clicks below the rows both clear the highlight, open no menu and keep the
        // chosen theme with its files.
        QTest::mouseClick(list->viewport(), button, {}, below);
        QCOMPARE(list->currentRow(), -1);
        QVERIFY(!mainWindow->popupAutoPopup());
        QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
        QCOMPARE(mainWindow->themeFileList()->count(), 3);
        if (QWidget *popup = QApplication::activePopupWidget())
            QFAIL("no pop-up menu should open");
    }
}

// A right click on the menu bar or on the cool bar opens no menu: the cool
// bar's two rows cannot be hidden.
void TestMainWindow::noToolbarMenu_data()
{
    QTest::addColumn<QString>("target"); // objectName of the bar clicked
    QTest::addColumn<bool>("onCaption"); // on the row's caption, else on the bar itself
    QTest::newRow("menu bar, past the menus") << "MainMenu1" << false;
    QTest::newRow("base folder row") << "CoolBar1" << false;
    QTest::newRow("base folder caption") << "CoolBar1" << true;
    QTest::newRow("source folder row") << "CoolBar1Band2" << false;
    QTest::newRow("source folder caption") << "CoolBar1Band2" << true;
}

void TestMainWindow::noToolbarMenu()
{
    QFETCH(QString, target);
    QFETCH(bool, onCaption);
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    QWidget *widget = mainWindow->findChild<QWidget *>(target);
    QVERIFY(widget);
    // The object named MainMenu1 is swapped for the window's menu bar widget, which must leave
    // more than 10 pixels past the Help menu to click on.
    if (target == QLatin1String("MainMenu1")) {
        widget = mainWindow->menuBar();
        QVERIFY(mainWindow->menuBar()->actionGeometry(mainWindow->helpMenu()->menuAction()).right() < widget->width() - 10);
    }
    if (onCaption)
        widget = widget->findChild<QLabel *>();
    QVERIFY(widget);
    // The menu bar past its last menu, a bar at its left end, or the caption.
    const QPoint local = onCaption ? widget->rect().center()
        : QPoint(widget == mainWindow->menuBar() ? widget->width() - 3 : 1, widget->height() / 2);
    // Through the window, as the window system delivers a right click: the
    // press also asks for the context menu.
    QWindow *window = mainWindow->windowHandle();
    // The point is mapped into the window's coordinates, since the click is sent to the QWindow.
    const QPoint inWindow = widget->mapTo(mainWindow, local);
    QTest::mouseClick(window, Qt::RightButton, {}, inWindow);
    QWidget *popup = QApplication::activePopupWidget();
    // The pop-up is closed before the check so a failing row leaves no menu open for the next one.
    if (popup)
        popup->close();
    QVERIFY2(!popup, "a menu opened");
    // Both toolbar rows must still be visible after the click.
    QVERIFY(mainWindow->baseFolderToolBar()->isVisible());
    QVERIFY(mainWindow->sourceFolderToolBar()->isVisible());
}

// The separators of the file menu are drawn as a plain separator is, a line
// and no caption, and read by assistive tools as separators without a name.
void TestMainWindow::separatorsAreLinesOnly()
{
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    QMenu *menu = mainWindow->fileMenu();
    // A separator made the usual way serves as the reference picture; it goes before the source
    // folder item.
    QAction *plain = menu->insertSeparator(mainWindow->sourceFolderAction());
    menu->popup(mainWindow->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // One grab of the open menu supplies the reference row and the rows of N3 and N5 alike.
    const QImage shown = menu->grab().toImage();
    const QRect plainRect = menu->actionGeometry(plain);
    const QImage plainRow = shown.copy(plainRect);
    for (const char *name : {"N3", "N5"}) {
        QAction *separator = mainWindow->findChild<QAction *>(QLatin1String(name));
        QVERIFY(separator->isSeparator());
        const QRect rect = menu->actionGeometry(separator);
        QCOMPARE(rect.size(), plainRect.size());
        QVERIFY2(shown.copy(rect) == plainRow, name);

        QAccessibleInterface *menuAccessible = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(menuAccessible);
        // The accessible children follow the menu's action order, so a separator's action index,
        // counting the inserted reference, is its child index.
        QAccessibleInterface *item = menuAccessible->child(int(menu->actions().indexOf(separator)));
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::Separator);
        QCOMPARE(item->text(QAccessible::Name), QString());
    }
    menu->close();
    // The reference separator is removed and deleted so the menu is left as it was.
    menu->removeAction(plain);
    delete plain;
}

// Tab goes through the main window in this order, and Shift+Tab back.
void TestMainWindow::tabOrder()
{
    mainWindow->show();
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    const QStringList order{"Edit1", "Edit2", "ListBox1", "ListBox2", "ListBox3", "SpeedButton1", "SpeedButton2"};
    // The window opens with the focus on the base folder edit.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Edit1")); // where the window opens
    QStringList forward{QApplication::focusWidget()->objectName()};
    // Seven Tab presses visit the seven widgets and wrap back to Edit1, giving eight names.
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forward, order + QStringList{"Edit1"});
    QStringList backward{QApplication::focusWidget()->objectName()};
    // Names are prepended while going back, so Shift+Tab over the same cycle must yield the same
    // list as going forward.
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(backward, order + QStringList{"Edit1"});
}

// A list that holds no entry shows that it has the focus all the same.
void TestMainWindow::focusShownOnEmptyList()
{
    mainWindow->show();
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    // Both file lists are empty at the start, as no theme and no source folder are chosen.
    for (SortedListBox *list : {static_cast<SortedListBox *>(mainWindow->themeFileList()), static_cast<SortedListBox *>(mainWindow->sourceFileList())}) {
        QCOMPARE(list->count(), 0);
        // The focus is moved away first, so the first grab shows the list without focus.
        mainWindow->baseFolderEdit()->setFocus(Qt::TabFocusReason);
        QVERIFY(!list->hasFocus());
        const QImage without = list->viewport()->grab().toImage();
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        const QImage with = list->viewport()->grab().toImage();
        // The viewport must look different with the focus even though there is no row to draw.
        QVERIFY2(with != without, qPrintable(list->objectName()));
    }
}

void TestMainWindow::statusLineIdleAndHints()
{
    PelmoraApplication *app = pelmoraApp();
    const QString base = QFile::decodeName(tree->at("base"));
    // An idle pass puts the base folder on the status line, and folderShown reports that the line
    // holds it.
    app->idlePass();
    QCOMPARE(mainWindow->statusText(), base);
    QVERIFY(mainWindow->folderShown());

    // A hint reaches the status line (its part after "|" only) until the next idle pass.
    app->setHint(QStringLiteral("short|long hint"));
    // The hint "short|long hint" shows as "long hint", and the folder is no longer shown.
    QCOMPARE(mainWindow->statusText(), QStringLiteral("long hint"));
    QVERIFY(!mainWindow->folderShown());
    app->idlePass();
    QCOMPARE(mainWindow->statusText(), base);

    // While a menu is open its highlighted item's hint stays: no idle pass runs.
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    mainWindow->toolsMenu()->popup(mainWindow->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow->toolsMenu()));
    // Highlighting the move command shows its status tip, and the idle pass below leaves it there
    // while the menu is open.
    mainWindow->toolsMenu()->setActiveAction(mainWindow->moveBaseAction());
    QCOMPARE(mainWindow->statusText(), QStringLiteral("ベースフォルダを移動します"));
    app->idlePass();
    QCOMPARE(mainWindow->statusText(), QStringLiteral("ベースフォルダを移動します"));
    mainWindow->toolsMenu()->close();
    // Closing the menu blanks the line; only the next idle pass brings the folder back.
    QVERIFY(mainWindow->statusText().isEmpty()); // blank until the next idle pass
    app->idlePass();
    QCOMPARE(mainWindow->statusText(), base);
}

void TestMainWindow::handlerErrorReachesErrorBox()
{
    MessageRecorder recorder;
    // Nothing is selected: the theme selection reads entry -1. Dispatched like
    // any handler, its error is shown and the program goes on.
    QMetaObject::invokeMethod(mainWindow, "onThemeChosen", Qt::QueuedConnection);
    QTRY_COMPARE(recorder.requests.size(), 1);
    QCOMPARE(recorder.requests[0].kind, MessageBoxes::Kind::Error);
    QCOMPARE(recorder.requests[0].text, QStringLiteral("リストのインデックスが範囲を超えています (-1)"));
    // The error box's caption is the application title.
    QCOMPARE(recorder.requests[0].caption, PelmoraApplication::title());
    // The program goes on: the next command works.
    mainWindow->themeList()->setCurrentRow(0);
    QMetaObject::invokeMethod(mainWindow, "onThemeChosen", Qt::QueuedConnection);
    // With row 0, Holiday, highlighted the next call succeeds and records no further message.
    QTRY_COMPARE(mainWindow->themeName(), QByteArray("Holiday"));
    QCOMPARE(recorder.requests.size(), 1);
}

void TestMainWindow::themeSelectionWithoutSelection()
{
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName("Trip"));
    mainWindow->onThemeChosen();
    // Row -1 clears the highlight, leaving no entry for onThemeChosen to read.
    mainWindow->themeList()->setCurrentRow(-1);
    MessageRecorder recorder;
    // Called directly, the error still ends in one recorded error box instead of reaching the
    // test.
    mainWindow->onThemeChosen();
    QCOMPARE(recorder.requests.size(), 1);
    QCOMPARE(recorder.requests[0].kind, MessageBoxes::Kind::Error);
    QCOMPARE(recorder.requests[0].text, QStringLiteral("リストのインデックスが範囲を超えています (-1)"));
    // Nothing changed before the error.
    QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
    QCOMPARE(mainWindow->themeFileList()->count(), 3);
    // With three files the valid indices are 0 to 2, so name(3) must throw ListIndexFailure.
    QVERIFY_THROWS_EXCEPTION(ListIndexFailure, mainWindow->themeFileList()->name(3));
}

void TestMainWindow::errorFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is added unless the message already ends in a closing parenthesis or a full
    // stop; the Japanese full stop 。 does not count, so that row gains one, and an empty message
    // stays empty.
    QTest::newRow("parenthesis") << QString("index (-1)") << QString("index (-1)");
    QTest::newRow("full stop") << QString("done.") << QString("done.");
    QTest::newRow("letter") << QString("error") << QString("error.");
    QTest::newRow("digit") << QString("JPEG エラー #42") << QString("JPEG エラー #42.");
    QTest::newRow("japanese") << QString("ストリームへの書き込みエラー") << QString("ストリームへの書き込みエラー.");
    QTest::newRow("japanese full stop") << QString("完了。") << QString("完了。.");
    QTest::newRow("empty") << QString() << QString();
}

void TestMainWindow::errorFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(MessageBoxes::withFullStop(message), shown);
}

void TestMainWindow::applicationTitle_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("title");
    // The title is the executable name up to its first dot; an all upper case name becomes a
    // capital followed by lower case letters, while other names keep their case.
    QTest::newRow("plain") << "pelmora" << "pelmora";
    QTest::newRow("upper case") << "PELMORA.EXE" << "Pelmora";
    QTest::newRow("several dots") << "Pel.mora.bin" << "Pel";
}

void TestMainWindow::applicationTitle()
{
    QFETCH(QString, executable);
    QFETCH(QString, title);
    QCOMPARE(PelmoraApplication::titleFromExecutableName(executable), title);
}

void TestMainWindow::helpFile()
{
    // No user's guide beside the test executable: a clear message naming
    // where it was looked for, nothing else.
    MessageRecorder recorder;
    // The Contents action looks for the installed help file, and none exists beside the test
    // executable.
    mainWindow->contentsAction()->trigger();
    QCOMPARE(recorder.requests.size(), 1);
    QCOMPARE(recorder.requests[0].kind, MessageBoxes::Kind::Notice);
    // The notice names the path that installedHelpFile gives.
    QVERIFY(recorder.requests[0].text.contains(HelpWindow::installedHelpFile()));
    // The help window may not exist at all; if it does, it must stay hidden.
    QVERIFY(!mainWindow->helpWindow() || !mainWindow->helpWindow()->isVisible());
    // The theme list still holds its two themes, so the failed lookup left the window as it was.
    QVERIFY(mainWindow->themeList()->count() == 2);
}

int main(int argc, char **argv)
{
    // The application object is made before the test object: the windows built in init need it,
    // and pelmoraApp() reaches it in statusLineIdleAndHints.
    PelmoraApplication app(argc, argv);
    TestMainWindow test;
    // qExec runs every private slot in turn, with init before and cleanup after each one.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
