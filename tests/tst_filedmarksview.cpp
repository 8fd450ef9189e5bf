/*
 * Each test starts from the same ground: `init` builds a fresh temporary tree and clears the
 * settings, and `cleanup` tears it down again. A test typically opens a source folder, calls
 * `settle` so the background work can deliver its marks and shot times, and then reads the results
 * back through model roles, accessibility, menus, settings or grabbed pictures. The two camera
 * files `filed` and `nearly` are built once per run. The settings folder and the cache folder are
 * temporary folders that stay in place for the whole run.
 */
#include "app/filelists/sortednamemodel.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/themefilelistbox.h"
#include "app/foldernamedialog/foldernamedialog.h"
#include "app/mainwindow/mainwindow.h"
#include "addwait.h"
#include "dialoganswer.h"
#include "filedmarks/exifjpeg.h"
#include "listentries.h"
#include "testsupport.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

// The filed marks and the shot order of the source list, driven through the
// real main window: which entries are marked and what their hints say, the
// Add, a renamed theme and another base folder, the select commands, the
// order of shooting, and the marks turned off.

namespace {

// A camera file: its Exif head, then `fill` bytes of `filler`.
QByteArray cameraFile(const QByteArray &shot, char filler, int fill = 4000)
{
    // Files with the same shot time and fill length have the same size and differ only in their
    // filler byte. For example, `filed` and `nearly` differ only in 'a' against 'b'.
    return exifJpegHead(shot) + QByteArray(fill, filler);
}

// XOR with a non-zero constant always changes the byte. The result keeps its size but has
// different contents at the midpoint.
QByteArray withMiddleChanged(QByteArray bytes)
{
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
    return bytes;
}

QModelIndex entryOf(const SortedListBox *list, const QByteArray &name)
{
    return list->model()->index(rowOf(list, name), 0);
}

QString descriptionOf(const SortedListBox *list, const QByteArray &name)
{
    return entryOf(list, name).data(Qt::AccessibleDescriptionRole).toString();
}

bool markedOf(const SortedListBox *list, const QByteArray &name)
{
    return entryOf(list, name).data(SortedNameModel::MarkedRole).toBool();
}

// The tests read back keys that the window wrote, such as view/shotOrder. This only works if these
// names match the ones the window itself opens, under the path that `initTestCase` set.
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "pelmora", "pelmora");
}

// Sets a file's modification time (seconds since 1970).
bool setModified(const QByteArray &path, qint64 seconds)
{
    // The first timespec is the access time and the second the modification time; both are set to
    // `seconds`. Flags 0 means a symbolic link is followed.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

} // namespace

// Every slot from `menusAndFirstStart` onward runs between `init` and `cleanup`, so each one gets
// its own tree and windows.
class TestFiledMarksView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menusAndFirstStart();
    void sameBytesUnderAnotherNameAreMarked();
    void addMarksWhatItCopied();
    void renamedThemeTheMarkFollows();
    void otherBaseFolder();
    void selectNotFiled_data();
    void selectNotFiled();
    void shotOrderAndListOrder();
    void addFollowsShotOrder();
    void selectSameDay_data();
    void selectSameDay();
    void marksOff();
    void markIsDrawn_data();
    void markIsDrawn();

private:
    // This must outlive every test, because `initTestCase` points the user-scope settings here for
    // the whole run.
    QTemporaryDir m_settings;
    // Exported as XDG_CACHE_HOME, so the marks' cache never touches the user's own cache.
    QTemporaryDir m_cache;
    // Rebuilt in `init` and dropped in `cleanup`, after the windows are gone.
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<CurrentDirectory> cwd;
    std::unique_ptr<MessageRecorder> messages;

    // Both have the same shot time and size but different bytes. Only a full comparison of
    // contents, not size or Exif, can tell them apart.
    QByteArray filed, nearly;

    void openSource(const QByteArray &relative);
    void openTheme(const QByteArray &theme);
    void settle();
    SourceListBox *source() const { return mainWindow->sourceFileList(); }
};

