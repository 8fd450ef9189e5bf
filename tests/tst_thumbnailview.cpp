/*
 * Drives the main window's thumbnail view as a QtTest suite. Every test slot gets cleared
 * settings, a fresh temporary tree of pictures and other files, and newly created windows from
 * init, and cleanup removes them again. The tests toggle the view's checkable action, then inspect
 * the file lists' view mode, selection, geometry, paint events, and the thumbnail scheduler's
 * cache and job counters. Observers set on the scheduler run on its worker threads, so what they
 * record lives in shared_ptr structs behind a mutex and can outlive a test that returns early.
 */
#include "app/common/application.h"
#include "app/previewwindow/previewwindow.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/themefilelistbox.h"
#include "app/filelists/thumbnailchoice.h"
#include "app/filelists/thumbnailview.h"
#include "core/thumbnail/thumbnailcache.h"
#include "core/thumbnail/thumbnailscheduler.h"
#include "testpictures.h"
#include "listentries.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QDrag>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QHash>
#include <QMutex>
#include <QPaintEvent>
#include <QRegion>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QPainter>
#include <QTest>
#include <QThread>

// The thumbnail view of the two file lists, driven through the real main
// window: the menu's check item, the same entries and selection in both
// views, preview and drag as before, thumbnails for what is shown only, and
// the choice remembered.

namespace {

// The two fill colours; files alternate between them by index, so neighbouring entries differ and
// a drawn pixel can tell one thumbnail from the next.
const QRgb Red = qRgb(255, 0, 0), Blue = qRgb(0, 0, 255);

// Encoded bytes of a solid picture. The default 96x64 keeps a 3:2 ratio, so scaled to a width of
// 64 it becomes 64x43, the cached size checked below.
QByteArray jpegOfColour(QRgb colour, int width = 96, int height = 64)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return TestPictures::jpegOf(picture);
}

// Delivered with sendEvent, so the widget has handled the event before this returns. The global
// position is mapped from the widget-local point; button is the one that changed and buttons the
// state held after it.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &point, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

// Press then release at the centre of the row's visual rectangle, sent to the viewport, which
// takes an item view's mouse input. Because visualRect follows the current layout, the same helper
// works in both the list and the grid, and the modifiers go with both events so Ctrl and Shift
// selection apply.
void click(SortedListBox *list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint point = list->visualRect(list->model()->index(row, 0)).center();
    sendMouse(list->viewport(), QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton, modifiers);
    sendMouse(list->viewport(), QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton, modifiers);
}

// The regions a widget painted, in order, and the thumbnails that arrived
// meanwhile: whether an entry was painted again after its thumbnail came
// (a drawing forced from outside, as grab() does, would repaint everything).
class PaintWatch : public QObject
{
public:
    // The filter sees every paint of the viewport. The connection stores, per path, how many
    // paints had already happened when its thumbnailReady came; a second arrival of the same path
    // replaces the count.
    PaintWatch(QWidget *viewport, ThumbnailScheduler *scheduler)
    {
        viewport->installEventFilter(this);
        connect(scheduler, &ThumbnailScheduler::thumbnailReady, this,
                [this](const QByteArray &path, Thumbnails::Outcome) { m_arrivedBefore.insert(path, int(m_painted.size())); });
    }
    // True once any thumbnailReady has come for the path.
    bool arrived(const QByteArray &path) const { return m_arrivedBefore.contains(path); }
    // The rectangle painted whole by the paints after the path's thumbnail arrived.
    bool paintedAfterArrival(const QByteArray &path, const QRect &rect) const
    {
        // A path that never arrived counts as not repainted.
        const auto found = m_arrivedBefore.constFind(path);
        if (found == m_arrivedBefore.constEnd())
            return false;
        // Unites every region painted from the arrival on. For example, if the thumbnail came
        // after 3 paints and paints 3 and 4 each cover half the cell, the difference is empty and
        // the result is true.
        QRegion after;
        for (int i = *found; i < int(m_painted.size()); ++i)
            after += m_painted[i];
        return (QRegion(rect) - after).isEmpty();
    }

protected:
    // Only records; returning false lets the paint go on to the viewport.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }

private:
    std::vector<QRegion> m_painted;
    QHash<QByteArray, int> m_arrivedBefore; // the number of paints before it arrived
};

// Looked up by object name on the current global main window, so it must be called again after
// windows are recreated.
QAction *thumbnailsAction()
{
    return mainWindow->findChild<QAction *>(QStringLiteral("Thumbnails1"));
}

} // namespace

