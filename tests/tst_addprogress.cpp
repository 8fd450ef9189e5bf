// A long Add keeps the window alive: the event loop runs while the copies go
// on, the status bar shows the progress, the commands that would change the
// theme or its folders wait, and Esc or the stop button ends the Add within
// the file being copied, leaving nothing of it. What the Add reports at its
// end is on the disk by then.
#include "app/common/application.h"
#include "core/addjob.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/themefilelistbox.h"
#include "platform/filecopy.h"
#include "platform/filesync.h"
#include "resources/texts.h"
#include "addwait.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using Names = QList<QByteArray>;

class TestAddProgress : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowLivesDuringAdd();
    void stop_data();
    void stop();
    void inputWaitsForTheAdd();
    void flushedBeforeTheEndIsShown();

private:
    void prepare(int files, int size);
    // The source's pace for the Adds of the window.
    void setSourceRate(std::int64_t bytesPerSecond);
    // Clicks Add and waits for its end, running `during` every few
    // milliseconds while the Add runs, until it returns true.
    Names themeFolderNames() const;

    std::unique_ptr<TempTree> tree;
    std::unique_ptr<CurrentDirectory> cwd;
    QByteArray data;
};

void TestAddProgress::init()
{
    tree = std::make_unique<TempTree>();
    tree->dir("base/Trip");
    tree->dir("base/Other");
    tree->dir("src");
    cwd = std::make_unique<CurrentDirectory>(tree->at("base"));
    createWindows();
}

