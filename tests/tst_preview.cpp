/*
 * Tests the preview window: where it first sits and which controls it has, how it fits itself to a
 * test desktop and to window-manager frames, and how double clicks and Enter in the theme and
 * source file lists show a picture in it or hide it. init builds a temporary tree of sound,
 * damaged and non-picture files, creates the windows against a shared TestDesktop, picks the
 * "Trip" theme and lists the "card" folder; cleanup undoes all of this in reverse order. Message
 * boxes are caught by a MessageRecorder, so each test can check exactly which errors were raised.
 */
#include "app/common/failuretext.h"
#include "app/common/application.h"
#include "app/forms.h"
#include "app/previewwindow/previewwindow.h"
#include "app/widgets/imagecontrol.h"
#include "core/picture/jpegdecoder.h"
#include "core/picture/picturelimits.h"
#include "core/picture/picturememory.h"
#include "app/common/messageboxes.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/themefilelistbox.h"
#include "app/common/commandfailure.h"
#include "core/picture/picturefailure.h"
#include "testpictures.h"
#include "modernpictures.h"
#include "testsupport.h"
#include "resources/texts.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QBuffer>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// Wraps TestPictures::bmp24 so the fixtures below stay short.
QByteArray bmpFile(int width, int height, QRgb colour)
{
    return TestPictures::bmp24(width, height, colour);
}

// Produces a colour JPEG, or a CMYK one when cmyk is true.
QByteArray jpegFile(int width, int height, bool cmyk = false)
{
    return TestPictures::jpeg(cmyk ? TestPictures::JpegKind::Cmyk : TestPictures::JpegKind::Colour, width, height);
}

// Scans the list by entry name and returns its row, or -1 when no entry has that name; callers
// pass -1 on to setCurrentRow or check it with QVERIFY2.
int indexOf(const SortedListBox *list, const QByteArray &name)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->name(i) == name)
            return i;
    return -1;
}

// Where the fitted window's outer edge should land on one axis: Keep leaves the starting
// coordinate, Zero puts it at 0, FarEdge puts it flush with the far side of the desktop (desktop
// extent minus outer extent).
enum class Place { Keep, Zero, FarEdge };

} // namespace

// Registered so Place can be used as a QTest data column.
Q_DECLARE_METATYPE(Place)

class TestPreview : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstPlaceAndControls();
    void fitting_data();
    void fitting();
    void desktopReadAtEachShowing();
    void frameToldOnlyOnceShown();
    void doubleClickShowsPicture_data();
    void doubleClickShowsPicture();
    void sourceListTakesTheFocusedEntry();
    void doubleClickAmongSelected_data();
    void doubleClickAmongSelected();
    void enterPreviews_data();
    void enterPreviews();
    void escapeClosesPreview();
    void nextPictureReplacesShownOne();
    void nonPictureHidesPreview_data();
    void nonPictureHidesPreview();
    void failedLoadKeepsPreviewHidden_data();
    void failedLoadKeepsPreviewHidden();
    void damagedPictureNamesWhatFailed_data();
    void damagedPictureNamesWhatFailed();
    void noSelectedEntry();

private:
    // Selects the entry and runs the list's double-click handler through the
    // event loop, so that errors reach the default error handler.
    void doubleClick(SortedListBox *list, const QByteArray &name);

    // The control that draws the picture, found as tools find it.
    static ImageControl *pictureControl() { return previewWindow->findChild<ImageControl *>("Image1"); }

    // Temporary folders and files built fresh for each test and removed in cleanup.
    std::unique_ptr<TempTree> tree;
    // Makes "base" the working directory while a test runs.
    std::unique_ptr<CurrentDirectory> cwd;
    // Records every message box request; tests read requests and texts() to check what was shown.
    std::unique_ptr<MessageRecorder> messages;
    // Shared with the windows, so a test can change the desktop size or the frame callback before
    // the next showing.
    std::shared_ptr<TestDesktop> testDesktop;
};

