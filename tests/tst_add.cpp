/*
 * Tests Add, which copies the source files selected in the main window into the chosen theme
 * folder under numbered names, and checks the report and messages it produces. Each test builds a
 * fresh temporary tree with base and src folders, makes base the current directory and creates the
 * windows; cleanup destroys them in reverse order. A test opens a theme, opens the source folder,
 * selects entries, then starts Add by the button, a drop or a drag, and compares the folder, the
 * report and the recorded messages. The later tests drive SourceListBox with raw mouse events to
 * pin down when a press selects, keeps the selection or starts a drag.
 */
#include "app/common/application.h"
#include "platform/filecopy.h"
#include "app/forms.h"
#include "app/common/messageboxes.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/themefilelistbox.h"
#include "filingtables.h"
#include "addwait.h"
#include "testsupport.h"
#include "resources/texts.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

using Names = QList<QByteArray>;

namespace {

// Uses lstat, so a symlink counts as present even when its target is missing; the link itself is
// examined, not what it points to.
bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The names in a folder, sorted by bytes.
Names folderNames(const QByteArray &folder)
{
    Names names;
    // Hidden and system entries are listed too, so a hidden leftover of a copy would show up; the
    // result is then sorted by bytes rather than in QDir's order, so comparisons with sorted()
    // match exactly.
    const QStringList entries = QDir(QFile::decodeName(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        names << QFile::encodeName(entry);
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the names in the list's row order, as the list shows them.
Names itemsOf(const SortedListBox *list)
{
    Names names;
    for (int i = 0; i < list->count(); ++i)
        names << list->name(i);
    return names;
}

// Takes its argument by value and sorts that copy, so an expected list built in any order can be
// compared with folderNames().
Names sorted(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Marks a drag as this program's by the SourceListBox type carrying this process id as decimal
// text; foreignDragsRefused shows that the same type with another id or no id is refused. The
// caller owns the returned object.
QMimeData *ownDragData()
{
    auto *data = new QMimeData;
    data->setData(QLatin1String(SourceListBox::DragMimeType), QByteArray::number(QCoreApplication::applicationPid()));
    return data;
}

// Delivers a drag to a widget as the platform would: enter, then drop when
// the enter was accepted. Returns whether the drop was accepted.
bool dropOn(QWidget *widget, const QMimeData *data)
{
    const QPoint point(5, 5);
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    // A refused enter means no drop event is sent at all, as with a real drag.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

// Sends the event straight to the widget so the exact buttons and modifiers reach the view;
// `buttons` is the state after the event, so a release passes NoButton.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &point, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestAdd : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void numbering_data();
    void numbering();
    void gapThenNextRun();
    void sourceListUnchanged();
    void nothingSelected();
    void noTheme_data();
    void noTheme();
    void reportCannotBeCreated();
    void themeFolderVanished();
    void reportCannotBeWritten();
    void copyFailingPartWay();

    void dropRunsAdd();
    void foreignDragsRefused_data();
    void foreignDragsRefused();
    void onlyThemeFileListTakesOurDrags();
    void dragFromSourceListToThemeList();

    void pressRules_data();
    void pressRules();
    void doubleClickOnSelectedEntry();

private:
    // Full path of base/<theme> inside the temporary tree; Trip by default.
    QByteArray themeFolder(const QByteArray &theme = "Trip") const { return tree->at("base/" + theme); }
    void openTheme(const QByteArray &theme);
    void openSource();
    void select(const Names &names);
    void clickAdd();

    // Both are created in init, the directory change before createWindows, so the windows start
    // with base as the current directory.
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<CurrentDirectory> cwd;
};

void TestAdd::init()
{
    tree = std::make_unique<TempTree>();
    tree->dir("base");
    tree->dir("src");
    cwd = std::make_unique<CurrentDirectory>(tree->at("base"));
    createWindows();
}

void TestAdd::cleanup()
{
    destroyWindows();
    cwd.reset();
    tree.reset();
    // Add sets an override cursor while it runs; every test must end with none left.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestAdd::openTheme(const QByteArray &theme)
{
    // The folder is created before refreshThemeList so the theme appears in the list;
    // onThemeChosen is then called directly and the comparison confirms the theme became current.
    tree->dir("base/" + theme);
    mainWindow->refreshThemeList();
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName(theme));
    mainWindow->onThemeChosen();
    QCOMPARE(mainWindow->themeName(), theme);
}

void TestAdd::openSource()
{
    mainWindow->sourceFolderEdit()->setText(QFile::decodeName(tree->at("src")));
    // Return in the line applies the typed path; the comparison confirms it was taken as the
    // source folder.
    QTest::keyClick(mainWindow->sourceFolderEdit(), Qt::Key_Return);
    QCOMPARE(mainWindow->sourceFolder(), tree->at("src"));
}

void TestAdd::select(const Names &names)
{
    for (const QByteArray &name : names) {
        const int row = mainWindow->sourceFileList()->indexOfName(name);
        // A failing check returns only from this helper, naming the missing entry; the test
        // function itself carries on.
        QVERIFY2(row >= 0, name.constData());
        mainWindow->sourceFileList()->setRowSelected(row, true);
    }
}

void TestAdd::clickAdd()
{
    QTest::mouseClick(mainWindow->addButton(), Qt::LeftButton);
    // The test continues only when waitForAdd reports success.
    QVERIFY(waitForAdd());
}

void TestAdd::numbering_data()
{
    // Rows come from the shared FilingTables table.
    FilingTables::addNumberingRows();
}

void TestAdd::numbering()
{
    QFETCH(QByteArray, theme);
    QFETCH(Names, themeFiles);
    QFETCH(Names, takenLater);
    QFETCH(Names, sources);
    QFETCH(Names, selected);
    // themeFiles exist before the theme is opened, takenLater appear only after listing,
    // removedLater vanish from src after selection; copies pairs each selected row in list order
    // with its expected copy, empty when none is made.
    QFETCH(Names, removedLater);
    QFETCH(Names, copies);
    QFETCH(Names, failures);

    for (const QByteArray &name : themeFiles)
        tree->file("base/" + theme + "/" + name, "old " + name);
    for (const QByteArray &name : sources) {
        const QByteArray path = tree->file("src/" + name, "picture " + name);
        // The array is access time then modification time; the 500 ns part lets the checks below
        // prove the copy's modification time matches to the nanosecond.
        const struct timespec times[2] = {{1500000000, 0}, {1400000000, 500}};
        ::utimensat(AT_FDCWD, path.constData(), times, 0);
    }
    openTheme(theme);
    openSource();
    select(selected);
    // Created after the theme was listed, so names Add plans from that listing can collide with
    // them.
    for (const QByteArray &name : takenLater)
        tree->file("base/" + theme + "/" + name, "taken " + name);
    for (const QByteArray &name : removedLater)
        QVERIFY(::unlink(tree->at("src/" + name).constData()) == 0);
    // Snapshot taken after every change, so anything new in the folder is Add's doing.
    const Names before = folderNames(themeFolder(theme));

    MessageRecorder recorder;
    clickAdd();

    // The selected names in list order, paired with the expected copies.
    Names inListOrder;
    for (int row = 0; row < mainWindow->sourceFileList()->count(); ++row)
        if (mainWindow->sourceFileList()->isRowSelected(row))
            inListOrder << mainWindow->sourceFileList()->name(row);
    // One expected entry per selected row, in the list's order rather than the table's selection
    // order.
    QCOMPARE(inListOrder.size(), copies.size());
    Names made;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        // An empty name means this source gave no copy, for example because it was removed or its
        // name was taken.
        if (copies[i].isEmpty())
            continue;
        const QByteArray copy = themeFolder(theme) + "/" + copies[i];
        const QByteArray source = tree->at("src/" + inListOrder[i]);
        QCOMPARE(TempTree::read(copy), "picture " + inListOrder[i]);
        struct stat copyStat, sourceStat;
        QVERIFY(::stat(copy.constData(), &copyStat) == 0 && ::stat(source.constData(), &sourceStat) == 0);
        QCOMPARE(qint64(copyStat.st_mtim.tv_sec), qint64(sourceStat.st_mtim.tv_sec));
        QCOMPARE(qint64(copyStat.st_mtim.tv_nsec), qint64(sourceStat.st_mtim.tv_nsec));
        made << copies[i];
    }

    // Nothing else appeared and nothing that was there changed.
    Names expectedFolder = before + made;
    const QByteArray reportPath = themeFolder(theme) + "/MisCopy.txt";
    // A failure adds the report, unless a file by that name was already in the theme folder and so
    // already in `before`.
    if (!failures.isEmpty() && !expectedFolder.contains("MisCopy.txt"))
        expectedFolder << "MisCopy.txt";
    QCOMPARE(folderNames(themeFolder(theme)), sorted(expectedFolder));
    for (const QByteArray &name : themeFiles)
        if (name != "MisCopy.txt")
            QCOMPARE(TempTree::read(themeFolder(theme) + "/" + name), "old " + name);
    for (const QByteArray &name : takenLater)
        QCOMPARE(TempTree::read(themeFolder(theme) + "/" + name), "taken " + name);

    if (failures.isEmpty()) {
        QVERIFY(recorder.requests.isEmpty());
    } else {
        QByteArray report;
        for (const QByteArray &name : failures)
            report += name + "\r\n";
        QCOMPARE(TempTree::read(reportPath), report);
        QCOMPARE(recorder.requests.size(), 1);
        QCOMPARE(recorder.requests[0].kind, MessageBoxes::Kind::Notice);
        QCOMPARE(recorder.requests[0].text, QString::fromUtf8("コピーミスが有ります。\nMisCopy.txtに書き出しました。"));
    }

    // The theme file list was listed again and shows the copies.
    const Names listed = itemsOf(mainWindow->themeFileList());
    for (const QByteArray &name : made)
        QVERIFY2(listed.contains(name), name.constData());
}

void TestAdd::gapThenNextRun()
{
    // Trip001 exists, so the listing makes a, b and c Trip002, Trip003 and Trip004; the earlier
    // report is longer than the new one, which shows it is replaced, not appended to.
    tree->file("base/Trip/Trip001.jpg");
    tree->file("base/Trip/MisCopy.txt", "an earlier, longer report\r\nof two lines\r\n");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        tree->file(QByteArray("src/") + name, name);
    openTheme("Trip");
    openSource();
    select({"a.jpg", "b.jpg", "c.jpg"});
    // The second copy's name is taken by another program after the listing.
    tree->file("base/Trip/Trip003.jpg", "someone else's");

    MessageRecorder recorder;
    clickAdd();
    QCOMPARE(TempTree::read(themeFolder() + "/Trip002.jpg"), QByteArray("a.jpg"));
    QCOMPARE(TempTree::read(themeFolder() + "/Trip003.jpg"), QByteArray("someone else's"));
    QCOMPARE(TempTree::read(themeFolder() + "/Trip004.jpg"), QByteArray("c.jpg"));
    QCOMPARE(TempTree::read(themeFolder() + "/MisCopy.txt"), QByteArray("b.jpg\r\n"));
    QCOMPARE(recorder.texts(), QStringList{QString::fromUtf8(Texts::MisCopyNotice)});
    QCOMPARE(itemsOf(mainWindow->themeFileList()), (Names{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg", "Trip004.jpg"}));

    // The same selection again continues after the third; a run without
    // failures leaves the report as it was.
    recorder.requests.clear();
    clickAdd();
    QCOMPARE(TempTree::read(themeFolder() + "/Trip005.jpg"), QByteArray("a.jpg"));
    QCOMPARE(TempTree::read(themeFolder() + "/Trip006.jpg"), QByteArray("b.jpg"));
    QCOMPARE(TempTree::read(themeFolder() + "/Trip007.jpg"), QByteArray("c.jpg"));
    QCOMPARE(TempTree::read(themeFolder() + "/MisCopy.txt"), QByteArray("b.jpg\r\n"));
    QVERIFY(recorder.requests.isEmpty());
}

void TestAdd::sourceListUnchanged()
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        tree->file(QByteArray("src/") + name);
    openTheme("Trip");
    openSource();
    select({"a.jpg", "c.jpg"});
    // Makes row 2 current without changing the selection, so the check below covers the current
    // row as well.
    mainWindow->sourceFileList()->selectionModel()->setCurrentIndex(mainWindow->sourceFileList()->model()->index(2, 0), QItemSelectionModel::NoUpdate);
    const Names entries = itemsOf(mainWindow->sourceFileList());
    const std::vector<int> selection = mainWindow->sourceFileList()->selectedRows();
    const int current = mainWindow->sourceFileList()->currentRow();
    MessageRecorder recorder;
    clickAdd();
    QCOMPARE(itemsOf(mainWindow->sourceFileList()), entries);
    QVERIFY(mainWindow->sourceFileList()->selectedRows() == selection);
    QCOMPARE(mainWindow->sourceFileList()->currentRow(), current);
    // An empty theme numbers a.jpg and c.jpg as Trip001 and Trip002.
    QCOMPARE(itemsOf(mainWindow->themeFileList()), (Names{"Trip001.jpg", "Trip002.jpg"}));
}

void TestAdd::nothingSelected()
{
    tree->file("src/a.jpg");
    tree->file("base/Trip/Trip001.jpg");
    openTheme("Trip");
    openSource();
    MessageRecorder recorder;
    clickAdd();
    // An empty selection produces no message and no file.
    QVERIFY(recorder.requests.isEmpty());
    QCOMPARE(folderNames(themeFolder()), Names{"Trip001.jpg"});
}

void TestAdd::noTheme_data()
{
    QTest::addColumn<bool>("byDrop");
    QTest::newRow("Add button") << false;
    QTest::newRow("drop on the theme file list") << true;
}

void TestAdd::noTheme()
{
    QFETCH(bool, byDrop);
    tree->file("src/a.jpg");
    tree->dir("base/Trip");
    // Trip is listed but never chosen, so no theme is current.
    mainWindow->refreshThemeList();
    openSource();
    select({"a.jpg"});
    MessageRecorder recorder;
    if (byDrop) {
        std::unique_ptr<QMimeData> data(ownDragData());
        QVERIFY(dropOn(mainWindow->themeFileList()->viewport(), data.get()));
        // The drop only posts the Add; sending posted events runs it so the notice is recorded.
        QCoreApplication::sendPostedEvents();
    } else {
        clickAdd();
    }
    QCOMPARE(recorder.requests.size(), 1);
    QCOMPARE(recorder.requests[0].kind, MessageBoxes::Kind::Notice);
    QCOMPARE(recorder.requests[0].text, QString::fromUtf8("フォルダを選択してください。"));
    QVERIFY(folderNames(themeFolder()).isEmpty());
}

void TestAdd::reportCannotBeCreated()
{
    tree->file("base/Trip/Trip001.jpg");
    // A folder under the report's name makes the report impossible to create.
    tree->dir("base/Trip/MisCopy.txt"); // the report's name is taken by a folder
    tree->file("src/a.jpg", "a");
    tree->file("src/b.jpg", "b");
    openTheme("Trip");
    openSource();
    select({"a.jpg", "b.jpg"});
    // Taken after listing, so b's planned Trip003 fails and a report has to be written.
    tree->file("base/Trip/Trip003.jpg", "taken");

    MessageRecorder recorder;
    clickAdd();
    // The copy made stays; the error box names the report; no notice; the
    // theme file list is not listed again.
    QCOMPARE(TempTree::read(themeFolder() + "/Trip002.jpg"), QByteArray("a"));
    QCOMPARE(TempTree::read(themeFolder() + "/Trip003.jpg"), QByteArray("taken"));
    QCOMPARE(recorder.requests.size(), 1);
    QCOMPARE(recorder.requests[0].kind, MessageBoxes::Kind::Error);
    QCOMPARE(recorder.requests[0].text,
             MessageBoxes::withFullStop(QString::fromUtf8("ファイル %1 を作成できません").arg(QFile::decodeName(themeFolder() + "/MisCopy.txt"))));
    // Add ended with the error, so the theme file list still shows only the first listing.
    QCOMPARE(itemsOf(mainWindow->themeFileList()), Names{"Trip001.jpg"});
}

void TestAdd::themeFolderVanished()
{
    tree->file("src/a.jpg");
    tree->file("src/b.jpg");
    openTheme("Trip");
    openSource();
    select({"a.jpg", "b.jpg"});
    // Removed after the theme was opened, so every copy fails and writing the report fails too.
    QVERIFY(QDir(QFile::decodeName(themeFolder())).removeRecursively());

    MessageRecorder recorder;
    clickAdd();
    QCOMPARE(recorder.requests.size(), 1);
    QCOMPARE(recorder.requests[0].kind, MessageBoxes::Kind::Error);
    QVERIFY(recorder.requests[0].text.contains(QFile::decodeName(themeFolder() + "/MisCopy.txt")));
    // Add does not recreate the vanished theme folder.
    QVERIFY(!exists(themeFolder()));
}

void TestAdd::reportCannotBeWritten()
{
    // The test relies on a device whose writes always fail for lack of space.
    if (!exists("/dev/full"))
        SKIP_UNLESS_REQUIRED("no /dev/full here");
    tree->file("src/a.jpg");
    openTheme("Trip");
    openSource();
    select({"a.jpg"});
    // The empty theme plans Trip001 for a.jpg; taking that name forces a failure and a report.
    tree->file("base/Trip/Trip001.jpg", "taken");
    // Opening the report through this link succeeds but writing fails, giving the stream write
    // error.
    QVERIFY(::symlink("/dev/full", (themeFolder() + "/MisCopy.txt").constData()) == 0);

    MessageRecorder recorder;
    clickAdd();
    QCOMPARE(recorder.requests.size(), 1);
    QCOMPARE(recorder.requests[0].kind, MessageBoxes::Kind::Error);
    QCOMPARE(recorder.requests[0].text, MessageBoxes::withFullStop(QString::fromUtf8("ストリームへの書き込みエラー")));
}

void TestAdd::copyFailingPartWay()
{
    tree->file("src/a.jpg", QByteArray(100, 'a'));
    tree->file("src/b.jpg", QByteArray(10, 'b'));
    openTheme("Trip");
    openSource();
    select({"a.jpg", "b.jpg"});
    // The disk fills after 50 bytes of any file: the big one fails, the small one fits.
    FileCopy::CopyOptions options;
    // Trace: a.jpg (100 bytes) passes 50 and fails, b.jpg (10 bytes) fits; a's planned Trip001
    // leaves nothing behind and b keeps its planned Trip002.
    options.failAfterBytes = 50;
    mainWindow->setCopyOptions(options);
    MessageRecorder recorder;
    clickAdd();
    QCOMPARE(folderNames(themeFolder()), (Names{"MisCopy.txt", "Trip002.jpg"}));
    QCOMPARE(TempTree::read(themeFolder() + "/MisCopy.txt"), QByteArray("a.jpg\r\n"));
    QCOMPARE(recorder.texts(), QStringList{QString::fromUtf8(Texts::MisCopyNotice)});
}

void TestAdd::dropRunsAdd()
{
    tree->file("src/a.jpg");
    tree->file("src/b.jpg");
    tree->file("src/c.jpg");
    openTheme("Trip");
    openSource();
    select({"a.jpg", "c.jpg"});
    MessageRecorder recorder;
    std::unique_ptr<QMimeData> data(ownDragData());
    QVERIFY(dropOn(mainWindow->themeFileList()->viewport(), data.get()));
    // Add runs once the drop has been handed back.
    QCOMPARE(folderNames(themeFolder()), Names{});
    QCoreApplication::sendPostedEvents();
    QVERIFY(waitForAdd());
    QCOMPARE(folderNames(themeFolder()), (Names{"Trip001.jpg", "Trip002.jpg"}));
    QCOMPARE(itemsOf(mainWindow->themeFileList()), (Names{"Trip001.jpg", "Trip002.jpg"}));
    QVERIFY(recorder.requests.isEmpty());
}

void TestAdd::foreignDragsRefused_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("payload");
    // Only the last two rows use our type, one with another process id and one with no id at all.
    QTest::newRow("file names from a file manager") << QByteArray("text/uri-list") << QByteArray("file:///tmp/a.jpg\r\n");
    QTest::newRow("text") << QByteArray("text/plain") << QByteArray("a.jpg");
    QTest::newRow("our type from another process") << QByteArray(SourceListBox::DragMimeType) << QByteArray("1");
    QTest::newRow("our type without a process") << QByteArray(SourceListBox::DragMimeType) << QByteArray();
}

void TestAdd::foreignDragsRefused()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, payload);
    tree->file("src/a.jpg");
    openTheme("Trip");
    openSource();
    select({"a.jpg"});
    MessageRecorder recorder;
    QMimeData data;
    data.setData(QString::fromLatin1(format), payload);
    // The enter is refused, so dropOn never sends the drop.
    QVERIFY(!dropOn(mainWindow->themeFileList()->viewport(), &data));
    // Also a drop that arrives without an accepted enter is refused.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mainWindow->themeFileList()->viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    QCoreApplication::sendPostedEvents();
    QVERIFY(folderNames(themeFolder()).isEmpty());
    QVERIFY(recorder.requests.isEmpty());
}

void TestAdd::onlyThemeFileListTakesOurDrags()
{
    tree->file("src/a.jpg");
    openTheme("Trip");
    openSource();
    select({"a.jpg"});
    std::unique_ptr<QMimeData> data(ownDragData());
    QStringList accepting;
    // Every widget that takes drops is offered our drag; scroll-area viewports are reported by
    // their parent's name, so the result reads as list/viewport.
    for (QWidget *widget : mainWindow->findChildren<QWidget *>()) {
        if (!widget->acceptDrops())
            continue;
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        if (enter.isAccepted())
            accepting << (widget->objectName() == "qt_scrollarea_viewport" ? widget->parentWidget()->objectName() + "/viewport"
                                                                           : widget->objectName());
    }
    // Only ListBox2's viewport accepts the enter.
    QCOMPARE(accepting, QStringList{"ListBox2/viewport"});
    QCoreApplication::sendPostedEvents();
    QVERIFY(waitForAdd());
    // An accepted enter alone starts no Add, so the folder stays empty.
    QVERIFY(folderNames(themeFolder()).isEmpty());
}

void TestAdd::dragFromSourceListToThemeList()
{
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        tree->file(QByteArray("src/") + name);
    openTheme("Trip");
    openSource();
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *list = mainWindow->sourceFileList();
    select({"b.jpg", "d.jpg"});

    bool dropped = false;
    // The hook stands in for the platform's drag loop and drops synchronously on the theme file
    // list.
    list->execDrag = [&](QDrag *drag) {
        // Meanwhile the selection grows by one: the drop takes the list's selection as it is then.
        list->setRowSelected(0, true);
        dropped = dropOn(mainWindow->themeFileList()->viewport(), drag->mimeData());
        return dropped ? Qt::CopyAction : Qt::IgnoreAction;
    };
    QWidget *viewport = list->viewport();
    // Press on b.jpg, which is selected, so the selection is kept when the drag starts.
    const QPoint start = list->visualRect(list->model()->index(1, 0)).center();
    MessageRecorder recorder;
    sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // A 6-pixel move with the button held crosses the drag threshold.
    sendMouse(viewport, QEvent::MouseMove, start + QPoint(0, 6), Qt::NoButton, Qt::LeftButton);
    QVERIFY(dropped);
    QCoreApplication::sendPostedEvents();
    QVERIFY(waitForAdd());
    QCOMPARE(folderNames(themeFolder()), (Names{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"}));
    QVERIFY(list->selectedRows() == (std::vector<int>{0, 1, 3}));
}

void TestAdd::pressRules_data()
{
    // Rows are clicked in the given order; the expected selection is compared after the pressed
    // row's gesture.
    QTest::addColumn<QList<int>>("setup");   // clicked rows: the first plainly, the others with Ctrl
    QTest::addColumn<int>("row");            // pressed row; -1 below the last entry
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("move");        // from the press point, then release there
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<bool>("dragged");

    // Modifiers are stored as int and turned back into KeyboardModifiers in pressRules.
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    const QList<int> twoSelected{0, 2};
    QTest::newRow("selected entry, released") << twoSelected << 2 << none << QPoint(0, 0) << twoSelected << false;
    QTest::newRow("selected entry, other selected entry") << twoSelected << 0 << none << QPoint(0, 0) << twoSelected << false;
    // A 5-pixel move along one axis starts a drag, while 4 right and 4 down does not, although its
    // Euclidean length is about 5.7 and its sum 8: the threshold is checked per axis.
    QTest::newRow("selected entry, 5 right") << twoSelected << 0 << none << QPoint(5, 0) << twoSelected << true;
    QTest::newRow("selected entry, 5 up") << twoSelected << 2 << none << QPoint(0, -5) << twoSelected << true;
    QTest::newRow("selected entry, 4 and 4") << twoSelected << 0 << none << QPoint(4, 4) << twoSelected << false;
    QTest::newRow("selected entry, -4 and 4") << twoSelected << 0 << none << QPoint(-4, 4) << twoSelected << false;
    QTest::newRow("selected entry with Ctrl, released") << twoSelected << 2 << ctrl << QPoint(0, 0) << twoSelected << false;
    QTest::newRow("selected entry with Ctrl, moved") << twoSelected << 2 << ctrl << QPoint(6, 0) << twoSelected << true;
    QTest::newRow("selected entry with Ctrl+Shift") << twoSelected << 2 << (ctrl | shift) << QPoint(6, 0) << twoSelected << true;
    // A plain press on an unselected entry selects only it, whether or not a drag follows.
    QTest::newRow("other entry, released") << twoSelected << 3 << none << QPoint(0, 0) << QList<int>{3} << false;
    QTest::newRow("other entry, moved") << twoSelected << 3 << none << QPoint(5, 0) << QList<int>{3} << true;
    // Ctrl on an unselected entry adds it and starts no drag, even after a 6-pixel move.
    QTest::newRow("other entry with Ctrl") << twoSelected << 3 << ctrl << QPoint(6, 0) << QList<int>{0, 2, 3} << false;
    QTest::newRow("other entry with Shift") << QList<int>{1} << 3 << shift << QPoint(6, 0) << QList<int>{1, 2, 3} << false;
    QTest::newRow("selected entry with Shift") << QList<int>{1} << 1 << shift << QPoint(6, 0) << QList<int>{1} << false;
    // A press below the entries clears the selection; moving from there still starts a drag.
    QTest::newRow("below the last entry, released") << twoSelected << -1 << none << QPoint(0, 0) << QList<int>{} << false;
    QTest::newRow("below the last entry, moved") << twoSelected << -1 << none << QPoint(0, 5) << QList<int>{} << true;
    // No names are set for this row, and a drag still starts.
    QTest::newRow("empty list") << QList<int>{} << -2 << none << QPoint(5, 5) << QList<int>{} << true;
}

void TestAdd::pressRules()
{
    QFETCH(QList<int>, setup);
    QFETCH(int, row);
    QFETCH(int, modifiers);
    QFETCH(QPoint, move);
    QFETCH(QList<int>, selection);
    QFETCH(bool, dragged);

    SourceListBox list;
    list.resize(200, 300);
    if (row != -2)
        list.setNames({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    int drags = 0;
    list.execDrag = [&](QDrag *drag) {
        ++drags;
        // QVERIFY returns void, so it runs inside a lambda that is called at once, leaving the
        // outer lambda free to return a drop action.
        [&] { QVERIFY(SourceListBox::isOwnDrag(drag->mimeData())); }();
        return Qt::IgnoreAction;
    };
    QWidget *viewport = list.viewport();
    auto pointOf = [&](int r) { return list.visualRect(list.model()->index(r, 0)).center(); };
    for (qsizetype i = 0; i < setup.size(); ++i) {
        // The first setup click replaces the selection; the rest use Ctrl to add rows.
        const Qt::KeyboardModifiers m = i == 0 ? Qt::NoModifier : Qt::ControlModifier;
        sendMouse(viewport, QEvent::MouseButtonPress, pointOf(setup[i]), Qt::LeftButton, Qt::LeftButton, m);
        sendMouse(viewport, QEvent::MouseButtonRelease, pointOf(setup[i]), Qt::LeftButton, Qt::NoButton, m);
    }
    QCOMPARE(drags, 0);

    // Rows -1 and -2 press 20 pixels above the viewport's bottom, below the last of the five
    // entries.
    const QPoint press = row >= 0 ? pointOf(row) : QPoint(50, viewport->height() - 20);
    if (row == -1)
        QVERIFY(!list.indexAt(press).isValid());
    const Qt::KeyboardModifiers m(modifiers);
    sendMouse(viewport, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, m);
    if (!move.isNull())
        sendMouse(viewport, QEvent::MouseMove, press + move, Qt::NoButton, Qt::LeftButton, m);
    if (!dragged) // an active drag takes the release itself
        sendMouse(viewport, QEvent::MouseButtonRelease, press + move, Qt::LeftButton, Qt::NoButton, m);

    QCOMPARE(drags, dragged ? 1 : 0);
    const std::vector<int> rows = list.selectedRows();
    QCOMPARE(QList<int>(rows.begin(), rows.end()), selection);

    // A drag starts once per press: more moves after it do nothing.
    if (dragged) {
        // Moving three times as far within the same press must not start a second drag.
        sendMouse(viewport, QEvent::MouseMove, press + move * 3, Qt::NoButton, Qt::LeftButton, m);
        QCOMPARE(drags, 1);
    }
}

void TestAdd::doubleClickOnSelectedEntry()
{
    SourceListBox list;
    list.resize(200, 300);
    list.setNames({"a.jpg", "b.jpg", "c.jpg"});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setRowSelected(0, true);
    list.setRowSelected(1, true);
    // The spy records each doubleClicked signal with its index.
    QSignalSpy spy(&list, &QAbstractItemView::doubleClicked);
    QWidget *viewport = list.viewport();
    const QPoint point = list.visualRect(list.model()->index(1, 0)).center();
    sendMouse(viewport, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    sendMouse(viewport, QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    // One signal for row 1, and the double click leaves both selected rows selected.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QModelIndex>().row(), 1);
    QVERIFY(list.selectedRows() == (std::vector<int>{0, 1}));
}

int main(int argc, char **argv)
{
    // The application object exists before any test slot runs and creates windows.
    PelmoraApplication app(argc, argv);
    TestAdd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_add.moc"
