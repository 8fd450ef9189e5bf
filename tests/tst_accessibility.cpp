// What assistive tools are told of each window, read through the toolkit's
// accessibility interfaces: every control on the screen has a name (and not
// a bare "-"), windows are not named after the program file, and the
// controls that carry a hint describe themselves with it.
// (tests/a11y/walk_accessibility.py reads the same from outside the program,
// over the accessibility bus.)
#include "app/common/application.h"
#include "app/common/messageboxes.h"
#include "app/previewwindow/previewwindow.h"
#include "app/widgets/imagecontrol.h"
#include "app/foldernamedialog/foldernamedialog.h"
#include "app/mainwindow/mainwindow.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sourcelistbox.h"
#include "app/aboutbox/aboutbox.h"
#include "testpictures.h"
#include "testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Nodes that may go without a name: layout containers (fillers), frames and
// rows around named controls (panels, such as a message box's row of
// buttons) and lines (separators).
bool mayBeNameless(QAccessible::Role role)
{
    return role == QAccessible::Client || role == QAccessible::Pane || role == QAccessible::Grouping
        || role == QAccessible::Separator;
}

QString describe(QAccessibleInterface *node)
{
    QObject *object = node->object();
    return QStringLiteral("%1 (role %2)")
        .arg(object ? object->objectName() + QLatin1Char(' ') + QLatin1String(object->metaObject()->className())
                    : QStringLiteral("item"))
        .arg(int(node->role()));
}

// Every node on the screen under `node` that has no usable name.
void unnamed(QAccessibleInterface *node, const QString &path, QStringList &found)
{
    if (!node || node->state().invisible)
        return;
    const QString name = node->text(QAccessible::Name).trimmed();
    const QString here = path + QStringLiteral(" > ") + describe(node);
    if (name == QLatin1String("-"))
        found << here + QStringLiteral(": read as \"-\"");
    else if (name.isEmpty() && !mayBeNameless(node->role()))
        found << here + QStringLiteral(": no name");
    for (int i = 0; i < node->childCount(); ++i)
        unnamed(node->child(i), here, found);
}

QStringList unnamedIn(QWidget *window)
{
    QStringList found;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    if (!root)
        return {QStringLiteral("no accessible interface")};
    unnamed(root, QString(), found);
    if (root->text(QAccessible::Name) == PelmoraApplication::title())
        found << QStringLiteral("the window is named after the program file");
    return found;
}

// Runs `check` on the modal window once it is open, then closes it.
void whenModalOpens(std::function<void(QWidget *)> check)
{
    QTimer::singleShot(0, [check] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            QWARN("no modal window opened");
            return;
        }
        check(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    });
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyControlNamed_data();
    void everyControlNamed();
    void namesOfTheMainWindow();
    void previewNamedByFile();

private:
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<CurrentDirectory> cwd;
};

void TestAccessibility::init()
{
    tree = std::make_unique<TempTree>();
    tree->dir("base/Trip");
    tree->file("card/pic.bmp", TestPictures::bmp24(40, 30, qRgb(200, 0, 0)));
    tree->file("card/memo.txt");
    cwd = std::make_unique<CurrentDirectory>(tree->at("base"));
    createWindows(std::make_shared<TestDesktop>(QSize(4000, 3000)));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
}

void TestAccessibility::cleanup()
{
    destroyWindows();
    cwd.reset();
    tree.reset();
}

// Each window as the user opens it; `open` returns once the window has been
// checked (modal ones are checked while open, then closed).
void TestAccessibility::everyControlNamed_data()
{
    QTest::addColumn<QString>("window");
    for (const char *window : {"main window", "main window, lists filled", "folder-name dialog", "about box",
                               "folder chooser", "preview", "notice box", "warning box", "error box"})
        QTest::newRow(window) << QString::fromLatin1(window);
}