void TestPreview::init()
{
    tree = std::make_unique<TempTree>();
    // The theme folder "Trip" holds two pictures and one text file, which lets the theme list show
    // both previewable and non-previewable entries.
    tree->file("base/Trip/Trip001.jpg", jpegFile(40, 30));
    tree->file("base/Trip/Trip002.bmp", bmpFile(21, 13, qRgb(10, 200, 30)));
    tree->file("base/Trip/Trip003.txt", "notes");
    tree->file("card/a.JPG", jpegFile(33, 17));
    tree->file("card/b.Bmp", bmpFile(12, 34, qRgb(255, 0, 0)));
    tree->file("card/c.bmp", bmpFile(50, 5, qRgb(0, 0, 255)));
    tree->file("card/memo.txt", "memo");
    tree->file("card/photo.jpeg", jpegFile(8, 8));
    // A HEIC whose stored 24 x 16 picture is expected to preview as 16 x 24.
    tree->file("card/IMG_5195.HEIC", ModernPictures::heic(ModernPictures::halves(24, 16, qRgb(200, 0, 0), qRgb(0, 0, 200)), 6));
    tree->file("card/screen.png", [] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ModernPictures::halves(30, 10, qRgb(0, 150, 0), qRgb(150, 150, 0)).save(&buffer, "PNG");
        return png;
    }());
    // A RAW file wrapping a 36 x 20 JPEG; the preview is expected to show that embedded picture at
    // 36 x 20.
    tree->file("card/IMG_0001.CR2", ModernPictures::dng(jpegFile(36, 20), 36, 20));
    tree->file("card/clip.mp4", "video bytes");
    // Today's kinds cut short or scrambled after a sound beginning.
    tree->file("card/cut.heic", ModernPictures::heic(ModernPictures::halves(24, 16, qRgb(200, 0, 0), qRgb(0, 0, 200))).left(300));
    // The first 8 bytes are kept, so the header still reads as RAW, and every byte after them is
    // overwritten with a value that changes with its offset.
    tree->file("card/scrambled.dng", [] {
        QByteArray d = ModernPictures::dng(jpegFile(36, 20), 36, 20);
        for (qsizetype i = 8; i < d.size(); ++i)
            d[i] = char(0xA5 ^ (i * 7));
        return d;
    }());
    // A PNG cut to 40 bytes: it still starts like a PNG but its data stops partway.
    tree->file("card/cut.png", [] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ModernPictures::halves(30, 10, qRgb(0, 150, 0), qRgb(150, 150, 0)).save(&buffer, "PNG");
        return png.left(40);
    }());
    // Cut to 13 bytes, one short of the 14-byte BMP file header, so reading stops partway through
    // it.
    tree->file("card/short.bmp", bmpFile(2, 2, 0).left(13));
    // Changes the "BM" signature to "BX" and keeps every other byte.
    tree->file("card/fake.bmp", "BX" + bmpFile(2, 2, 0).mid(2));
    // Offset 28 is the bits-per-pixel field of the BMP info header; writing 7 there gives a depth
    // that no bitmap uses.
    tree->file("card/nosense.bmp", bmpFile(2, 2, 0).replace(28, 2, QByteArray("\x07\x00", 2)));
    tree->file("card/corrupt.jpg", "this is no JPEG");
    tree->file("card/huge.jpg", [] {
        QByteArray d = jpegFile(16, 16);
        // Finds the SOF0 marker; in that segment bytes 5-6 hold the height and bytes 7-8 the
        // width, both big-endian.
        const qsizetype sof = d.indexOf("\xFF\xC0");
        d[sof + 5] = char(0xFD); d[sof + 6] = char(0xE8); // 65000 x 65000
        d[sof + 7] = char(0xFD); d[sof + 8] = char(0xE8);
        return d;
    }());
    // gone, folder and pipe are ordinary JPEGs here; failedLoadKeepsPreviewHidden swaps them out
    // after the list has been filled.
    tree->file("card/gone.jpg", jpegFile(8, 8));
    tree->file("card/folder.jpg", jpegFile(8, 8));
    tree->file("card/pipe.jpg", jpegFile(8, 8));
    tree->file("card/cmyk.jpg", jpegFile(24, 24, true));
    // A JPEG whose header reads but whose decoding fails for want of a quantization table.
    tree->file("card/notable.jpg", TestPictures::jpeg(TestPictures::JpegKind::MissingTable, 24, 24));
    // Stored 40 x 20, shown a quarter turned clockwise: 20 x 40.
    tree->file("card/portrait.jpg", [] {
        QImage stored(40, 20, QImage::Format_RGB32);
        stored.fill(qRgb(0, 0, 255));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 8; ++x)
                stored.setPixel(x, y, qRgb(255, 0, 0)); // the stored left edge: the top once upright
        // Exif orientation 6 asks for the quarter turn clockwise described above.
        return TestPictures::jpegOf(stored, TestPictures::JpegInk::Rgb, TestPictures::exifOrientation(6));
    }());

    // The working directory has to be set before createWindows, because the windows are built
    // against it.
    cwd = std::make_unique<CurrentDirectory>(tree->at("base"));
    messages = std::make_unique<MessageRecorder>();
    testDesktop = std::make_shared<TestDesktop>(QSize(4000, 3000));
    // Creates the global windows, including mainWindow and previewWindow, and gives them the
    // shared test desktop.
    createWindows(testDesktop);

    // Choosing "Trip" fills the theme file list; listing the card folder fills the source file
    // list, so every test starts with both lists populated.
    mainWindow->themeList()->setCurrentRow(indexOf(mainWindow->themeList(), "Trip"));
    mainWindow->onThemeChosen();
    mainWindow->setSourceFolder(tree->at("card"));
    mainWindow->listSourceFiles();
}

void TestPreview::cleanup()
{
    // Lifts any picture-memory limit, so that a test which stopped before resetting its limit
    // cannot affect the next one.
    PictureMemory::setLimitForTests(0);
    // Windows go first because they hold the test desktop, and the temporary tree is removed last,
    // after the working directory has been restored.
    destroyWindows();
    testDesktop.reset();
    messages.reset();
    cwd.reset();
    tree.reset();
}

void TestPreview::doubleClick(SortedListBox *list, const QByteArray &name)
{
    const int i = indexOf(list, name);
    // Stops the test with the missing name as the failure text, rather than going on to select row
    // -1.
    QVERIFY2(i >= 0, name.constData());
    list->setCurrentRow(i);
    // The slot is picked by which list was passed, because the theme and source lists each have
    // their own activation handler.
    QMetaObject::invokeMethod(mainWindow, list == mainWindow->themeFileList() ? "onThemeFileActivated" : "onSourceFileActivated",
                              Qt::QueuedConnection);
    // Runs the queued call now, so the handler's effects can be checked as soon as doubleClick
    // returns.
    QCoreApplication::processEvents();
}

