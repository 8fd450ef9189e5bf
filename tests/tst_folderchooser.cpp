// The folder chooser: browsing by double click and Enter, OK giving the open
// folder by its bytes (also a folder whose name is not UTF-8), and the main
// window's commands that open it.
#include "app/common/application.h"
#include "app/mainwindow/mainwindow.h"
#include "app/folderchooser/folderchooser.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sourcelistbox.h"
#include "filingfixture.h"
#include "modalguard.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace Filing;

namespace {

// The tree's entry that stands for the folder, or null.
QTreeWidgetItem *entryFor(QTreeWidget *tree, const QByteArray &folder)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (FolderChooser::folderOf(*it) == folder)
            return *it;
    return nullptr;
}

QStringList shownFiles(const QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

QStringList shownSubFolders(QTreeWidget *tree)
{
    QStringList names;
    QTreeWidgetItem *open = tree->currentItem();
    for (int i = 0; open && i < open->childCount(); ++i)
        names << open->child(i)->text(0);
    return names;
}

// Runs `act` on the chooser once it is open (modal). Whatever happens, the
// chooser does not stay open: a check of `act` that fails, or an `act` that
// leaves it open, closes it and fails the test, which then stops at
// RETURN_IF_FAILED() after the command that opened it. Another modal window
// in its place is closed and fails the test too.
void whenChooserOpens(std::function<void(FolderChooser *)> act)
{
    QTimer::singleShot(0, [act] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<FolderChooser *>(modal);
        if (!dialog) {
            if (modal)
                modal->close();
            QFAIL("the folder chooser did not open");
        }
        ModalGuard::runWhileOpen(dialog, [&] { act(dialog); });
    });
}

} // namespace

class TestSelectDirDlg : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void browse_data();
    void browse();
    void listsByBytes();
    void startsWhereTheLastBrowseEnded();
    void sourceFolderNotUtf8();
    void baseFolderNotUtf8();

private:
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<CurrentDirectory> cwd;
};

void TestSelectDirDlg::init()
{
    tree = std::make_unique<TempTree>();
    QVERIFY(makeDir(tree->at("base")));
    QVERIFY(makeDir(tree->at("card")));
    QVERIFY(makeDir(tree->at("card/DCIM")));
    QVERIFY(makeDir(tree->at("card/.hidden")));
    QVERIFY(makeDir(tree->at("card/caf\xe9")));
    QVERIFY(makeDir(tree->at("card/caf\xe9/100CANON")));
    QVERIFY(writeFile(tree->at("card/caf\xe9/IMG_\xff.jpg"), "x"));
    QVERIFY(writeFile(tree->at("card/caf\xe9/b.jpg"), "x"));
    QVERIFY(writeFile(tree->at("card/memo.txt"), "x"));
    QVERIFY(writeFile(tree->at("card/.secret"), "x"));
    QVERIFY(::symlink("DCIM", tree->at("card/linked").constData()) == 0);
    cwd = std::make_unique<CurrentDirectory>(tree->at("base"));
}

void TestSelectDirDlg::cleanup()
{
    destroyWindows();
    cwd.reset();
    if (tree)
        removeTree(tree->path());
    tree.reset();
}