void TestFiledMarksView::initTestCase()
{
    // Set before any QSettings object is made, so every later one, including those in the window,
    // lands in the temporary folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    // The marks' cache in a folder of the test's own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    filed = cameraFile("2024:05:02 09:00:00", 'a');
    nearly = cameraFile("2024:05:02 09:00:00", 'b');
}

void TestFiledMarksView::init()
{
    // Clearing makes every test a first start: marks on and shot order off, as
    // `menusAndFirstStart` expects.
    userSettings().clear();
    tree = std::make_unique<TempTree>();
    // 旅行 holds the card's IMG_0003.JPG under its own name; 家族 a file of the
    // same size as mid.jpg whose middle differs.
    tree->file("base/旅行/旅行012.jpg", filed);
    // The size matches card/mid.jpg, but with one byte changed, so mid.jpg must stay unmarked.
    tree->file("base/家族/家族001.jpg", withMiddleChanged(nearly));
    // A fill of 3000 gives this file a size unlike every file in base.
    tree->file("card/IMG_0001.JPG", cameraFile("2024:05:01 10:00:00", 'c', 3000));
    // Identical to 旅行/旅行012.jpg, so this is the one entry that gets marked under another name.
    tree->file("card/IMG_0003.JPG", filed);
    tree->file("card/mid.jpg", nearly);
    tree->file("card/memo.txt", "memo");
    // A base folder holding only an empty theme, used by `otherBaseFolder`.
    tree->dir("other/空");
    // Names in the reverse of their shot times, and one without Exif.
    tree->file("shots/a.jpg", cameraFile("2024:05:02 15:00:00", 'd'));
    tree->file("shots/b.jpg", cameraFile("2024:05:02 09:30:00", 'e'));
    tree->file("shots/c.jpg", cameraFile("2024:05:01 12:00:00", 'f'));
    // d.jpg has no Exif head, so only its modification time can place it in shot order. A 2020
    // time is earlier than every 2024 shot time here, so it sorts first. The return value is not
    // checked.
    setModified(tree->file("shots/d.jpg", QByteArray(3000, 'g')), 1577880000); // 2020-01-01
    // Set before `createWindows`, so the window starts with base as its working directory.
    cwd = std::make_unique<CurrentDirectory>(tree->at("base"));
    messages = std::make_unique<MessageRecorder>();
    createWindows();
    // A fixed size leaves room below the last entry for the empty-point case in `selectSameDay`.
    mainWindow->resize(900, 600);
}

void TestFiledMarksView::cleanup()
{
    // The windows go first, before the folders and the working directory they were opened on are
    // removed.
    destroyWindows();
    messages.reset();
    cwd.reset();
    tree.reset();
}

void TestFiledMarksView::openSource(const QByteArray &relative)
{
    mainWindow->setSourceFolder(tree->at(relative));
    // Listing shows the names at once; the marks and times are filled in later, which is why
    // callers follow with `settle`.
    mainWindow->listSourceFiles();
}

void TestFiledMarksView::openTheme(const QByteArray &theme)
{
    SortedListBox *themes = mainWindow->themeList();
    themes->setCurrentRow(rowOf(themes, theme));
    // Choosing the row alone does not load the theme, so the slot is called directly.
    mainWindow->onThemeChosen();
}

// The marks and shot times worked out and delivered, the order timer run.
void TestFiledMarksView::settle()
{
    // Results delivered by the event loop can start further work, so a single wait for idle is not
    // enough.
    mainWindow->sourceInsights().waitForIdle();
    QCoreApplication::processEvents();
    // The second wait covers anything the delivered events set off.
    mainWindow->sourceInsights().waitForIdle();
    QTest::qWait(200);
}