class TestThumbnailView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuAndCheckItem();
    void firstStartShowsNames();
    void toggledListsKeepEntriesAndSelection();
    void offIsTheListOfNames();
    void choiceRemembered();
    void thumbnailsAndIconsShown();
    void onlyWhatIsShownIsMade();
    void entriesInViewMadeFirst();
    void leavingTheFolderCancels();
    void shiftSelectsInListOrder();
    void keyboardShiftSelectsInListOrder();
    void dragStillStartsAndIsTaken();
    void previewByDoubleClickAndEnter();
    void brokenPreviewStillWarns();

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_cache;
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<CurrentDirectory> cwd;
    std::unique_ptr<MessageRecorder> messages;

    void openSource(const QByteArray &folder);
    void openTheme(const QByteArray &theme);
};

// Runs once before any window exists, so every later settings read and the cache location point
// into this test's temporary folders.
void TestThumbnailView::initTestCase()
{
    // The user's settings and thumbnail cache in folders of the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    // The shared thumbnail cache is then looked for under this folder's thumbnails subfolder, as
    // the cache check in thumbnailsAndIconsShown builds it.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
}

void TestThumbnailView::init()
{
    // Cleared before every test so a thumbnail choice remembered by an earlier test does not carry
    // over; firstStartShowsNames depends on this.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "pelmora", "pelmora");
    settings.clear();
    // The card's pictures are the theme's bytes: their filed marks (another
    // test's subject) would add to the entries' hints here.
    settings.setValue("view/filedMarks", false);
    tree = std::make_unique<TempTree>();
    // Trip001 to Trip006, odd numbers red and even ones blue, plus one text file that is no
    // picture.
    for (int i = 1; i <= 6; ++i)
        tree->file("base/Trip/Trip00" + QByteArray::number(i) + ".jpg", jpegOfColour(i % 2 ? Red : Blue));
    tree->file("base/Trip/Trip007.txt", "notes");
    // IMG_1001 to IMG_1012 in the same alternation, so IMG_1001 is red and IMG_1002 blue, as the
    // pixel check expects.
    for (int i = 1; i <= 12; ++i)
        tree->file(QByteArray("card/IMG_") + QByteArray::number(1000 + i) + ".JPG", jpegOfColour(i % 2 ? Red : Blue));
    // A picture name over text bytes, which the scheduler reports as Broken.
    tree->file("card/broken.jpg", "no picture");
    // A video name with no frame to make, which ends as NotPicture.
    tree->file("card/clip.mov", "no video inside");
    tree->file("card/memo.txt", "memo");
    // A 30x20 picture, smaller than the icon square, so its thumbnail keeps its own size.
    tree->file("card/small.bmp", TestPictures::bmp24(30, 20, Blue));
    // Tests later open base/Trip as a source folder and choose a theme named Trip.
    cwd = std::make_unique<CurrentDirectory>(tree->at("base"));
    messages = std::make_unique<MessageRecorder>();
    // Created after the settings are cleared so the windows read the default choice.
    createWindows();
    // A fixed size keeps the number of grid columns and of entries in view predictable.
    mainWindow->resize(900, 600);
}

void TestThumbnailView::cleanup()
{
    // Torn down in the reverse order of init.
    destroyWindows();
    messages.reset();
    cwd.reset();
    tree.reset();
}

// Setting the folder alone does not fill the list; listing does.
void TestThumbnailView::openSource(const QByteArray &folder)
{
    mainWindow->setSourceFolder(folder);
    mainWindow->listSourceFiles();
}

// Selects the theme's row and calls the handler directly, as choosing it would.
void TestThumbnailView::openTheme(const QByteArray &theme)
{
    SortedListBox *themes = mainWindow->themeList();
    themes->setCurrentRow(rowOf(themes, theme));
    mainWindow->onThemeChosen();
}

