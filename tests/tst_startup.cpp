#include "app/common/application.h"
#include "app/forms.h"
#include "app/previewwindow/previewwindow.h"
#include "app/foldernamedialog/foldernamedialog.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sortednamemodel.h"
#include "app/filelists/sourcelistbox.h"
#include "core/themelisting.h"
#include "app/aboutbox/aboutbox.h"
#include "modalguard.h"
#include "testpictures.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

// What the program does at start and what it leaves for later: the main
// window alone is made (the dialogs and the preview when a command first
// opens them), and a theme list read on a thread of its own while the window
// is built is the list the window would have read itself.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void onlyTheMainWindowAtStart();
    void dialogsMadeOnFirstUseAndKept();
    void previewMadeOnFirstPicture();
    void earlyListingIsTheWindowsOwn_data();
    void earlyListingIsTheWindowsOwn();
    void earlyListingOfAnotherFolderIgnored();
    void programIconAtEverySize_data();
    void programIconAtEverySize();
    void iconGivenOnceTheMainWindowIsDrawn();

private:
    // The theme list's names, in their order.
    static std::vector<QByteArray> themes(const Forms &forms)
    {
        return forms.mainWindow()->themeList()->names()->names();
    }
    // Runs a command that opens a modal dialog, checks the dialog then open
    // with `whileOpen` and closes it with Cancel (or Enter).
    static void runModal(QAction *command, const std::function<void(QDialog *)> &whileOpen);

    std::unique_ptr<TempTree> tree;
    std::unique_ptr<CurrentDirectory> cwd;
};

void TestStartup::init()
{
    tree = std::make_unique<TempTree>();
    cwd = std::make_unique<CurrentDirectory>(tree->path());
}

void TestStartup::cleanup()
{
    cwd.reset();
    tree.reset();
}

void TestStartup::runModal(QAction *command, const std::function<void(QDialog *)> &whileOpen)
{
    bool opened = false;
    QTimer::singleShot(0, qApp, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        opened = true;
        ModalGuard::runWhileOpen(dialog, [&] {
            whileOpen(dialog);
            dialog->done(QDialog::Rejected);
        });
    });
    command->trigger();
    QVERIFY(opened);
}

void TestStartup::onlyTheMainWindowAtStart()
{
    tree->dir("Trip");
    Forms forms;
    QVERIFY(!forms.hasFolderNameDialog());
    QVERIFY(!forms.hasAboutBox());
    QVERIFY(!forms.hasPreviewWindow());
    // Nothing of theirs exists anywhere: no child of the main window, no
    // window of its own.
    QVERIFY(forms.mainWindow()->findChildren<QDialog *>().isEmpty());
    for (QWidget *window : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<PreviewWindow *>(window));
        QVERIFY(!qobject_cast<FolderNameDialog *>(window));
        QVERIFY(!qobject_cast<AboutBox *>(window));
    }
    // The main window itself is whole: its theme list is filled.
    QCOMPARE(forms.mainWindow()->themeList()->count(), 1);
}

void TestStartup::dialogsMadeOnFirstUseAndKept()
{
    Forms forms;
    MainWindow *window = forms.mainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // The about box: made by the first "A1", owned by the main window, the
    // same box at the next showing.
    AboutBox *firstAbout = nullptr;
    runModal(window->aboutAction(), [&](QDialog *dialog) {
        firstAbout = qobject_cast<AboutBox *>(dialog);
        QVERIFY(firstAbout);
        QCOMPARE(firstAbout->parentWidget(), window);
        QCOMPARE(firstAbout->objectName(), QStringLiteral("AboutBox"));
    });
    RETURN_IF_FAILED();
    QVERIFY(forms.hasAboutBox());
    QCOMPARE(forms.aboutBox(), firstAbout);
    runModal(window->aboutAction(), [&](QDialog *dialog) { QCOMPARE(dialog, firstAbout); });
    RETURN_IF_FAILED();

    // The folder-name dialog: made by the first "N2", and the one instance
    // from then on (the name it holds lives in it from one showing to the
    // next).
    QVERIFY(!forms.hasFolderNameDialog());
    FolderNameDialog *firstAsk = nullptr;
    runModal(window->newThemeAction(), [&](QDialog *dialog) {
        firstAsk = qobject_cast<FolderNameDialog *>(dialog);
        QVERIFY(firstAsk);
        QCOMPARE(firstAsk->parentWidget(), window);
        QCOMPARE(firstAsk->objectName(), QStringLiteral("NewFolderDlg"));
    });
    RETURN_IF_FAILED();
    QCOMPARE(forms.folderNameDialog(), firstAsk);
    runModal(window->newThemeAction(), [&](QDialog *dialog) { QCOMPARE(dialog, firstAsk); });
    RETURN_IF_FAILED();
    QVERIFY(!forms.hasPreviewWindow());
}