// Before its first showing: its first place and size, its caption, and its
// controls under their object names.
void TestPreview::firstPlaceAndControls()
{
    // Built directly, outside the global windows, so that it has never been shown or fitted.
    PreviewWindow window(nullptr, testDesktop);
    QCOMPARE(window.objectName(), QStringLiteral("Form2"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Form2"));
    // These place and size numbers are the window's fixed design-time geometry, checked before any
    // fitting changes them.
    QCOMPARE(window.pos(), QPoint(192, 107));
    QCOMPARE(window.size(), QSize(862, 613));
    QCOMPARE(window.scrollArea()->objectName(), QStringLiteral("ScrollBox"));
    auto *picture = window.findChild<ImageControl *>("Image1");
    QVERIFY(picture);
    // The picture control must sit inside the scroll area's viewport, because that is what scrolls
    // it.
    QCOMPARE(picture->parentWidget(), window.scrollArea()->viewport());
    QCOMPARE(picture->size(), QSize(417, 361));
    QVERIFY(window.picture().isEmpty());
}

void TestPreview::fitting_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<Place>("left");
    QTest::addColumn<Place>("top");
    QTest::addColumn<bool>("hScroll");
    QTest::addColumn<bool>("vScroll");
    // The frame the window manager tells the window before it is shown; none:
    // the frame the platform itself draws.
    QTest::addColumn<QMargins>("frame");

    // Every row below uses an 800 x 600 desktop. For example, "right edge" starts at x 700 with a
    // 200-wide picture: 700 plus the outer width goes past 800, so the outer x is expected to be
    // 800 minus that width.
    const QSize desk(800, 600);
    QTest::newRow("inside") << desk << QPoint(100, 80) << QSize(200, 100)
                            << Place::Keep << Place::Keep << false << false << QMargins();
    QTest::newRow("right edge") << desk << QPoint(700, 80) << QSize(200, 100)
                                << Place::FarEdge << Place::Keep << false << false << QMargins();
    QTest::newRow("bottom edge") << desk << QPoint(100, 550) << QSize(200, 100)
                                 << Place::Keep << Place::FarEdge << false << false << QMargins();
    QTest::newRow("both edges") << desk << QPoint(750, 550) << QSize(200, 100)
                                << Place::FarEdge << Place::FarEdge << false << false << QMargins();
    QTest::newRow("left and above") << desk << QPoint(-50, -30) << QSize(200, 100)
                                    << Place::Zero << Place::Zero << false << false << QMargins();
    // A 640-high picture does not fit in 600, so it needs the vertical scroll bar, and its
    // negative start is moved to 0 on both axes.
    QTest::newRow("above and past the bottom") << desk << QPoint(-50, -30) << QSize(200, 640)
                                               << Place::Zero << Place::Zero << false << true << QMargins();
    QTest::newRow("wider than the desktop") << desk << QPoint(100, 80) << QSize(1000, 100)
                                            << Place::Zero << Place::Keep << true << false << QMargins();
    QTest::newRow("taller than the desktop") << desk << QPoint(100, 80) << QSize(100, 900)
                                             << Place::Keep << Place::Zero << false << true << QMargins();
    QTest::newRow("larger than the desktop") << desk << QPoint(100, 80) << QSize(1000, 900)
                                             << Place::Zero << Place::Zero << true << true << QMargins();
    QTest::newRow("wide, low on the desktop") << desk << QPoint(100, 560) << QSize(1000, 100)
                                              << Place::Zero << Place::FarEdge << true << false << QMargins();
    // Taller than the desktop and only just narrower: the vertical scroll bar
    // makes it wider than the desktop too.
    QTest::newRow("tall, a bar's width narrower") << desk << QPoint(0, 0) << QSize(790, 900)
                                                  << Place::Zero << Place::Zero << true << true << QMargins();

    // A title bar and borders, as a window manager draws them: the outer
    // bounds, frame included, are fitted to the desktop. (The test platform
    // moves a client area closer than its own 2-pixel frame to the screen's
    // left or top edge away from it, so the borders here are wider.)
    const QMargins titleBar(4, 24, 4, 4);
    QTest::newRow("framed, inside") << desk << QPoint(100, 80) << QSize(200, 100)
                                    << Place::Keep << Place::Keep << false << false << titleBar;
    QTest::newRow("framed, bottom edge") << desk << QPoint(100, 550) << QSize(200, 100)
                                         << Place::Keep << Place::FarEdge << false << false << titleBar;
    QTest::newRow("framed, left and above") << desk << QPoint(-50, -30) << QSize(200, 100)
                                            << Place::Zero << Place::Zero << false << false << titleBar;
    // 584 plus the 28 pixels of title bar and bottom border gives 612, more than 600, so the
    // window is moved to the top and scrolls vertically.
    QTest::newRow("framed, a frame's height too tall") << desk << QPoint(100, 0) << QSize(200, 584)
                                                       << Place::Keep << Place::Zero << false << true << titleBar;
    QTest::newRow("framed, wider than the desktop") << desk << QPoint(100, 80) << QSize(1000, 100)
                                                    << Place::Zero << Place::Keep << true << false << titleBar;
    QTest::newRow("framed, larger than the desktop") << desk << QPoint(100, 80) << QSize(1000, 900)
                                                     << Place::Zero << Place::Zero << true << true << titleBar;
}

void TestPreview::fitting()
{
    QFETCH(QSize, desktop);
    QFETCH(QPoint, start);
    QFETCH(QSize, picture);
    QFETCH(Place, left);
    QFETCH(Place, top);
    QFETCH(bool, hScroll);
    QFETCH(bool, vScroll);
    QFETCH(QMargins, frame);

    testDesktop->desktop = desktop;
    // A null margin leaves the default frame callback in place, and the platform's own frame is
    // what gets measured.
    if (!frame.isNull())
        testDesktop->frame = [frame](bool) { return std::optional<QMargins>(frame); };
    // The picture control's size is the picture size the window fits itself to when shown.
    pictureControl()->resize(picture);
    previewWindow->move(start);
    previewWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(previewWindow));
    // After exposure the window checks its frame again and may refit; this lets that pass run
    // before the geometry is read.
    QCoreApplication::processEvents(); // the check of the frame once shown

    // With a told frame, the outer bounds are the client geometry plus that frame; without one,
    // they are the frame geometry the platform reports.
    const QRect outer = frame.isNull() ? previewWindow->frameGeometry() : previewWindow->geometry().marginsAdded(frame);
    auto expected = [](Place place, int start, int desk, int extent) {
        return place == Place::Keep ? start : place == Place::Zero ? 0 : desk - extent;
    };
    QCOMPARE(outer.x(), expected(left, start.x(), desktop.width(), outer.width()));
    QCOMPARE(outer.y(), expected(top, start.y(), desktop.height(), outer.height()));
    QVERIFY(outer.right() < desktop.width());
    QVERIFY(outer.bottom() < desktop.height());

    QScrollArea *area = previewWindow->scrollArea();
    const QWidget *view = area->viewport();
    // horzRange and vertRange equal the picture's extent only on an axis that scrolls, and are 0
    // otherwise.
    QCOMPARE(previewWindow->horzRange(), hScroll ? picture.width() : 0);
    QCOMPARE(previewWindow->vertRange(), vScroll ? picture.height() : 0);
    QCOMPARE(area->horizontalScrollBar()->isVisible(), hScroll);
    QCOMPARE(area->verticalScrollBar()->isVisible(), vScroll);
    // The whole picture can be brought into view on each axis, and a window
    // is never larger than its picture needs.
    if (hScroll) {
        // A scrolling axis takes up the whole desktop, and the scroll maximum plus the viewport
        // extent covers the picture exactly, so no part of it is out of reach.
        QCOMPARE(outer.width(), desktop.width());
        QCOMPARE(area->horizontalScrollBar()->maximum() + view->width(), picture.width());
    } else {
        // A non-scrolling axis makes the viewport exactly as large as the picture, with no spare
        // room.
        QCOMPARE(view->width(), picture.width());
    }
    if (vScroll) {
        QCOMPARE(outer.height(), desktop.height());
        QCOMPARE(area->verticalScrollBar()->maximum() + view->height(), picture.height());
    } else {
        QCOMPARE(view->height(), picture.height());
    }
    QCOMPARE(previewWindow->windowTitle(), QStringLiteral("Form2"));
}