void TestAddProgress::cleanup()
{
    destroyWindows();
    cwd.reset();
    tree.reset();
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestAddProgress::prepare(int files, int size)
{
    for (int i = 1; i <= files; ++i) {
        QByteArray content(size, char('a' + i));
        tree->file("src/IMG_" + QByteArray::number(i) + ".jpg", content);
    }
    mainWindow->themeList()->setCurrentRow(mainWindow->themeList()->indexOfName("Trip"));
    mainWindow->onThemeChosen();
    mainWindow->sourceFolderEdit()->setText(QFile::decodeName(tree->at("src")));
    QTest::keyClick(mainWindow->sourceFolderEdit(), Qt::Key_Return);
    QTest::keyClick(mainWindow->sourceFileList(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(mainWindow->sourceFileList()->selectedCount(), files);
}

void TestAddProgress::setSourceRate(std::int64_t bytesPerSecond)
{
    FileCopy::CopyOptions options;
    options.sourceRate = bytesPerSecond;
    mainWindow->setCopyOptions(options);
}

Names TestAddProgress::themeFolderNames() const
{
    Names names;
    for (const QString &entry : QDir(QFile::decodeName(tree->at("base/Trip"))).entryList(QDir::Files | QDir::Hidden))
        names << QFile::encodeName(entry);
    return names;
}

void TestAddProgress::windowLivesDuringAdd()
{
    prepare(4, 256 * 1024);
    setSourceRate(2 * 1024 * 1024); // 1 MiB takes half a second
    QLabel *label = mainWindow->findChild<QLabel *>("AddProgress");
    QToolButton *stopButton = mainWindow->findChild<QToolButton *>("AddStop");
    QVERIFY(label && !label->isVisible());
    QVERIFY(stopButton && !stopButton->isVisible());
    MessageRecorder messages;

    int turns = 0;
    int turnsBothShown = 0; // the label and the stop button on the screen
    QStringList shown;
    mainWindow->show();
    clickAddWhile([&] {
        ++turns;
        if (label->isVisible() && stopButton->isVisible())
            ++turnsBothShown;
        if (shown.isEmpty() || shown.last() != label->text())
            shown << label->text();
        return false;
    }, 5);

    // The event loop went on while the copies ran, and the progress showed,
    // with the button that stops it.
    QVERIFY2(turns >= 10, qPrintable(QString::number(turns)));
    QVERIFY2(turnsBothShown >= turns / 2, qPrintable(QStringLiteral("%1 of %2").arg(turnsBothShown).arg(turns)));
    QVERIFY(shown.size() >= 2);
    QVERIFY2(shown.first().contains(QStringLiteral("/ 4 ファイル")), qPrintable(shown.first()));
    QVERIFY(!label->isVisible());
    QVERIFY(!stopButton->isVisible());
    // The same copies under the same numbers as ever, and no message.
    QCOMPARE(themeFolderNames(), (Names{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg", "Trip004.jpg"}));
    for (int i = 1; i <= 4; ++i)
        QCOMPARE(TempTree::read(tree->at("base/Trip/Trip00" + QByteArray::number(i) + ".jpg")),
                 QByteArray(256 * 1024, char('a' + i)));
    QCOMPARE(mainWindow->themeFileList()->count(), 4);
    QVERIFY(messages.requests.isEmpty());
}

void TestAddProgress::stop_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Esc") << false;
    QTest::newRow("stop button") << true;
}

void TestAddProgress::stop()
{
    QFETCH(bool, byButton);
    prepare(5, 512 * 1024);
    setSourceRate(1024 * 1024); // half a second a file
    MessageRecorder messages;
    mainWindow->show();
    // Esc goes to the active window, as a user's key does.
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    QElapsedTimer sinceStop;
    clickAddWhile([&] {
        // Once the second file is well under way.
        if (mainWindow->addJob()->progress().bytesDone < 512 * 1024 + 128 * 1024)
            return false;
        sinceStop.start();
        if (byButton)
            QTest::mouseClick(mainWindow->findChild<QToolButton *>("AddStop"), Qt::LeftButton);
        else
            QTest::keyClick(mainWindow->themeFileList(), Qt::Key_Escape);
        return true;
    }, 5);
    // The Add ended within the file, not at its end (a quarter of a second
    // away), and the window told the user.
    QVERIFY2(sinceStop.elapsed() < 200, QByteArray::number(sinceStop.elapsed()).constData());

    // Nothing of the file being copied is left, hidden or not; nothing after
    // it was started, and a stop is no failure: no report.
    QCOMPARE(themeFolderNames(), (Names{"Trip001.jpg"}));
    QCOMPARE(TempTree::read(tree->at("base/Trip/Trip001.jpg")), QByteArray(512 * 1024, char('a' + 1)));
    QCOMPARE(mainWindow->themeFileList()->count(), 1);
    QCOMPARE(messages.texts(), QStringList{QString::fromUtf8(Texts::AddStopped).arg(1)});
}

void TestAddProgress::inputWaitsForTheAdd()
{
    prepare(3, 256 * 1024);
    setSourceRate(2 * 1024 * 1024);
    MessageRecorder messages;
    mainWindow->show();
    const int other = mainWindow->themeList()->indexOfName("Other");
    clickAddWhile([&] {
        // A click on another theme and a key in the edit while the copies run.
        const QRect row = mainWindow->themeList()->visualRect(mainWindow->themeList()->model()->index(other, 0));
        QTest::mouseClick(mainWindow->themeList()->viewport(), Qt::LeftButton, {}, row.center());
        QTest::keyClick(mainWindow->baseFolderEdit(), Qt::Key_X);
        return true;
    }, 5);
    QCOMPARE(mainWindow->themeName(), QByteArray("Trip"));
    QVERIFY(!mainWindow->baseFolderEdit()->text().endsWith(QLatin1Char('x')));
    QCOMPARE(themeFolderNames(), (Names{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"}));
    // Afterwards the window takes input again.
    const QRect row = mainWindow->themeList()->visualRect(mainWindow->themeList()->model()->index(other, 0));
    QTest::mouseClick(mainWindow->themeList()->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(mainWindow->themeName(), QByteArray("Other"));
}

// The notice that ends an Add with a failed copy comes once the copies, their
// names and the report are flushed to the disk.
void TestAddProgress::flushedBeforeTheEndIsShown()
{
    prepare(3, 64 * 1024);
    tree->file("base/Trip/Trip002.jpg", "taken by another program");
    QList<FileSync::Counts> atNotice;
    MessageBoxes::setInterceptor([&](const MessageBoxes::Request &) {
        atNotice << FileSync::counts();
        return int(DialogResult::Ok);
    });
    const FileSync::Counts before = FileSync::counts();
    mainWindow->show();
    QTest::mouseClick(mainWindow->addButton(), Qt::LeftButton);
    QVERIFY(waitForAdd());
    MessageBoxes::setInterceptor({});
    QCOMPARE(atNotice.size(), 1);
    QCOMPARE(atNotice.first().fileSystems - before.fileSystems, std::int64_t(1));
    QCOMPARE(atNotice.first().folders - before.folders, std::int64_t(1));
    QCOMPARE(themeFolderNames(), (Names{"MisCopy.txt", "Trip001.jpg", "Trip002.jpg", "Trip003.jpg"}));
}

int main(int argc, char **argv)
{
    PelmoraApplication app(argc, argv);
    TestAddProgress test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addprogress.moc"