void TestFiledMarksView::menusAndFirstStart()
{
    auto *view = mainWindow->findChild<QMenu *>(QStringLiteral("View1"));
    QAction *marks = mainWindow->findChild<QAction *>(QStringLiteral("showFiledMarks"));
    QAction *notFiled = mainWindow->findChild<QAction *>(QStringLiteral("selectNotFiled"));
    QAction *order = mainWindow->findChild<QAction *>(QStringLiteral("shotOrder"));
    QAction *sameDay = mainWindow->findChild<QAction *>(QStringLiteral("selectSameDay"));
    QVERIFY(marks && notFiled && order && sameDay);
    // The view menu holds exactly these four actions in this order. The same-day action appears
    // only in the pop-up menu.
    QCOMPARE(view->actions(), (QList<QAction *>{mainWindow->thumbnailsAction(), marks, notFiled, order}));
    QCOMPARE(marks->text(), QStringLiteral("整理済みの印を表示(&M)"));
    QCOMPARE(notFiled->text(), QStringLiteral("未整理のファイルを選択(&U)"));
    QCOMPARE(order->text(), QStringLiteral("撮影日時順に並べる(&O)"));
    QCOMPARE(notFiled->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    QVERIFY(marks->isCheckable() && order->isCheckable() && !notFiled->isCheckable());
    // First start: marks on, shot order off.
    QVERIFY(marks->isChecked());
    QVERIFY(!order->isChecked());
    QVERIFY(mainWindow->sourceInsights().marksShown());
    QVERIFY(!mainWindow->sourceInsights().shotTimesWanted());

    QMenu *popup = mainWindow->sourcePopupMenu();
    // The pop-up has its own select-not-filed action with the same text, separate from the one in
    // the view menu.
    QCOMPARE(popup->actions(), (QList<QAction *>{mainWindow->popupSelectNotFiledAction(), sameDay}));
    QCOMPARE(mainWindow->popupSelectNotFiledAction()->text(), QStringLiteral("未整理のファイルを選択(&U)"));
    QCOMPARE(sameDay->text(), QStringLiteral("この日の写真を選択"));
    QVERIFY(!popup->accessibleName().isEmpty());
    for (QAction *action : {marks, notFiled, order, sameDay, mainWindow->popupSelectNotFiledAction()})
        QVERIFY2(!action->statusTip().isEmpty(), qPrintable(action->objectName()));
    // A custom policy makes the list emit `customContextMenuRequested`, which `selectSameDay`
    // emits by hand.
    QCOMPARE(source()->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestFiledMarksView::sameBytesUnderAnotherNameAreMarked()
{
    openSource("card");
    // The list is there at once; the marks come later.
    QCOMPARE(namesOf(source()), (QStringList{"IMG_0001.JPG", "IMG_0003.JPG", "memo.txt", "mid.jpg"}));
    settle();
    // The description is the prefix followed by the theme folder and file name, relative to the
    // base folder.
    const QString where = QStringLiteral("整理済み: 旅行/旅行012.jpg");
    QVERIFY(markedOf(source(), "IMG_0003.JPG"));
    QCOMPARE(descriptionOf(source(), "IMG_0003.JPG"), where);
    // The tooltip is the name, a newline, then the description.
    QCOMPARE(entryOf(source(), "IMG_0003.JPG").data(Qt::ToolTipRole).toString(),
             QStringLiteral("IMG_0003.JPG\n") + where);
    // The mark never changes the displayed text.
    QCOMPARE(entryOf(source(), "IMG_0003.JPG").data(Qt::DisplayRole).toString(), QStringLiteral("IMG_0003.JPG"));
    // Assistive tools hear the name and where it stands.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(source());
    QVERIFY(list);
    QAccessibleInterface *item = list->child(rowOf(source(), "IMG_0003.JPG"));
    QVERIFY(item);
    QCOMPARE(item->text(QAccessible::Name), QStringLiteral("IMG_0003.JPG"));
    QCOMPARE(item->text(QAccessible::Description), where);
    QVERIFY(list->child(rowOf(source(), "mid.jpg"))->text(QAccessible::Description).isEmpty());
    // Same size, another middle; other sizes: no mark, no word.
    for (const QByteArray &name : {QByteArray("mid.jpg"), QByteArray("IMG_0001.JPG"), QByteArray("memo.txt")}) {
        QVERIFY2(!markedOf(source(), name), name.constData());
        QVERIFY(descriptionOf(source(), name).isEmpty());
        QCOMPARE(entryOf(source(), name).data(Qt::ToolTipRole).toString(), QFile::decodeName(name));
    }
    // The theme lists are never marked.
    openTheme(QFile::encodeName(QStringLiteral("旅行")));
    QVERIFY(!mainWindow->themeFileList()->model()->index(0, 0).data(SortedNameModel::MarkedRole).toBool());
    // In a theme list the description role is null, not merely empty.
    QVERIFY(mainWindow->themeFileList()->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).isNull());

    // In the thumbnail view the entries are the same, still marked.
    mainWindow->thumbnailsAction()->setChecked(true);
    QVERIFY(markedOf(source(), "IMG_0003.JPG"));
    QVERIFY(!markedOf(source(), "mid.jpg"));
}

void TestFiledMarksView::addMarksWhatItCopied()
{
    openSource("card");
    settle();
    QVERIFY(!markedOf(source(), "mid.jpg"));
    // 家族 already holds 家族001.jpg, so the copies are numbered from 002.
    openTheme(QFile::encodeName(QStringLiteral("家族")));
    source()->setRowSelected(rowOf(source(), "mid.jpg"), true);
    source()->setRowSelected(rowOf(source(), "IMG_0001.JPG"), true);
    QTest::mouseClick(mainWindow->addButton(), Qt::LeftButton);
    QVERIFY(waitForAdd());
    // Marked as the Add ends, without waiting for the marks to be worked out again.
    QCOMPARE(descriptionOf(source(), "IMG_0001.JPG"), QStringLiteral("整理済み: 家族/家族002.JPG"));
    QCOMPARE(descriptionOf(source(), "mid.jpg"), QStringLiteral("整理済み: 家族/家族003.jpg"));
    QVERIFY(markedOf(source(), "mid.jpg"));
    QVERIFY(!markedOf(source(), "memo.txt"));
}

void TestFiledMarksView::renamedThemeTheMarkFollows()
{
    openSource("card");
    settle();
    QVERIFY(markedOf(source(), "IMG_0003.JPG"));
    openTheme(QFile::encodeName(QStringLiteral("旅行")));
    {
        // This answers the folder-name dialog with the new name for as long as the block lasts;
        // `shown` counts how often the dialog appeared.
        Filing::DialogAnswer answer(folderNameDialog, QStringLiteral("旅"));
        mainWindow->onRenameTheme();
        QCOMPARE(answer.shown, 1);
    }
    // The rename asked for no message.
    QVERIFY(messages->requests.isEmpty());
    settle();
    // The theme's one picture, as the rename named it.
    openTheme(QFile::encodeName(QStringLiteral("旅")));
    QCOMPARE(mainWindow->themeFileList()->count(), 1);
    // The place is built from whatever name the rename left the file with, not from a guessed one.
    const QString place = QStringLiteral("旅/") + QFile::decodeName(mainWindow->themeFileList()->name(0));
    QCOMPARE(descriptionOf(source(), "IMG_0003.JPG"), QStringLiteral("整理済み: ") + place);

    // A new theme holding a copy made by hand: a second place.
    tree->file(QFile::encodeName(QStringLiteral("base/写真/手で置いた.JPG")), filed);
    {
        Filing::DialogAnswer answer(folderNameDialog, QStringLiteral("新しい"));
        mainWindow->onNewTheme();
    }
    settle();
    // Several places are joined by newlines. Both lists are sorted because the test does not fix
    // their order.
    QStringList places = descriptionOf(source(), "IMG_0003.JPG").split(QLatin1Char('\n'));
    places.sort();
    QStringList expected{QStringLiteral("整理済み: 写真/手で置いた.JPG"), QStringLiteral("整理済み: ") + place};
    expected.sort();
    QCOMPARE(places, expected);
}

void TestFiledMarksView::otherBaseFolder()
{
    openSource("card");
    settle();
    QVERIFY(markedOf(source(), "IMG_0003.JPG"));
    // The base folder "other" holds no copy of the card's files, so the mark must go.
    mainWindow->baseFolderEdit()->setText(QFile::decodeName(tree->at("other")));
    mainWindow->onBaseFolderEntered();
    QCOMPARE(mainWindow->baseFolder(), tree->at("other"));
    settle();
    QVERIFY(!markedOf(source(), "IMG_0003.JPG"));
    QVERIFY(descriptionOf(source(), "IMG_0003.JPG").isEmpty());

    mainWindow->baseFolderEdit()->setText(QFile::decodeName(tree->at("base")));
    mainWindow->onBaseFolderEntered();
    settle();
    QCOMPARE(descriptionOf(source(), "IMG_0003.JPG"), QStringLiteral("整理済み: 旅行/旅行012.jpg"));
}

void TestFiledMarksView::selectNotFiled_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("view menu") << QStringLiteral("selectNotFiled");
    QTest::newRow("pop-up menu") << QStringLiteral("popupSelectNotFiled");
    // An empty command means the shortcut is pressed instead of an action being triggered.
    QTest::newRow("Ctrl+U") << QString();
}

void TestFiledMarksView::selectNotFiled()
{
    QFETCH(QString, command);
    openSource("card");
    settle();
    // What was selected before does not stay selected.
    source()->setRowSelected(rowOf(source(), "IMG_0003.JPG"), true);
    if (command.isEmpty()) {
        // The shortcut only reaches the list while the window is active and the list has focus.
        mainWindow->show();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow));
        source()->setFocus();
        QTest::keyClick(source(), Qt::Key_U, Qt::ControlModifier);
    } else {
        mainWindow->findChild<QAction *>(command)->trigger();
    }
    QCOMPARE(selectedNames(source()), (QStringList{"IMG_0001.JPG", "memo.txt", "mid.jpg"}));
    // The current row moves to row 0, IMG_0001.JPG, the first entry that is not filed.
    QCOMPARE(source()->currentRow(), 0);
}