// Hidden and shown again with another desktop size: fitted anew.
void TestPreview::desktopReadAtEachShowing()
{
    // 1000 x 100 fits the 4000 x 3000 desktop without scrolling; the 640 x 480 desktop then forces
    // horizontal scrolling, which proves the desktop size is read again at every show.
    testDesktop->desktop = QSize(4000, 3000);
    pictureControl()->resize(1000, 100);
    previewWindow->move(100, 100);
    previewWindow->show();
    QCOMPARE(previewWindow->horzRange(), 0);
    QCOMPARE(previewWindow->size(), QSize(1000, 100));
    previewWindow->hide();
    testDesktop->desktop = QSize(640, 480);
    previewWindow->show();
    QCOMPARE(previewWindow->horzRange(), 1000);
    QCOMPARE(previewWindow->frameGeometry().width(), 640);
    previewWindow->hide();
    testDesktop->desktop = QSize(4000, 3000);
    previewWindow->show();
    QCOMPARE(previewWindow->horzRange(), 0);
    QCOMPARE(previewWindow->size(), QSize(1000, 100));
    // The scroll position starts from 0 again, even though the window was scrolled on the earlier
    // 640-wide showing.
    QCOMPARE(previewWindow->scrollArea()->horizontalScrollBar()->value(), 0);
}