// Steps on the chooser opened at "card": "open:F" double-clicks the folder F,
// "enter:F" highlights F with a click and presses Enter, "click:F" only
// highlights it; then OK or Cancel. F is relative to the temporary tree, ".."
// for the parent of the open folder.
void TestSelectDirDlg::browse_data()
{
    QTest::addColumn<QByteArrayList>("steps"); // bytes: folder names need not be UTF-8
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("opened"); // the open folder at the end

    QTest::newRow("OK at once") << QByteArrayList{} << true << QByteArray("card");
    QTest::newRow("double click, OK") << QByteArrayList{"open:card/DCIM"} << true << QByteArray("card/DCIM");
    QTest::newRow("Enter, OK") << QByteArrayList{"enter:card/DCIM"} << true << QByteArray("card/DCIM");
    QTest::newRow("not UTF-8, double click") << QByteArrayList{"open:card/caf\xe9"} << true << QByteArray("card/caf\xe9");
    QTest::newRow("not UTF-8, and below it")
        << QByteArrayList{"enter:card/caf\xe9", "open:card/caf\xe9/100CANON"} << true
        << QByteArray("card/caf\xe9/100CANON");
    QTest::newRow("a link to a folder") << QByteArrayList{"open:card/linked"} << true << QByteArray("card/linked");
    QTest::newRow("up to the parent") << QByteArrayList{"open:.."} << true << QByteArray("");
    QTest::newRow("highlighted is not open") << QByteArrayList{"click:card/DCIM"} << true << QByteArray("card");
    QTest::newRow("Cancel") << QByteArrayList{"open:card/DCIM"} << false << QByteArray("card/DCIM");
}