void TestAccessibility::everyControlNamed()
{
    QFETCH(QString, window);
    QStringList found{QStringLiteral("not checked")};
    auto checkModal = [&found] { whenModalOpens([&found](QWidget *modal) { found = unnamedIn(modal); }); };

    if (window.startsWith(QLatin1String("main window"))) {
        if (window.endsWith(QLatin1String("filled"))) {
            mainWindow->chooseFolder = [this] { return std::optional<QByteArray>(tree->at("card")); };
            mainWindow->onChooseSourceFolder();
            mainWindow->themeList()->setCurrentRow(0);
            mainWindow->onThemeChosen();
        }
        found = unnamedIn(mainWindow);
    } else if (window == QLatin1String("folder-name dialog")) {
        checkModal();
        mainWindow->newThemeAction()->trigger();
    } else if (window == QLatin1String("about box")) {
        checkModal();
        mainWindow->aboutAction()->trigger();
    } else if (window == QLatin1String("folder chooser")) {
        checkModal();
        QTest::mouseClick(mainWindow->sourceFolderButton(), Qt::LeftButton);
    } else if (window == QLatin1String("preview")) {
        mainWindow->setSourceFolder(tree->at("card"));
        mainWindow->listSourceFiles();
        mainWindow->sourceFileList()->setCurrentRow(mainWindow->sourceFileList()->indexOfName("pic.bmp"));
        mainWindow->onSourceFileActivated();
        QVERIFY(previewWindow->isVisible());
        found = unnamedIn(previewWindow);
    } else if (window == QLatin1String("notice box")) {
        checkModal();
        MessageBoxes::notice(QStringLiteral("フォルダを選択してください。"));
    } else if (window == QLatin1String("warning box")) {
        checkModal();
        MessageBoxes::warningYesCancel(QStringLiteral("Trip は設定済みです。"));
    } else if (window == QLatin1String("error box")) {
        checkModal();
        MessageBoxes::error(QStringLiteral("ビットマップイメージが不正です"));
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

// The names the main window's controls give, and the hints as descriptions.
void TestAccessibility::namesOfTheMainWindow()
{
    struct Expect { const char *object; const char *name; const char *description; };
    const Expect expected[] = {
        {"ListBox1", "テーマ一覧", ""},
        {"ListBox2", "テーマのファイル一覧", ""},
        {"ListBox3", "ソースファイル一覧", ""},
        {"Edit1", "ベースフォルダ", ""},
        {"Edit2", "ソースフォルダ", ""},
        {"CoolBar1", "ベースフォルダの行", ""},
        {"CoolBar1Band2", "ソースフォルダの行", ""},
        {"SpeedButton2", "追加 (Add)", "データファイルリストに追加します"},
        {"SpeedButton1", "ソースフォルダ指定 (SourceFolder)", "ソースフォルダを指定します"},
        {"Label1", "ソースフォルダ: 未指定", ""},
    };
    for (const Expect &e : expected) {
        auto *widget = mainWindow->findChild<QWidget *>(QLatin1String(e.object));
        QVERIFY2(widget, e.object);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(node, e.object);
        QCOMPARE(node->text(QAccessible::Name), QString::fromUtf8(e.name));
        QCOMPARE(node->text(QAccessible::Description), QString::fromUtf8(e.description));
    }
    // The band captions label their edits.
    for (QLineEdit *edit : {mainWindow->baseFolderEdit(), mainWindow->sourceFolderEdit()}) {
        auto *caption = edit->parentWidget()->findChild<QLabel *>();
        QVERIFY(caption);
        QCOMPARE(caption->buddy(), edit);
    }
    // The source folder label says which folder, once chosen.
    mainWindow->chooseFolder = [this] { return std::optional<QByteArray>(tree->at("card")); };
    mainWindow->onChooseSourceFolder();
    QCOMPARE(QAccessible::queryAccessibleInterface(mainWindow->sourceFolderLabel())->text(QAccessible::Name),
             QStringLiteral("ソースフォルダ: ") + QFile::decodeName(tree->at("card")));
}

// The picture in the preview is named by the file shown.
void TestAccessibility::previewNamedByFile()
{
    mainWindow->setSourceFolder(tree->at("card"));
    mainWindow->listSourceFiles();
    mainWindow->sourceFileList()->setCurrentRow(mainWindow->sourceFileList()->indexOfName("pic.bmp"));
    mainWindow->onSourceFileActivated();
    QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(previewWindow->findChild<ImageControl *>("Image1"));
    QVERIFY(picture);
    QCOMPARE(picture->role(), QAccessible::Graphic);
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("pic.bmp"));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(previewWindow);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("画像のプレビュー"));
    QCOMPARE(previewWindow->windowTitle(), QStringLiteral("Form2"));
}

int main(int argc, char **argv)
{
    PelmoraApplication app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