// A window manager that tells the frame only once the window is on the
// screen: the window is fitted again then, to the outer bounds.
void TestPreview::frameToldOnlyOnceShown()
{
    const QMargins titleBar(4, 24, 4, 4);
    QList<bool> asked;
    testDesktop->desktop = QSize(800, 600);
    // Records the shown flag of every query and answers with the title bar only once the window is
    // on screen.
    testDesktop->frame = [&](bool shown) -> std::optional<QMargins> {
        asked << shown;
        if (shown)
            return titleBar;
        return std::nullopt;
    };
    pictureControl()->resize(1000, 900);
    previewWindow->move(100, 80);
    previewWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(previewWindow));
    // The refit after showing arrives later through the event loop, so QTRY_COMPARE waits for the
    // outer bounds to fill the 800 x 600 desktop.
    QTRY_COMPARE(previewWindow->geometry().marginsAdded(titleBar), QRect(0, 0, 800, 600));
    // The first query has to come before showing, with shown false, and a later one with shown
    // true.
    QCOMPARE(asked.value(0), false);
    QVERIFY(asked.contains(true));
    QCOMPARE(previewWindow->horzRange(), 1000);
    QCOMPARE(previewWindow->vertRange(), 900);

    // The next showing uses the frame learnt, even when not told again.
    previewWindow->hide();
    asked.clear();
    // From now on the callback never gives a frame, so any title bar used on this showing has to
    // come from the earlier one.
    testDesktop->frame = [&](bool shown) -> std::optional<QMargins> {
        asked << shown;
        return std::nullopt;
    };
    // 584 plus the learnt 28 pixels of frame goes past 600, so the window must move to the top,
    // fill the height and scroll.
    pictureControl()->resize(200, 584);
    previewWindow->show();
    QCOMPARE(asked.value(0), false);
    QCOMPARE(previewWindow->geometry().marginsAdded(titleBar).top(), 0);
    QCOMPARE(previewWindow->geometry().marginsAdded(titleBar).height(), 600);
    QCOMPARE(previewWindow->vertRange(), 584);
}

void TestPreview::doubleClickShowsPicture_data()
{
    QTest::addColumn<bool>("themeList");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("theme .jpg") << true << QByteArray("Trip001.jpg") << QByteArray("base/Trip/Trip001.jpg") << QSize(40, 30);
    QTest::newRow("theme .bmp") << true << QByteArray("Trip002.bmp") << QByteArray("base/Trip/Trip002.bmp") << QSize(21, 13);
    QTest::newRow("source .JPG") << false << QByteArray("a.JPG") << QByteArray("card/a.JPG") << QSize(33, 17);
    QTest::newRow("source .Bmp") << false << QByteArray("b.Bmp") << QByteArray("card/b.Bmp") << QSize(12, 34);
    QTest::newRow("source CMYK") << false << QByteArray("cmyk.jpg") << QByteArray("card/cmyk.jpg") << QSize(24, 24);
    QTest::newRow("source turned by Exif") << false << QByteArray("portrait.jpg") << QByteArray("card/portrait.jpg")
                                           << QSize(20, 40);
    QTest::newRow("source .jpeg") << false << QByteArray("photo.jpeg") << QByteArray("card/photo.jpeg") << QSize(8, 8);
    // Expected 16 x 24: width and height swapped from the stored 24 x 16.
    QTest::newRow("source HEIC, turned") << false << QByteArray("IMG_5195.HEIC") << QByteArray("card/IMG_5195.HEIC")
                                         << QSize(16, 24);
    QTest::newRow("source .png") << false << QByteArray("screen.png") << QByteArray("card/screen.png") << QSize(30, 10);
    QTest::newRow("source RAW preview") << false << QByteArray("IMG_0001.CR2") << QByteArray("card/IMG_0001.CR2")
                                        << QSize(36, 20);
}

void TestPreview::doubleClickShowsPicture()
{
    QFETCH(bool, themeList);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, path);
    QFETCH(QSize, size);

    // The theme list's type has to be cast to SortedListBox so that both branches of the
    // conditional have the same type.
    doubleClick(themeList ? static_cast<SortedListBox *>(mainWindow->themeFileList()) : mainWindow->sourceFileList(), entry);
    QVERIFY(messages->requests.isEmpty());
    QVERIFY(previewWindow->isVisible());
    QCOMPARE(previewWindow->windowTitle(), QStringLiteral("Form2"));
    QCOMPARE(pictureControl()->size(), size);
    // The window is as large as the picture, which fits the 4000 x 3000 desktop, so the window has
    // no scroll bars.
    QCOMPARE(previewWindow->size(), size);

    // What the picture control draws is the picture, unscaled from its top-left corner.
    Picture expected;
    // A Picture loaded straight from the file gives the reference pixels; sampling two corners and
    // a point near the top catches any shift or scaling.
    expected.loadFile(tree->at(path));
    const QImage shown = pictureControl()->grab().toImage();
    const QImage picture = expected.image();
    QCOMPARE(shown.size(), size);
    for (const QPoint p : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1), QPoint(size.width() / 2, 3)})
        QCOMPARE(shown.pixel(p), picture.pixel(p));
    // A pixel comparison alone would pass even if both loads ignored the orientation, so the red
    // top and blue bottom are also checked directly.
    if (entry == "portrait.jpg") { // red on top, blue below
        QVERIFY(qRed(shown.pixel(10, 2)) > 200 && qBlue(shown.pixel(10, 2)) < 60);
        QVERIFY(qBlue(shown.pixel(10, 30)) > 200 && qRed(shown.pixel(10, 30)) < 60);
    }
}