void TestSelectDirDlg::browse()
{
    QFETCH(QByteArrayList, steps);
    QFETCH(bool, ok);
    QFETCH(QByteArray, opened);
    auto path = [this](const QByteArray &relative) { return relative.isEmpty() ? tree->path() : tree->at(relative); };

    FolderChooser dialog;
    dialog.openFolder(tree->at("card"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget *folders = dialog.folderTree();
    for (const QByteArray &step : steps) {
        const QByteArray what = step.left(step.indexOf(':'));
        const QByteArray target = step.mid(step.indexOf(':') + 1);
        const QByteArray folder = target == ".." ? dialog.folder().left(dialog.folder().lastIndexOf('/')) : path(target);
        QTreeWidgetItem *item = entryFor(folders, folder);
        QVERIFY2(item, step.constData());
        folders->scrollToItem(item);
        const QPoint at = folders->visualItemRect(item).center();
        if (what == "open") {
            QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(folders->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, at);
            if (what == "enter")
                QTest::keyClick(folders, Qt::Key_Return);
        }
        QVERIFY(dialog.isVisible()); // Enter in the tree does not confirm
    }
    QTest::mouseClick(ok ? dialog.okButton() : dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.folder(), path(opened));
}

// What the chooser shows of the open folder: its path, the folders from the
// root down, its sub-folders (links to folders too) and its files, greyed;
// hidden entries are left out.
void TestSelectDirDlg::listsByBytes()
{
    FolderChooser dialog;
    dialog.openFolder(tree->at("card"));
    QCOMPARE(dialog.pathLabel()->text(), QFile::decodeName(tree->at("card")));
    QCOMPARE(shownSubFolders(dialog.folderTree()),
             (QStringList{QFile::decodeName("caf\xe9"), "DCIM", "linked"}));
    QCOMPARE(shownFiles(dialog.fileList()), QStringList{"memo.txt"});
    QTreeWidgetItem *root = dialog.folderTree()->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("/"));
    QCOMPARE(FolderChooser::folderOf(root), QByteArray("/"));

    dialog.openFolder(tree->at("card/caf\xe9"));
    QCOMPARE(dialog.folder(), tree->at("card/caf\xe9"));
    QCOMPARE(shownSubFolders(dialog.folderTree()), QStringList{"100CANON"});
    QCOMPARE(shownFiles(dialog.fileList()), (QStringList{"b.jpg", QFile::decodeName("IMG_\xff.jpg")}));
    QCOMPARE(dialog.fileList()->item(0)->flags(), Qt::NoItemFlags);

    // A folder that is gone opens its nearest existing parent.
    dialog.openFolder(tree->at("card/gone/deeper"));
    QCOMPARE(dialog.folder(), tree->at("card"));
}

void TestSelectDirDlg::startsWhereTheLastBrowseEnded()
{
    createWindows();
    QByteArray shownAt;
    whenChooserOpens([&](FolderChooser *dialog) {
        shownAt = dialog->folder();
        dialog->openFolder(tree->at("card/caf\xe9"));
        dialog->reject();
    });
    mainWindow->onChooseSourceFolder();
    RETURN_IF_FAILED();
    QCOMPARE(shownAt, tree->at("base")); // the current directory, first
    QVERIFY(mainWindow->sourceFolder().isEmpty());
    whenChooserOpens([&](FolderChooser *dialog) {
        shownAt = dialog->folder();
        dialog->reject();
    });
    mainWindow->onChooseSourceFolder();
    RETURN_IF_FAILED();
    QCOMPARE(shownAt, tree->at("card/caf\xe9"));
}

// The source folder chosen by the user is a folder whose name is not UTF-8:
// it keeps its bytes, its files are listed, and Enter in the SourceFolder line
// (its text unchanged, or with more typed after it) still names it.
void TestSelectDirDlg::sourceFolderNotUtf8()
{
    createWindows();
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    const QByteArray chosen = tree->at("card/caf\xe9");
    whenChooserOpens([&](FolderChooser *dialog) {
        dialog->openFolder(tree->at("card"));
        QTreeWidget *folders = dialog->folderTree();
        QTreeWidgetItem *item = entryFor(folders, chosen);
        QVERIFY(item);
        const QPoint at = folders->visualItemRect(item).center();
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(folders->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(mainWindow->sourceFolderButton(), Qt::LeftButton);
    RETURN_IF_FAILED();
    QCOMPARE(mainWindow->sourceFolder(), chosen);
    QCOMPARE(mainWindow->sourceFileList()->count(), 2);
    QCOMPARE(mainWindow->sourceFolderEdit()->text(), QFile::decodeName(chosen));

    QVERIFY(writeFile(chosen + "/c.jpg", "x"));
    QLineEdit *edit = mainWindow->sourceFolderEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(mainWindow->sourceFolder(), chosen);
    QCOMPARE(mainWindow->sourceFileList()->count(), 3);

    edit->end(false);
    QTest::keyClicks(edit, "/100CANON/");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(mainWindow->sourceFolder(), chosen + "/100CANON");
    QCOMPARE(edit->text(), QFile::decodeName(chosen + "/100CANON"));
}

// Started in a base folder whose name is not UTF-8, and moved to another by
// the chooser: Enter in the Base Folder line lists the themes of that very
// folder again.
void TestSelectDirDlg::baseFolderNotUtf8()
{
    const QByteArray base = tree->at("b\xe4se");
    QVERIFY(makeDir(base));
    QVERIFY(makeDir(base + "/Trip"));
    CurrentDirectory here(base);
    createWindows();
    QCOMPARE(mainWindow->baseFolder(), base);
    QCOMPARE(mainWindow->themeList()->count(), 1);
    QVERIFY(makeDir(base + "/Holiday"));
    QLineEdit *edit = mainWindow->baseFolderEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(mainWindow->baseFolder(), base);
    QCOMPARE(mainWindow->themeList()->count(), 2);

    const QByteArray other = tree->at("card/caf\xe9");
    whenChooserOpens([&](FolderChooser *dialog) {
        dialog->openFolder(other);
        QTest::keyClick(dialog->folderTree(), Qt::Key_Return); // opens the highlighted folder, no more
        QVERIFY(dialog->isVisible());
        dialog->accept();
    });
    mainWindow->onMoveBaseFolder();
    RETURN_IF_FAILED();
    QCOMPARE(mainWindow->baseFolder(), other);
    QCOMPARE(mainWindow->themeList()->count(), 1);
    QVERIFY(makeDir(other + "/More"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(mainWindow->baseFolder(), other);
    QCOMPARE(mainWindow->themeList()->count(), 2);
}

int main(int argc, char **argv)
{
    PelmoraApplication app(argc, argv);
    TestSelectDirDlg test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderchooser.moc"