void TestFiledMarksView::shotOrderAndListOrder()
{
    const QStringList themesBefore = [&] {
        // Adding a theme makes three themes (旅行, 家族, Ａ). The snapshot later proves that shot order
        // leaves this list alone.
        tree->dir("base/Ａ");
        mainWindow->refreshThemeList();
        return namesOf(mainWindow->themeList());
    }();
    QCOMPARE(themesBefore.size(), 3);
    openSource("shots");
    // Selected before any times arrive, to check that the selection survives reordering.
    source()->setRowSelected(rowOf(source(), "a.jpg"), true);
    source()->setRowSelected(rowOf(source(), "c.jpg"), true);
    settle();
    QCOMPARE(namesOf(source()), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    QVERIFY(!mainWindow->sourceInsights().shotTimesWanted()); // off: nothing read

    mainWindow->shotOrderAction()->setChecked(true);
    settle();
    // The one without Exif by its modification time, the others by when they were shot.
    QCOMPARE(namesOf(source()), (QStringList{"d.jpg", "c.jpg", "b.jpg", "a.jpg"}));
    // Selected names come in list order, so c now comes before a.
    QCOMPARE(selectedNames(source()), (QStringList{"c.jpg", "a.jpg"})); // kept by name
    QVERIFY(userSettings().value("view/shotOrder").toBool());
    QVERIFY(entryOf(source(), "a.jpg").data(Qt::ToolTipRole).toString()
                .endsWith(QStringLiteral("撮影日時: 2024/05/02 15:00:00")));
    QCOMPARE(entryOf(source(), "a.jpg").data(Qt::DisplayRole).toString(), QStringLiteral("a.jpg"));

    // Listed again: names at once, the order of shooting as the times arrive.
    mainWindow->listSourceFiles();
    settle();
    QCOMPARE(namesOf(source()), (QStringList{"d.jpg", "c.jpg", "b.jpg", "a.jpg"}));

    // The theme lists stay in name order.
    tree->file("base/旅行/旅行001.jpg", cameraFile("2024:12:31 00:00:00", 'h'));
    mainWindow->refreshThemeList();
    openTheme(QFile::encodeName(QStringLiteral("旅行")));
    QCOMPARE(namesOf(mainWindow->themeFileList()), (QStringList{"旅行001.jpg", "旅行012.jpg"}));
    QCOMPARE(namesOf(mainWindow->themeList()), themesBefore);

    source()->setRowSelected(rowOf(source(), "b.jpg"), true);
    mainWindow->shotOrderAction()->setChecked(false);
    // Name order comes back at once, with no `settle`.
    QCOMPARE(namesOf(source()), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    QCOMPARE(selectedNames(source()), (QStringList{"b.jpg"}));
    QVERIFY(!entryOf(source(), "a.jpg").data(Qt::ToolTipRole).toString().contains(QStringLiteral("撮影日時")));
    QVERIFY(!userSettings().value("view/shotOrder").toBool());
}

void TestFiledMarksView::addFollowsShotOrder()
{
    // Written before the windows are rebuilt, so the new window starts in shot order.
    userSettings().setValue("view/shotOrder", true);
    destroyWindows();
    createWindows(); // remembered from the last run
    QVERIFY(mainWindow->shotOrderAction()->isChecked());
    openSource("shots");
    settle();
    QCOMPARE(namesOf(source()), (QStringList{"d.jpg", "c.jpg", "b.jpg", "a.jpg"}));
    openTheme(QFile::encodeName(QStringLiteral("家族")));
    for (int row = 0; row < source()->count(); ++row)
        source()->setRowSelected(row, true);
    QTest::mouseClick(mainWindow->addButton(), Qt::LeftButton);
    QVERIFY(waitForAdd());
    const QByteArray theme = tree->at(QFile::encodeName(QStringLiteral("base/家族/家族")));
    const QByteArray shots = tree->at("shots/");
    // Add copies in list order. Numbering goes on from 家族001.jpg: d becomes 002, c 003, b 004 and
    // a 005.
    QCOMPARE(TempTree::read(theme + "002.jpg"), TempTree::read(shots + "d.jpg"));
    QCOMPARE(TempTree::read(theme + "003.jpg"), TempTree::read(shots + "c.jpg"));
    QCOMPARE(TempTree::read(theme + "004.jpg"), TempTree::read(shots + "b.jpg"));
    QCOMPARE(TempTree::read(theme + "005.jpg"), TempTree::read(shots + "a.jpg"));
    QCOMPARE(descriptionOf(source(), "a.jpg"), QStringLiteral("整理済み: 家族/家族005.jpg"));
}

void TestFiledMarksView::selectSameDay_data()
{
    QTest::addColumn<bool>("shotOrder");
    QTest::newRow("name order: times read when asked") << false;
    QTest::newRow("shot order: times known") << true;
}

void TestFiledMarksView::selectSameDay()
{
    QFETCH(bool, shotOrder);
    mainWindow->shotOrderAction()->setChecked(shotOrder);
    openSource("shots");
    settle();
    // b was shot on 05-02, as was a; c is from 05-01, and d has no shot time.
    const QRect under = source()->visualRect(entryOf(source(), "b.jpg"));
    emit source()->customContextMenuRequested(under.center());
    QVERIFY(mainWindow->selectSameDayAction()->isEnabled());
    // The pop-up is hidden before triggering, so its open menu does not block the test.
    mainWindow->sourcePopupMenu()->hide();
    mainWindow->selectSameDayAction()->trigger();
    settle();
    // Selected names follow list order: a before b in name order, and b before a in shot order.
    QStringList expected{"a.jpg", "b.jpg"};
    if (shotOrder)
        expected = QStringList{"b.jpg", "a.jpg"};
    QCOMPARE(selectedNames(source()), expected);
    // Reading times for the same-day command does not switch on shot order.
    QCOMPARE(mainWindow->shotOrderAction()->isChecked(), shotOrder); // the order is as chosen
    QCOMPARE(namesOf(source()).first(), shotOrder ? QStringLiteral("d.jpg") : QStringLiteral("a.jpg"));

    // Under the pointer, no entry: nothing to select by.
    const QRect last = source()->visualRect(source()->model()->index(source()->count() - 1, 0));
    // This point lies 20 pixels below the last entry, where no entry is found, so the action is
    // disabled.
    emit source()->customContextMenuRequested(QPoint(last.left() + 2, last.bottom() + 20));
    QVERIFY(!mainWindow->selectSameDayAction()->isEnabled());
    mainWindow->sourcePopupMenu()->hide();
}

void TestFiledMarksView::marksOff()
{
    openSource("card");
    settle();
    QVERIFY(markedOf(source(), "IMG_0003.JPG"));
    mainWindow->showFiledMarksAction()->setChecked(false);
    // Turning the marks off clears them at once, without `settle`.
    QVERIFY(!markedOf(source(), "IMG_0003.JPG"));
    QVERIFY(descriptionOf(source(), "IMG_0003.JPG").isEmpty());
    // The default is true, so this passes only if false was actually written.
    QVERIFY(!userSettings().value("view/filedMarks", true).toBool());
    mainWindow->listSourceFiles();
    settle();
    QVERIFY(!markedOf(source(), "IMG_0003.JPG"));
    // With no marks, every entry counts as not filed.
    mainWindow->selectNotFiledAction()->trigger();
    // Every entry is selected here, including the filed IMG_0003.JPG.
    QCOMPARE(source()->selectedCount(), source()->count());

    // Remembered: the next start shows none.
    destroyWindows();
    createWindows();
    QVERIFY(!mainWindow->showFiledMarksAction()->isChecked());
    openSource("card");
    settle();
    QVERIFY(!markedOf(source(), "IMG_0003.JPG"));
    // Turning the marks back on needs `settle`, as they are worked out again.
    mainWindow->showFiledMarksAction()->setChecked(true);
    settle();
    QVERIFY(markedOf(source(), "IMG_0003.JPG"));
}

void TestFiledMarksView::markIsDrawn_data()
{
    QTest::addColumn<bool>("thumbnails");
    QTest::newRow("list of names") << false;
    QTest::newRow("thumbnails") << true;
}

// The mark is drawn on the marked entry only: its picture changes when the
// marks are turned off, an unmarked entry's does not.
void TestFiledMarksView::markIsDrawn()
{
    QFETCH(bool, thumbnails);
    mainWindow->thumbnailsAction()->setChecked(thumbnails);
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    openSource("card");
    settle();
    QVERIFY(markedOf(source(), "IMG_0003.JPG"));
    auto shot = [this](const QByteArray &name) {
        // Pending repaints are run first, so the grab shows the latest state.
        QCoreApplication::processEvents();
        const QRect cell = source()->visualRect(entryOf(source(), name));
        return source()->viewport()->grab(cell).toImage();
    };
    // The thumbnails are made before the pictures are compared.
    QTRY_VERIFY(!thumbnails || shot("IMG_0003.JPG") == shot("IMG_0003.JPG"));
    QTest::qWait(300);
    const QImage markedBefore = shot("IMG_0003.JPG"), plainBefore = shot("memo.txt");
    mainWindow->showFiledMarksAction()->setChecked(false);
    // The cell is repainted as soon as the marks go off, without `settle`.
    QVERIFY(shot("IMG_0003.JPG") != markedBefore);
    QCOMPARE(shot("memo.txt"), plainBefore);
    mainWindow->showFiledMarksAction()->setChecked(true);
    settle();
    // The marked cell comes back exactly as it was.
    QCOMPARE(shot("IMG_0003.JPG"), markedBefore);
}

// QTEST_MAIN runs every private slot in order of declaration. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFiledMarksView)
#include "tst_filedmarksview.moc"
