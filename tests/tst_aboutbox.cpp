/*
 * Tests the about box as createWindows() makes it, with the working directory inside a fresh
 * temporary tree for each test. execWith() schedules the checks to run once the box's modal loop
 * is going and returns what exec() gave; each check ends by closing the box so exec() can return.
 * The tests cover its layout, how each way of closing it answers, that Escape leaves it open,
 * where it appears the first and second time, and that the help menu opens it modally.
 */
#include "app/common/application.h"
#include "app/forms.h"
#include "app/mainwindow/mainwindow.h"
#include "modalguard.h"
#include "testsupport.h"
#include "app/aboutbox/aboutbox.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

// The about box as the program creates it, on a temporary base folder.
class TestAboutBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layout();
    void result_data();
    void result();
    void escapeDoesNotClose();
    void centredFirstThenWhereLeft();
    void helpMenuOpensItModally();

private:
    // Runs the box modally; `whileOpen` acts on it once it is up.
    int execWith(const std::function<void()> &whileOpen);

    // init() builds these in order, and cleanup() tears them down in reverse: the windows go
    // first, then the working directory leaves the tree, and only then is the tree removed.
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<CurrentDirectory> cwd;
};

void TestAboutBox::init()
{
    tree = std::make_unique<TempTree>();
    cwd = std::make_unique<CurrentDirectory>(tree->path());
    createWindows();
}

void TestAboutBox::cleanup()
{
    destroyWindows();
    cwd.reset();
    tree.reset();
}

int TestAboutBox::execWith(const std::function<void()> &whileOpen)
{
    // A check that fails while the box is open closes it (see modalguard.h).
    QTimer::singleShot(0, aboutBox, [whileOpen] {
        // The zero timer fires only once exec() has started its loop; aboutBox as context drops
        // the timer if the box is gone first.
        ModalGuard::runWhileOpen(aboutBox, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(aboutBox));
            whileOpen();
        });
    });
    return aboutBox->exec();
}

void TestAboutBox::layout()
{
    QCOMPARE(aboutBox->objectName(), QStringLiteral("AboutBox"));
    QCOMPARE(aboutBox->windowTitle(), QStringLiteral("バージョン情報"));
    QCOMPARE(aboutBox->size(), QSize(298, 213));
    QCOMPARE(aboutBox->productName()->text(), QStringLiteral("ペルモラ"));
    QCOMPARE(aboutBox->productName()->font().pixelSize(), 24);
    QCOMPARE(aboutBox->version()->text(), QStringLiteral("0.1"));
    QCOMPARE(aboutBox->comments()->text(), QStringLiteral("テーマ毎に連番をつけてコピー！"));
    QCOMPARE(aboutBox->comments()->font().pixelSize(), 16);
    QVERIFY(!aboutBox->copyright()->text().isEmpty());
    QCOMPARE(aboutBox->okButton()->text(), QStringLiteral("OK"));
    QVERIFY(aboutBox->okButton()->isDefault());
    // The program's icon, its 32 x 32 image shown at that size.
    QCOMPARE(aboutBox->programIcon()->size(), QSize(32, 32));
    // Compared premultiplied, as a pixmap holds it: the icon's edges are
    // partly transparent, and those pixels do not survive a way back.
    QCOMPARE(aboutBox->programIcon()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             QImage(QStringLiteral(":/icons/pelmora-32.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QVERIFY(!(aboutBox->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // The labels are wide enough for their texts in the font found here.
    for (QLabel *label : {aboutBox->productName(), aboutBox->version(), aboutBox->copyright(), aboutBox->comments()})
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
}

void TestAboutBox::result_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("expected");
    // The codes for how are 0 a click on OK, 1 the Return key, anything else close().
    QTest::newRow("OK clicked") << 0 << 1;
    QTest::newRow("Enter") << 1 << 1;
    // Closing by the window's close box is expected to answer 2, not QDialog::Rejected's 0.
    QTest::newRow("close box") << 2 << 2;
}

void TestAboutBox::result()
{
    QFETCH(int, how);
    QFETCH(int, expected);
    const int result = execWith([how] {
        switch (how) {
        case 0: QTest::mouseClick(aboutBox->okButton(), Qt::LeftButton); break;
        case 1: QTest::keyClick(aboutBox, Qt::Key_Return); break;
        default: aboutBox->close(); break;
        }
    });
    QCOMPARE(result, expected);
    QVERIFY(!aboutBox->isVisible());
}

void TestAboutBox::escapeDoesNotClose()
{
    bool stillOpen = false;
    const int result = execWith([&stillOpen] {
        // Escape is sent to the box and to the button that has focus, and pending events are
        // processed before the box is checked.
        QTest::keyClick(aboutBox, Qt::Key_Escape);
        QTest::keyClick(aboutBox->okButton(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        stillOpen = aboutBox->isVisible();
        // OK ends the modal loop, which is why the result must be 1.
        aboutBox->okButton()->click();
    });
    QVERIFY(stillOpen);
    QCOMPARE(result, 1);
}

void TestAboutBox::centredFirstThenWhereLeft()
{
    QRect first;
    execWith([&first] {
        first = aboutBox->frameGeometry();
        // The box is moved by a known offset so the second opening can be matched against it.
        aboutBox->move(first.topLeft() + QPoint(-37, 21));
        aboutBox->okButton()->click();
    });
    const QRect screen = aboutBox->screen()->geometry();
    // A one-pixel tolerance covers halving odd sizes.
    QVERIFY2(qAbs(first.center().x() - screen.center().x()) <= 1
                 && qAbs(first.center().y() - screen.center().y()) <= 1,
             qPrintable(QStringLiteral("centre %1,%2 on a screen centred at %3,%4")
                            .arg(first.center().x()).arg(first.center().y())
                            .arg(screen.center().x()).arg(screen.center().y())));

    QPoint second;
    execWith([&second] {
        second = aboutBox->frameGeometry().topLeft();
        aboutBox->okButton()->click();
    });
    // The second showing keeps the place where the box was left rather than centring again.
    QCOMPARE(second, first.topLeft() + QPoint(-37, 21));
}

// "バージョン情報(&A)" opens the box modally; the main window takes no input.
void TestAboutBox::helpMenuOpensItModally()
{
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    bool modal = false;
    QTimer::singleShot(0, aboutBox, [&modal] {
        ModalGuard::runWhileOpen(aboutBox, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(aboutBox));
            // The box must be both modal and Qt's active modal widget, so the main window takes no
            // input while it is open.
            modal = aboutBox->isModal() && QApplication::activeModalWidget() == aboutBox;
            aboutBox->okButton()->click();
        });
    });
    mainWindow->aboutAction()->trigger();
    // A check failing inside the timer's lambda does not stop this function, so the test stops
    // here before reading modal.
    RETURN_IF_FAILED();
    QVERIFY(modal);
    QVERIFY(!aboutBox->isVisible());
}

int main(int argc, char **argv)
{
    // The application object is made first, since the windows need it before any test builds them.
    PelmoraApplication app(argc, argv);
    TestAboutBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_aboutbox.moc"