// Several entries selected: the one with the focus (the one double-clicked).
void TestPreview::sourceListTakesTheFocusedEntry()
{
    SourceListBox *list = mainWindow->sourceFileList();
    list->setRowSelected(indexOf(list, "a.JPG"), true);
    list->setRowSelected(indexOf(list, "c.bmp"), true);
    // Makes b.Bmp current without selecting it, so the focused entry is neither of the two
    // selected ones.
    list->selectionModel()->setCurrentIndex(list->model()->index(indexOf(list, "b.Bmp"), 0),
                                            QItemSelectionModel::Select);
    // Called directly rather than queued; it must still preview b.Bmp, at 12 x 34.
    mainWindow->onSourceFileActivated();
    QVERIFY(previewWindow->isVisible());
    QCOMPARE(pictureControl()->size(), QSize(12, 34));
}

// The user's clicks, then a double click, on the source file list: the entry
// double-clicked takes the focus and is previewed, whatever else is selected.
// A click is "name", "ctrl:name" or "shift:name".
void TestPreview::doubleClickAmongSelected_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QByteArray>("doubleClicked");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("selected");

    QTest::newRow("ctrl-click, then the first one")
        << QStringList{"a.JPG", "ctrl:c.bmp"} << QByteArray("a.JPG") << QSize(33, 17)
        << QStringList{"a.JPG", "c.bmp"};
    QTest::newRow("shift range, then its middle")
        << QStringList{"a.JPG", "shift:c.bmp"} << QByteArray("b.Bmp") << QSize(12, 34)
        << QStringList{"a.JPG", "b.Bmp", "c.bmp"};
    QTest::newRow("ctrl-clicks, then the one clicked first")
        << QStringList{"c.bmp", "ctrl:a.JPG", "ctrl:b.Bmp"} << QByteArray("c.bmp") << QSize(50, 5)
        << QStringList{"a.JPG", "b.Bmp", "c.bmp"};
    QTest::newRow("ctrl-click, then the last one clicked")
        << QStringList{"a.JPG", "ctrl:c.bmp"} << QByteArray("c.bmp") << QSize(50, 5)
        << QStringList{"a.JPG", "c.bmp"};
    QTest::newRow("ctrl-click, then one not selected")
        << QStringList{"a.JPG", "ctrl:c.bmp"} << QByteArray("b.Bmp") << QSize(12, 34)
        << QStringList{"b.Bmp"};
}

void TestPreview::doubleClickAmongSelected()
{
    QFETCH(QStringList, clicks);
    QFETCH(QByteArray, doubleClicked);
    QFETCH(QSize, size);
    QFETCH(QStringList, selected);

    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    SourceListBox *list = mainWindow->sourceFileList();
    // Scrolls the row into view first, so that its visual rect lies inside the viewport and the
    // click lands on it.
    auto pointOf = [list](const QByteArray &name) {
        const int row = indexOf(list, name);
        list->scrollTo(list->model()->index(row, 0));
        return list->visualRect(list->model()->index(row, 0)).center();
    };
    for (const QString &click : clicks) {
        const QStringList parts = click.split(QLatin1Char(':'));
        // A click with no "ctrl:" or "shift:" prefix has no modifier; any prefix other than "ctrl"
        // is taken as Shift.
        const Qt::KeyboardModifiers modifiers = parts.size() < 2 ? Qt::NoModifier
            : parts[0] == QLatin1String("ctrl") ? Qt::ControlModifier : Qt::ShiftModifier;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, pointOf(parts.last().toUtf8()));
    }
    // A double click as the window system delivers it: press, release, the
    // double-click press, release.
    const QPoint point = pointOf(doubleClicked);
    // The plain click before the double-click press comes from the sequence above; on an entry
    // that is not selected it reduces the selection to that entry alone, as the last data row
    // expects.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, point);

    QVERIFY(messages->requests.isEmpty());
    QCOMPARE(list->currentIndex().row(), indexOf(list, doubleClicked));
    QVERIFY(previewWindow->isVisible());
    QCOMPARE(pictureControl()->size(), size);
    QStringList nowSelected;
    for (const int row : list->selectedRows())
        nowSelected << QString::fromUtf8(list->name(row));
    QCOMPARE(nowSelected, selected);
}

// Enter (either key) on an entry of a file list previews it as a double
// click does; reached by the keyboard alone. Tab gives a list the focus on
// its first entry without selecting it, and Enter takes that entry.
void TestPreview::enterPreviews_data()
{
    QTest::addColumn<bool>("themeList");
    // The row sizes assume the source list starts a.JPG, b.Bmp, c.bmp, and the theme list starts
    // Trip001.jpg, Trip002.bmp.
    QTest::addColumn<int>("downs");      // Down presses from the first entry
    QTest::addColumn<int>("key");
    QTest::addColumn<QSize>("size");
    QTest::newRow("theme list, Return") << true << 0 << int(Qt::Key_Return) << QSize(40, 30);
    QTest::newRow("theme list, Enter") << true << 1 << int(Qt::Key_Enter) << QSize(21, 13);
    QTest::newRow("source list, Return") << false << 1 << int(Qt::Key_Return) << QSize(12, 34);
    QTest::newRow("source list, Enter") << false << 2 << int(Qt::Key_Enter) << QSize(50, 5);
}