void TestThumbnailView::menuAndCheckItem()
{
    QMenuBar *bar = mainWindow->menuBar();
    QStringList menus;
    for (QAction *action : bar->actions())
        menus << action->menu()->objectName();
    // The menus are identified by object name, not by their shown titles.
    QCOMPARE(menus, (QStringList{"N1", "A2", "View1", "Help1"}));
    auto *view = mainWindow->findChild<QMenu *>(QStringLiteral("View1"));
    QCOMPARE(view->title(), QStringLiteral("表示(&V)"));
    QCOMPARE(view->accessibleName(), QStringLiteral("表示"));
    QAction *action = thumbnailsAction();
    QVERIFY(action);
    // The thumbnail action must be the View menu's first item.
    QCOMPARE(view->actions().value(0), action); // the view's first item; the source list's commands follow
    QCOMPARE(action->text(), QStringLiteral("サムネイル表示(&T)"));
    QVERIFY(action->isCheckable());
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));

    // Ctrl+T in the window toggles it.
    mainWindow->show();
    // The shortcut only reaches the action once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    QTest::keyClick(mainWindow, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(action->isChecked());
    QVERIFY(mainWindow->sourceFileList()->thumbnailView());
    QTest::keyClick(mainWindow, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(!action->isChecked());
    QVERIFY(!mainWindow->sourceFileList()->thumbnailView());
}

void TestThumbnailView::firstStartShowsNames()
{
    // Off because init cleared the settings.
    QVERIFY(!thumbnailsAction()->isChecked());
    for (SortedListBox *list : {mainWindow->themeList(), static_cast<SortedListBox *>(mainWindow->themeFileList()),
                                static_cast<SortedListBox *>(mainWindow->sourceFileList())}) {
        QVERIFY(!list->thumbnailView());
        QCOMPARE(list->viewMode(), QListView::ListMode);
        // No scheduler exists in any of the three lists until the view is turned on.
        QVERIFY(!list->thumbnailScheduler()); // nothing made, no thread started
    }
}