void TestStartup::previewMadeOnFirstPicture()
{
    const QByteArray source = tree->dir("card");
    tree->file("card/a.jpg", TestPictures::jpeg(TestPictures::JpegKind::Colour, 40, 30));
    Forms forms(std::make_shared<TestDesktop>());
    MainWindow *window = forms.mainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->sourceFolderEdit()->setText(QFile::decodeName(source));
    QTest::keyClick(window->sourceFolderEdit(), Qt::Key_Return);
    QCOMPARE(window->sourceFileList()->count(), 1);
    QVERIFY(!forms.hasPreviewWindow());

    window->sourceFileList()->setFocus();
    window->sourceFileList()->setCurrentIndex(window->sourceFileList()->model()->index(0, 0));
    QTest::keyClick(window->sourceFileList(), Qt::Key_Return);
    QVERIFY(forms.hasPreviewWindow());
    PreviewWindow *preview = forms.previewWindow();
    QVERIFY(preview->isVisible());
    QVERIFY(preview->isWindow());
    QVERIFY(!preview->parentWidget());
    QCOMPARE(preview->windowTitle(), QStringLiteral("Form2"));
}

void TestStartup::earlyListingIsTheWindowsOwn_data()
{
    QTest::addColumn<QByteArrayList>("folders");
    QTest::addColumn<QByteArrayList>("files");

    QTest::newRow("empty") << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("one") << QByteArrayList{"Trip"} << QByteArrayList{};
    // Numbers by value, letter case ignored, ties by bytes, Japanese, names
    // that are not UTF-8; files and hidden folders are no themes.
    QTest::newRow("order") << QByteArrayList{"Trip10", "trip9", "Trip9", "Trip100", "旅行", "花", "かぞく", "Zoo",
                                             "\xff\xfe" "bad", ".hidden"}
                           << QByteArrayList{"Trip1", "notes.txt"};
}

void TestStartup::earlyListingIsTheWindowsOwn()
{
    QFETCH(QByteArrayList, folders);
    QFETCH(QByteArrayList, files);
    for (const QByteArray &folder : folders)
        tree->dir(folder);
    for (const QByteArray &file : files)
        tree->file(file);
    // A read-only folder is left out of the theme list; the early listing
    // leaves it out too.
    if (!folders.isEmpty()) {
        const QByteArray readOnly = tree->dir("Locked");
        QCOMPARE(::chmod(readOnly.constData(), 0555), 0);
    }

    std::vector<QByteArray> ownListing;
    {
        Forms forms;
        ownListing = themes(forms);
    }
    Forms early(DesktopGeometry::screens(), ThemeListing::start(tree->path()));
    QCOMPARE(themes(early), ownListing);
    QCOMPARE(early.mainWindow()->baseFolder(), tree->path());
    QCOMPARE(int(ownListing.size()), int(folders.size() - folders.count(".hidden")));
}

void TestStartup::earlyListingOfAnotherFolderIgnored()
{
    tree->dir("here/Mine");
    tree->dir("elsewhere/Theirs");
    tree->dir("elsewhere/Others");
    CurrentDirectory here(tree->at("here"));
    Forms forms(DesktopGeometry::screens(), ThemeListing::start(tree->at("elsewhere")));
    QCOMPARE(themes(forms), std::vector<QByteArray>{"Mine"});
    // Later listings are the window's own, as ever.
    QVERIFY(::mkdir(tree->at("here/Yours").constData(), 0755) == 0);
    forms.mainWindow()->refreshThemeList();
    QCOMPARE(themes(forms), (std::vector<QByteArray>{"Mine", "Yours"}));
}

// The program's icon, read when first asked for: at each size the picture of
// that size's file, and every size offered.
void TestStartup::programIconAtEverySize_data()
{
    QTest::addColumn<int>("side");
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", side) << side;
}

void TestStartup::programIconAtEverySize()
{
    QFETCH(int, side);
    const QIcon icon = PelmoraApplication::programIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(side, side)));
    QCOMPARE(icon.availableSizes().size(), 7);
    // Compared premultiplied, as a pixmap holds it.
    const QImage file = QImage(QStringLiteral(":/icons/pelmora-%1.png").arg(side));
    QVERIFY(!file.isNull());
    QCOMPARE(icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             file.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QCOMPARE(icon.actualSize(QSize(side, side)), QSize(side, side));
}

// Every window gets the program's icon once the main window, just shown, has
// been first drawn; not before, so that decoding it never holds that drawing
// back.
void TestStartup::iconGivenOnceTheMainWindowIsDrawn()
{
    QApplication::setWindowIcon(QIcon());
    Forms forms;
    MainWindow *window = forms.mainWindow();
    window->show();
    pelmoraApp()->giveIconOnceShown(window);
    QVERIFY(QApplication::windowIcon().isNull());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(QApplication::windowIcon().availableSizes().size(), 7);
    QCOMPARE(window->windowIcon().availableSizes().size(), 7);
    QCOMPARE(QApplication::windowIcon().pixmap(QSize(32, 32), 1.0).toImage(),
             PelmoraApplication::programIcon().pixmap(QSize(32, 32), 1.0).toImage());
}

int main(int argc, char **argv)
{
    PelmoraApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