void TestPreview::enterPreviews()
{
    QFETCH(bool, themeList);
    QFETCH(int, downs);
    QFETCH(int, key);
    QFETCH(QSize, size);
    mainWindow->show();
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    SortedListBox *list = themeList ? static_cast<SortedListBox *>(mainWindow->themeFileList()) : mainWindow->sourceFileList();
    // A Tab focus reason puts focus on the first entry without selecting it, so zero Down presses
    // means Enter acts on the first entry.
    list->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    // Enter is the keypad key, so it is sent with KeypadModifier the way a real keyboard delivers
    // it; Return has no modifier.
    QTest::keyClick(list, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QVERIFY(messages->requests.isEmpty());
    QVERIFY(previewWindow->isVisible());
    QCOMPARE(pictureControl()->size(), size);
}

// Esc in the preview window closes it.
void TestPreview::escapeClosesPreview()
{
    doubleClick(mainWindow->sourceFileList(), "a.JPG");
    QVERIFY(previewWindow->isVisible());
    previewWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(previewWindow));
    // Escape goes to whichever widget inside the preview window holds the focus, the way a real
    // key press would.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && focus->window() == previewWindow);
    QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(!previewWindow->isVisible());
    // The next double click shows it again.
    doubleClick(mainWindow->sourceFileList(), "b.Bmp");
    QVERIFY(previewWindow->isVisible());
}

// A double click while the preview shows a picture: hidden, then shown again
// at the new picture's size, fitted anew.
void TestPreview::nextPictureReplacesShownOne()
{
    doubleClick(mainWindow->sourceFileList(), "c.bmp");
    QVERIFY(previewWindow->isVisible());
    // Near the right edge of the 4000-wide desktop; after the next picture the window must be
    // refitted so that its right edge ends at 3999.
    previewWindow->move(3990, 100);
    int hides = 0;
    // Counts hide events, and returns false so every event still reaches the window.
    struct HideCounter : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Hide)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &hides;
    previewWindow->installEventFilter(&counter);
    doubleClick(mainWindow->sourceFileList(), "b.Bmp");
    // Exactly one hide is allowed between the two pictures, then the window shows again.
    QCOMPARE(hides, 1);
    QVERIFY(previewWindow->isVisible());
    QCOMPARE(previewWindow->size(), QSize(12, 34));
    QCOMPARE(previewWindow->frameGeometry().right(), 3999);
}

void TestPreview::nonPictureHidesPreview_data()
{
    QTest::addColumn<bool>("themeList");
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("text in the theme") << true << QByteArray("Trip003.txt");
    QTest::newRow("text in the source") << false << QByteArray("memo.txt");
    QTest::newRow("a video has no preview") << false << QByteArray("clip.mp4");
}

void TestPreview::nonPictureHidesPreview()
{
    QFETCH(bool, themeList);
    QFETCH(QByteArray, entry);
    // A picture is shown first, so the test can prove the non-picture entry hides it without
    // raising any message or resizing the control.
    doubleClick(mainWindow->sourceFileList(), "b.Bmp");
    QVERIFY(previewWindow->isVisible());
    doubleClick(themeList ? static_cast<SortedListBox *>(mainWindow->themeFileList()) : mainWindow->sourceFileList(), entry);
    QVERIFY(!previewWindow->isVisible());
    QVERIFY(messages->requests.isEmpty());
    QCOMPARE(pictureControl()->size(), QSize(12, 34));
}

void TestPreview::failedLoadKeepsPreviewHidden_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("message");
    // A limit in bytes for picture memory while the entry loads; 0 means no limit.
    QTest::addColumn<qsizetype>("memoryLimit"); // for the picture's memory; 0: none

    const QString readError = QString::fromUtf8(Texts::StreamReadError);
    const QString invalid = QString::fromUtf8(Texts::InvalidBitmap);
    QTest::newRow("13-byte bitmap") << QByteArray("short.bmp") << readError << qsizetype(0);
    QTest::newRow("no BM signature") << QByteArray("fake.bmp") << invalid << qsizetype(0);
    QTest::newRow("7 bits per pixel") << QByteArray("nosense.bmp") << invalid << qsizetype(0);
    QTest::newRow("no JPEG") << QByteArray("corrupt.jpg") << failureText(PictureFailure::jpeg(JERR_NO_SOI)) << qsizetype(0);
    QTest::newRow("too large") << QByteArray("huge.jpg") << failureText(PictureLimits::tooLarge(65000, 65000)) << qsizetype(0);
    // Named in the list, gone (or no longer a plain file) when double-clicked.
    QTest::newRow("deleted") << QByteArray("gone.jpg") << QString() << qsizetype(0);
    QTest::newRow("now a folder") << QByteArray("folder.jpg") << QString() << qsizetype(0);
    QTest::newRow("now a pipe") << QByteArray("pipe.jpg") << QString() << qsizetype(0);
    // The picture's memory cannot be had.
    QTest::newRow("memory runs out") << QByteArray("c.bmp") << QStringLiteral("メモリが不足しています") << qsizetype(100);
    // A JPEG whose header reads but whose decoding fails: decoded before the
    // preview shows, its error ends the double click like any other.
    QTest::newRow("quantization table missing") << QByteArray("notable.jpg")
                                                << failureText(PictureFailure::jpeg(JERR_NO_QUANT_TABLE)) << qsizetype(0);
    QTest::newRow("JPEG memory runs out") << QByteArray("a.JPG") << QStringLiteral("メモリが不足しています")
                                          << qsizetype(100);
}