void TestThumbnailView::toggledListsKeepEntriesAndSelection()
{
    openTheme("Trip");
    openSource(tree->at("card"));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *source = mainWindow->sourceFileList();
    ThemeFileListBox *themeFiles = mainWindow->themeFileList();
    // Rows 1, 3 and 4 are selected in the source list, with 4 clicked last and so current; row 2
    // in the theme file list.
    click(source, 1);
    click(source, 3, Qt::ControlModifier);
    click(source, 4, Qt::ControlModifier);
    click(themeFiles, 2);
    const QStringList sourceNames = namesOf(source), themeNames = namesOf(themeFiles);

    // On, off, on: the check runs after each switch, and the loop ends in the thumbnail view for
    // the geometry check below.
    for (bool on : {true, false, true}) {
        thumbnailsAction()->setChecked(on);
        for (SortedListBox *list : {static_cast<SortedListBox *>(source), static_cast<SortedListBox *>(themeFiles)}) {
            QCOMPARE(list->thumbnailView(), on);
            QCOMPARE(list->viewMode(), on ? QListView::IconMode : QListView::ListMode);
            QCOMPARE(list->accessibleName().isEmpty(), false);
        }
        QVERIFY(!mainWindow->themeList()->thumbnailView()); // the themes stay names
        QCOMPARE(namesOf(source), sourceNames);
        QCOMPARE(namesOf(themeFiles), themeNames);
        QCOMPARE(selectedRows(source), (QList<int>{1, 3, 4}));
        QCOMPARE(source->currentRow(), 4);
        QCOMPARE(themeFiles->currentRow(), 2);
        QCOMPARE(themeFiles->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(source->selectionMode(), QAbstractItemView::ExtendedSelection);
        // The entry's text and hint are the name, as in the list.
        const QModelIndex entry = source->model()->index(4, 0);
        QCOMPARE(entry.data(Qt::DisplayRole).toString(), sourceNames[4]);
        QCOMPARE(entry.data(Qt::ToolTipRole).toString(), sourceNames[4]);
    }

    // In the thumbnail view the entries stand in rows: several in one row.
    QApplication::processEvents();
    const QRect first = source->visualRect(source->model()->index(0, 0));
    const QRect second = source->visualRect(source->model()->index(1, 0));
    QCOMPARE(second.top(), first.top());
    QVERIFY(second.left() > first.left());
    // Every cell has the size ThumbnailView::cellSize derives from the list's font.
    QCOMPARE(first.size(), ThumbnailView::cellSize(source->fontMetrics()));
}

// Records the list-mode geometry, icon size and delegate, then turns the view on and off and
// expects every one of them back as it was.
void TestThumbnailView::offIsTheListOfNames()
{
    openSource(tree->at("card"));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *source = mainWindow->sourceFileList();
    QList<QRect> before;
    for (int i = 0; i < source->count(); ++i)
        before << source->visualRect(source->model()->index(i, 0));
    const QSize iconSize = source->iconSize();
    QAbstractItemDelegate *delegate = source->itemDelegate();

    thumbnailsAction()->setChecked(true);
    QApplication::processEvents();
    thumbnailsAction()->setChecked(false);
    QApplication::processEvents();

    // Drops are still taken, and the source list still drags by itself.
    QVERIFY(mainWindow->themeFileList()->acceptDrops());
    QVERIFY(mainWindow->themeFileList()->viewport()->acceptDrops());
    // Qt's built-in dragging stays off; the source list starts drags through its own execDrag, as
    // dragStillStartsAndIsTaken shows.
    QVERIFY(!source->dragEnabled());
    QCOMPARE(source->itemDelegate(), delegate);
    QCOMPARE(source->iconSize(), iconSize);
    QCOMPARE(source->flow(), QListView::TopToBottom);
    QVERIFY(!source->isWrapping());
    QCOMPARE(source->gridSize(), QSize());
    QCOMPARE(source->movement(), QListView::Static);
    QList<QRect> after;
    for (int i = 0; i < source->count(); ++i)
        after << source->visualRect(source->model()->index(i, 0));
    QCOMPARE(after, before);
    // A fixed expectation of 14 pixels per row in list mode.
    QCOMPARE(before.first().height(), 14);
}

void TestThumbnailView::choiceRemembered()
{
    thumbnailsAction()->setChecked(true);
    // The setting is written as soon as the action is checked, before any window is destroyed.
    QVERIFY(ThumbnailView::remembered());
    destroyWindows();
    // Recreated windows read the choice back, for both file lists.
    createWindows();
    QVERIFY(thumbnailsAction()->isChecked());
    QVERIFY(mainWindow->sourceFileList()->thumbnailView());
    QVERIFY(mainWindow->themeFileList()->thumbnailView());
    thumbnailsAction()->setChecked(false);
    destroyWindows();
    createWindows();
    QVERIFY(!thumbnailsAction()->isChecked());
    QVERIFY(!mainWindow->sourceFileList()->thumbnailView());
}

void TestThumbnailView::thumbnailsAndIconsShown()
{
    // Checked before the folder is opened so the scheduler exists and the PaintWatch is installed
    // before any thumbnail can arrive.
    thumbnailsAction()->setChecked(true);
    SourceListBox *source = mainWindow->sourceFileList();
    ThumbnailScheduler *thumbnails = source->thumbnailScheduler();
    QVERIFY(thumbnails);
    PaintWatch paints(source->viewport(), thumbnails);
    openSource(tree->at("card"));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    const QByteArray card = tree->at("card");
    // QTRY_VERIFY keeps processing events and re-checking until the condition holds or its timeout
    // passes.
    QTRY_VERIFY(thumbnails->cached(card + "/IMG_1001.JPG") && thumbnails->cached(card + "/broken.jpg")
                && thumbnails->cached(card + "/small.bmp"));
    QCOMPARE(thumbnails->cached(card + "/IMG_1001.JPG")->outcome, Thumbnails::Outcome::Made);
    // 96x64 scaled to the 64 width gives 64x43.
    QCOMPARE(thumbnails->cached(card + "/IMG_1001.JPG")->image.size(), QSize(64, 43)); // kept at the shown size
    QCOMPARE(thumbnails->cached(card + "/broken.jpg")->outcome, Thumbnails::Outcome::Broken);
    // A picture smaller than the icon is not enlarged.
    QCOMPARE(thumbnails->cached(card + "/small.bmp")->image.size(), QSize(30, 20));
    // A video is asked for; no thumbnailer makes a frame of this one.
    QTRY_VERIFY(thumbnails->cached(card + "/clip.mov"));
    QCOMPARE(thumbnails->cached(card + "/clip.mov")->outcome, Thumbnails::Outcome::NotPicture);
    // Other files are never read: they get their type's icon.
    QVERIFY(!thumbnails->cached(card + "/memo.txt"));
    QVERIFY(!ThumbnailView::iconForName(QStringLiteral("clip.mov")).isNull());
    QVERIFY(!ThumbnailView::iconForName(QStringLiteral("no type at all")).isNull());
    QVERIFY(!ThumbnailView::brokenPictureIcon().isNull());
    // The recorder has seen no message request, so a broken thumbnail raises no box.
    QVERIFY(messages->requests.isEmpty()); // a broken picture shows no box

    // Each entry is painted again once its thumbnail has come, by the view
    // itself.
    for (const QByteArray name : {QByteArray("IMG_1001.JPG"), QByteArray("IMG_1002.JPG"), QByteArray("small.bmp")}) {
        QVERIFY2(paints.arrived(card + "/" + name), name.constData());
        const QRect cell = source->visualRect(source->model()->index(rowOf(source, name), 0));
        // Retried, because the repaint after an arrival comes through the event loop.
        QTRY_VERIFY2(paints.paintedAfterArrival(card + "/" + name, cell), name.constData());
    }

    // Drawn: the middle of a red picture's icon is red, of a blue one blue.
    QTest::qWait(50);
    const QImage shown = source->viewport()->grab().toImage();
    for (const auto &[name, colour] : {std::pair{QByteArray("IMG_1001.JPG"), Red}, {QByteArray("IMG_1002.JPG"), Blue}}) {
        const QRect cell = source->visualRect(source->model()->index(rowOf(source, name), 0));
        // Sampled at the cell's horizontal centre and at the middle of the icon square that starts
        // 4 pixels below the cell's top; a tolerance of 40 per channel allows for JPEG error.
        const QPoint middle(cell.center().x(), cell.top() + 4 + ThumbnailView::IconSide / 2);
        const QRgb got = shown.pixel(middle);
        QVERIFY2(qAbs(qRed(got) - qRed(colour)) < 40 && qAbs(qBlue(got) - qBlue(colour)) < 40,
                 qPrintable(name + QStringLiteral(": %1").arg(got, 8, 16)));
    }

    // The video without a frame shows its type's icon, as a file of no
    // picture kind does, not the frame of a thumbnail still to come.
    {
        const QRect cell = source->visualRect(source->model()->index(rowOf(source, "clip.mov"), 0));
        const int side = ThumbnailView::IconSide;
        // The icon square: IconSide wide, centred across the cell and starting 4 pixels down.
        const QRect iconRect(cell.left() + (cell.width() - side) / 2, cell.top() + 4, side, side);
        QImage expected = shown.copy(iconRect);
        // The expected image is the background colour taken from the square's top-left pixel with
        // the type icon painted centred over it; any frame or placeholder drawn instead would
        // differ.
        expected.fill(shown.pixel(iconRect.topLeft()));
        QPainter painter(&expected);
        ThumbnailView::iconForName(QStringLiteral("clip.mov")).paint(&painter, expected.rect(), Qt::AlignCenter);
        painter.end();
        QCOMPARE(shown.copy(iconRect).convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    }

    // And in the shared cache, as other programs will find them.
    // (written once the entries in view are shown).
    const ThumbnailCache cache(QFile::encodeName(m_cache.path()) + "/thumbnails");
    // Retried, since the files are written only after the entries in view are shown.
    QTRY_VERIFY(QFile::exists(QFile::decodeName(cache.thumbnailPath(card + "/IMG_1001.JPG", 128))));
    QTRY_VERIFY(QFile::exists(QFile::decodeName(cache.failurePath(card + "/broken.jpg"))));
}

void TestThumbnailView::onlyWhatIsShownIsMade()
{
    // 400 small pictures, far more than fit in the 700x400 window.
    for (int i = 0; i < 400; ++i)
        tree->file("many/P" + QByteArray::number(10000 + i) + ".jpg", jpegOfColour(Red, 32, 24));
    thumbnailsAction()->setChecked(true);
    mainWindow->resize(700, 400);
    openSource(tree->at("many"));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *source = mainWindow->sourceFileList();
    ThumbnailScheduler *thumbnails = source->thumbnailScheduler();
    const QByteArray many = tree->at("many");
    QTRY_VERIFY(thumbnails->cached(many + "/P10000.jpg"));
    // After a short wait, blocks the GUI thread until the workers drain every pending and running
    // job; with no events processed meanwhile, no new work is scheduled, so what is counted is
    // what the first screen asked for.
    QTest::qWait(100);
    while (thumbnails->pendingCount() > 0 || thumbnails->runningCount() > 0)
        QThread::msleep(1);
    QCoreApplication::processEvents();

    // In view: the entries whose cells reach into the viewport.
    int inView = 0;
    for (int i = 0; i < source->count(); ++i)
        inView += source->visualRect(source->model()->index(i, 0)).intersects(source->viewport()->rect());
    QVERIFY(inView > 0 && inView < 100);
    int made = 0;
    for (int i = 0; i < source->count(); ++i)
        made += thumbnails->cached(many + '/' + source->name(i)) != nullptr;
    // Allows up to one extra screen ahead plus 20: with 30 in view, between 30 and 80 made passes.
    QVERIFY2(made >= inView && made <= 2 * inView + 20, qPrintable(QStringLiteral("%1 made, %2 in view").arg(made).arg(inView)));

    // Scrolled to the end: the last ones are made as well.
    source->scrollToBottom();
    QTRY_VERIFY(thumbnails->cached(many + "/P10399.jpg"));
}

void TestThumbnailView::entriesInViewMadeFirst()
{
    // The thumbnails of the entries in view are begun before those of the
    // next screen, at the top of the folder and after a scroll to its middle.
    for (int i = 0; i < 400; ++i)
        tree->file("many/P" + QByteArray::number(10000 + i) + ".jpg", jpegOfColour(Blue, 32, 24));
    const QByteArray many = tree->at("many");
    thumbnailsAction()->setChecked(true);
    mainWindow->resize(700, 400);
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *source = mainWindow->sourceFileList();
    ThumbnailScheduler *thumbnails = source->thumbnailScheduler();
    struct Started
    {
        QMutex mutex;
        QList<QByteArray> paths;
    };
    // beforeMaking is called on worker threads, so the start order is recorded under the mutex;
    // the shared_ptr keeps the record alive for any worker still running after the test returns.
    auto started = std::make_shared<Started>();
    auto observer = std::make_shared<ThumbnailScheduler::Observer>();
    observer->beforeMaking = [started](const QByteArray &path) {
        QMutexLocker lock(&started->mutex);
        started->paths << path;
    };
    thumbnails->setObserver(observer);
    // Removes the observer on any return, including a failed check's.
    auto unwatch = qScopeGuard([&] { thumbnails->setObserver(nullptr); });

    // Waits until every entry in view is cached, then compares, as sorted sets, the first that
    // many started paths with the entries in view, so the order within a screen does not matter.
    auto checkViewFirst = [&](const char *where) {
        QList<QByteArray> inView;
        for (int i = 0; i < source->count(); ++i)
            if (source->visualRect(source->model()->index(i, 0)).intersects(source->viewport()->rect()))
                inView << many + '/' + source->name(i);
        QVERIFY2(inView.size() > 3 && inView.size() < 100, where);
        QTRY_VERIFY2(std::all_of(inView.begin(), inView.end(), [&](const QByteArray &path) { return thumbnails->cached(path); }),
                     where);
        QMutexLocker lock(&started->mutex);
        QVERIFY2(started->paths.size() >= inView.size(), where);
        QList<QByteArray> first = started->paths.mid(0, inView.size());
        std::sort(first.begin(), first.end());
        std::sort(inView.begin(), inView.end());
        QCOMPARE(first, inView);
    };
    openSource(many);
    checkViewFirst("at the top");
    // A failed check inside the lambda returns only from the lambda, so the test's own state is
    // asked here.
    if (QTest::currentTestFailed())
        return;

    {
        QMutexLocker lock(&started->mutex);
        // Cleared so the second check sees only the starts after the scroll.
        started->paths.clear();
    }
    // Centres row 200, well away from both the top and the end.
    source->scrollTo(source->model()->index(200, 0), QAbstractItemView::PositionAtCenter);
    checkViewFirst("in the middle");
}

void TestThumbnailView::leavingTheFolderCancels()
{
    // A folder larger than a screen, shown, its workers held before their
    // first thumbnail so that work is still pending when the folder is left.
    const QByteArray picture = jpegOfColour(Red);
    std::vector<QByteArray> old;
    for (int i = 0; i < 300; ++i)
        old.push_back(tree->file("big/IMG_" + QByteArray::number(2000 + i) + ".JPG", picture));
    const QByteArray big = tree->at("big");
    auto isOld = [&big](const QByteArray &path) { return path.startsWith(big + '/'); };

    thumbnailsAction()->setChecked(true);
    ThumbnailScheduler *thumbnails = mainWindow->sourceFileList()->thumbnailScheduler();
    QVERIFY(thumbnails);
    // What the workers saw, shared with them: they may outlive a failed check.
    struct Watch
    {
        // Starts with no permits, so every worker blocks in beforeMaking after recording its path.
        QSemaphore open;
        QMutex mutex;
        bool left = false;
        QList<QByteArray> startedBeforeLeaving, startedAfterLeaving;
    };
    auto watch = std::make_shared<Watch>();
    auto observer = std::make_shared<ThumbnailScheduler::Observer>();
    // The path is recorded under the mutex, but the wait happens outside it, so the test thread
    // can still take the lock while workers are held.
    observer->beforeMaking = [watch](const QByteArray &path) {
        {
            QMutexLocker lock(&watch->mutex);
            (watch->left ? watch->startedAfterLeaving : watch->startedBeforeLeaving) << path;
        }
        watch->open.acquire();
    };
    thumbnails->setObserver(observer);
    QObject receiver;
    QList<QByteArray> arrived;
    connect(thumbnails, &ThumbnailScheduler::thumbnailReady, &receiver,
            [&arrived](const QByteArray &path, Thumbnails::Outcome) { arrived << path; });
    // On any return, the observer is removed and 1 << 20 permits released, enough for every held
    // worker and any later one, so no thread stays blocked after a failed check.
    auto letGo = qScopeGuard([&] {
        thumbnails->setObserver(nullptr);
        watch->open.release(1 << 20);
    });

    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    openSource(big);
    // Some jobs are held running and others still queued.
    QTRY_VERIFY(thumbnails->pendingCount() > 0 && thumbnails->runningCount() > 0);
    const quint64 before = thumbnails->generation();

    // Leave for the theme folder, then let the held workers go on.
    {
        QMutexLocker lock(&watch->mutex);
        // Set before leaving, so any start from now on is counted as after leaving.
        watch->left = true;
    }
    openSource(tree->at("base/Trip"));
    // The generation rises during the listing of the new folder itself, not later.
    QVERIFY(thumbnails->generation() > before);
    // Releases the held workers; their old jobs can now finish.
    watch->open.release(1 << 20);
    // The new folder's thumbnails arrive; by then every old job has ended.
    const QByteArray trip = tree->at("base/Trip");
    QTRY_VERIFY(thumbnails->cached(trip + "/Trip001.jpg") && thumbnails->cached(trip + "/Trip006.jpg"));
    // By now each released old job has ended too.
    QTRY_COMPARE(thumbnails->runningCount(), 0);
    QCoreApplication::processEvents();

    // Only the jobs already running when the folder was left were made; none
    // of the old folder's thumbnails arrived or is kept.
    QMutexLocker lock(&watch->mutex);
    // At least one old job was running when the folder was left; the checks below show its result
    // was not delivered or kept.
    QVERIFY(!watch->startedBeforeLeaving.isEmpty());
    for (const QByteArray &path : std::as_const(watch->startedAfterLeaving))
        QVERIFY2(!isOld(path), path.constData());
    for (const QByteArray &path : std::as_const(arrived))
        QVERIFY2(!isOld(path), path.constData());
    for (const QByteArray &path : old)
        QVERIFY2(!thumbnails->cached(path), path.constData());

    // The theme file list starts a new generation too when its theme changes.
    const quint64 themeBefore = mainWindow->themeFileList()->thumbnailScheduler()->generation();
    openTheme("Trip");
    QVERIFY(mainWindow->themeFileList()->thumbnailScheduler()->generation() > themeBefore);
}

void TestThumbnailView::shiftSelectsInListOrder()
{
    openSource(tree->at("card"));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *source = mainWindow->sourceFileList();
    thumbnailsAction()->setChecked(true);
    QApplication::processEvents();
    // The column count is how many entries share row 0's top edge.
    const int columns = [&] {
        int n = 1;
        while (source->visualRect(source->model()->index(n, 0)).top() == source->visualRect(source->model()->index(0, 0)).top())
            ++n;
        return n;
    }();
    QVERIFY(columns >= 3);

    // The same clicks give the same selection in both views.
    using Click = std::pair<int, Qt::KeyboardModifiers>;
    // Shift-clicking the last cell of the first row must select rows 1 to columns in list order;
    // later clicks cross into the next row.
    const QList<Click> clicks{{1, Qt::NoModifier},  {columns, Qt::ShiftModifier},     // the second of the first row
                              {columns + 2, Qt::ControlModifier}, {columns + 4, Qt::ShiftModifier}, // to the next row
                              {columns + 1, Qt::ShiftModifier}};
    // Indexed by the bool: [true] holds the grid's selections, [false] the list's.
    QList<QList<int>> selections[2];
    for (bool on : {true, false}) {
        thumbnailsAction()->setChecked(on);
        QApplication::processEvents();
        // Clears the current row so both passes start from the same anchor.
        source->setCurrentRow(-1);
        for (const Click &c : clicks) {
            click(source, c.first, c.second);
            selections[on] << selectedRows(source);
        }
    }
    QCOMPARE(selections[true], selections[false]);
    QList<int> range;
    for (int i = 1; i <= columns; ++i)
        range << i;
    QCOMPARE(selections[true][1], range); // not the rectangle between the two
}

void TestThumbnailView::keyboardShiftSelectsInListOrder()
{
    thumbnailsAction()->setChecked(true);
    openSource(tree->at("card"));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *source = mainWindow->sourceFileList();
    source->setFocus();
    click(source, 2);
    // Down in the grid moves by a whole row of columns, so down > 3 shows it left row 2's line,
    // and Shift selects every row between in list order.
    QTest::keyClick(source, Qt::Key_Down, Qt::ShiftModifier); // one row down in the grid
    const int down = source->currentRow();
    QVERIFY(down > 3);
    QList<int> range;
    for (int i = 2; i <= down; ++i)
        range << i;
    QCOMPARE(selectedRows(source), range);
    QTest::keyClick(source, Qt::Key_Right); // plain: moves and selects one
    QCOMPARE(selectedRows(source), QList<int>{down + 1});
}

void TestThumbnailView::dragStillStartsAndIsTaken()
{
    thumbnailsAction()->setChecked(true);
    openTheme("Trip");
    openSource(tree->at("card"));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *source = mainWindow->sourceFileList();
    click(source, 0);
    click(source, 2, Qt::ControlModifier);
    bool taken = false;
    int drags = 0;
    bool own = false;
    // Replaces the drag loop: it records the call, checks the data is the list's own, sends the
    // theme file list's viewport an enter and a leave, and reports the drop as ignored.
    source->execDrag = [&](QDrag *drag) {
        ++drags;
        own = SourceListBox::isOwnDrag(drag->mimeData());
        // The theme file list, in its thumbnail view too, takes it.
        QWidget *target = mainWindow->themeFileList()->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        taken = enter.isAccepted();
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(target, &leave);
        return Qt::IgnoreAction;
    };
    const QPoint start = source->visualRect(source->model()->index(2, 0)).center();
    sendMouse(source->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Moving with the left button held starts the drag; drags == 1 checks that it did exactly
    // once.
    sendMouse(source->viewport(), QEvent::MouseMove, start + QPoint(6, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(drags, 1);
    QVERIFY(own);
    QVERIFY(taken);
    QCOMPARE(selectedRows(source), (QList<int>{0, 2})); // the drag leaves the selection as it was
}

void TestThumbnailView::previewByDoubleClickAndEnter()
{
    thumbnailsAction()->setChecked(true);
    openTheme("Trip");
    openSource(tree->at("card"));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *source = mainWindow->sourceFileList();
    const QPoint point = source->visualRect(source->model()->index(rowOf(source, "IMG_1003.JPG"), 0)).center();
    // Press, release, double-click, release: the order Qt delivers for a real double click.
    sendMouse(source->viewport(), QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    sendMouse(source->viewport(), QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    sendMouse(source->viewport(), QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
    sendMouse(source->viewport(), QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    QTRY_VERIFY(previewWindow->isVisible());
    // Hidden again so the next visibility check shows Return opened it.
    previewWindow->hide();

    ThemeFileListBox *themeFiles = mainWindow->themeFileList();
    themeFiles->setFocus();
    themeFiles->setCurrentRow(1);
    QTest::keyClick(themeFiles, Qt::Key_Return);
    QCoreApplication::processEvents();
    QTRY_VERIFY(previewWindow->isVisible());
    QVERIFY(messages->requests.isEmpty());
}

void TestThumbnailView::brokenPreviewStillWarns()
{
    thumbnailsAction()->setChecked(true);
    openSource(tree->at("card"));
    SourceListBox *source = mainWindow->sourceFileList();
    source->setCurrentRow(rowOf(source, "broken.jpg"));
    // Invoked by name through the meta-object system, so onSourceFileActivated must be a slot or
    // invokable; the queued call runs in processEvents below, with the window not shown.
    QMetaObject::invokeMethod(mainWindow, "onSourceFileActivated", Qt::QueuedConnection);
    QCoreApplication::processEvents();
    // Exactly one message request for the broken picture, and no preview window.
    QCOMPARE(messages->requests.size(), 1);
    QVERIFY(!previewWindow->isVisible());
}

int main(int argc, char **argv)
{
    // The application object must exist before the test object and any window.
    PelmoraApplication app(argc, argv);
    TestThumbnailView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_thumbnailview.moc"