void TestPreview::failedLoadKeepsPreviewHidden()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, message);
    QFETCH(qsizetype, memoryLimit);

    const QByteArray path = tree->at("card/" + entry);
    // These three files were listed as plain JPEGs in init; now they are removed, or replaced with
    // a folder or a pipe, so that they fail only when opened.
    if (entry == "gone.jpg") {
        QVERIFY(::unlink(path.constData()) == 0);
    } else if (entry == "folder.jpg") {
        QVERIFY(::unlink(path.constData()) == 0 && ::mkdir(path.constData(), 0755) == 0);
    } else if (entry == "pipe.jpg") {
        QVERIFY(::unlink(path.constData()) == 0 && ::mkfifo(path.constData(), 0644) == 0);
    }
    // Rows without a text expect the file-open failure for the path, which is known only after the
    // path has been worked out here.
    if (message.isEmpty())
        message = failureText(PictureFailure::fileOpen(path));

    doubleClick(mainWindow->sourceFileList(), "b.Bmp");
    QVERIFY(previewWindow->isVisible());
    const QImage before = pictureControl()->picture().image();

    // The limit is set just for the failing load and lifted before the checks, so that a.JPG below
    // can load.
    PictureMemory::setLimitForTests(memoryLimit);
    doubleClick(mainWindow->sourceFileList(), entry);
    PictureMemory::setLimitForTests(0);
    QCOMPARE(messages->texts(), QStringList{MessageBoxes::withFullStop(message)});
    QCOMPARE(messages->requests.first().kind, MessageBoxes::Kind::Error);
    QVERIFY(!previewWindow->isVisible());
    QCOMPARE(pictureControl()->size(), QSize(12, 34));
    // The same cache key means the control still holds the earlier picture's image: the failed
    // load did not replace it.
    QCOMPARE(pictureControl()->picture().image().cacheKey(), before.cacheKey());

    // The program goes on: the next picture previews, and drawing it shows
    // no error of the failed one.
    doubleClick(mainWindow->sourceFileList(), "a.JPG");
    QVERIFY(previewWindow->isVisible());
    QCOMPARE(pictureControl()->size(), QSize(33, 17));
    // Draws the new picture and runs pending events, so that any late error from the failed load
    // would show up as a second request.
    pictureControl()->grab();
    QCoreApplication::processEvents();
    QCOMPARE(messages->requests.size(), 1);
}

// A damaged file of today's kinds: the message names the reader that failed
// and its numbers, and the preview stays hidden.
void TestPreview::damagedPictureNamesWhatFailed_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("pattern"); // the message, its numbers left open

    // Puts a placeholder in place of %1 and %2, escapes the text as withFullStop formats it, then
    // turns each placeholder into a signed integer pattern and anchors both ends; the placeholder
    // is all letters, so escaping leaves it unchanged.
    const auto pattern = [](const char *text) {
        const QString open = QString::fromUtf8(text).replace(QLatin1String("%1"), QLatin1String("NUMBER")).replace(QLatin1String("%2"), QLatin1String("NUMBER"));
        return QLatin1Char('^') + QRegularExpression::escape(MessageBoxes::withFullStop(open))
                                      .replace(QLatin1String("NUMBER"), QLatin1String("-?\\d+")) + QLatin1Char('$');
    };
    QTest::newRow("HEIC cut short") << QByteArray("cut.heic") << pattern(Texts::HeifError);
    QTest::newRow("RAW scrambled") << QByteArray("scrambled.dng") << pattern(Texts::RawError);
    QTest::newRow("PNG cut short") << QByteArray("cut.png") << pattern(Texts::ImageReaderError);
}

void TestPreview::damagedPictureNamesWhatFailed()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, pattern);

    doubleClick(mainWindow->sourceFileList(), entry);
    const QStringList shown = messages->texts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(QRegularExpression(pattern).match(shown.first()).hasMatch(), qPrintable(shown.first() + " / " + pattern));
    QCOMPARE(messages->requests.first().kind, MessageBoxes::Kind::Error);
    QVERIFY(!previewWindow->isVisible());
}

void TestPreview::noSelectedEntry()
{
    // Row -1 leaves the theme list with no current entry; earlier requests are cleared so that
    // only the handler's message is counted.
    mainWindow->themeFileList()->setCurrentRow(-1);
    messages->requests.clear();
    mainWindow->onThemeFileActivated();
    QCOMPARE(messages->requests.size(), 1);
    QCOMPARE(messages->requests[0].kind, MessageBoxes::Kind::Error);
    // The expected text includes the out-of-range index, -1.
    QCOMPARE(messages->texts(), QStringList{QStringLiteral("リストのインデックスが範囲を超えています (-1)")});
    QVERIFY(!previewWindow->isVisible());
}

int main(int argc, char **argv)
{
    // The application object must exist before the test object and qExec, because the tests create
    // widgets.
    PelmoraApplication app(argc, argv);
    TestPreview test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preview.moc"
