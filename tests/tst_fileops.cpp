/*
 * Tests the platform file operations against a real temporary tree: making folders, moving files
 * and folders without replacing anything, flushing, private folders and writing a whole file. Each
 * data row names what occupies the target name. prepareTarget builds that state before the call,
 * and checkTargetUntouched then checks that a refused operation left it exactly as it was. moveOf
 * turns a row's way of moving into one of three move functions, so every case runs against each
 * way. The flush test reads the FileSync counters before and after each call.
 */
#include "platform/fileops.h"
#include "platform/filesync.h"
#include "platform/privatefiles.h"
#include "tempfolder.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace {

enum class Kind { Missing, File, Folder };

// Uses lstat, so a link is judged as itself and not by its target. Any failure of lstat, not only
// a missing path, reads as Missing.
Kind kindOf(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return Kind::Missing;
    // Anything that is not a folder, links and special files included, counts as File.
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
}

using Move = std::function<FileOutcome(const QByteArray &, const QByteArray &)>;

// The move as the program calls it, and the way it takes where the file
// system refuses the no-replace flag.
Move moveOf(const QString &how)
{
    if (how == QLatin1String("link"))
        return FileOps::moveFileByLink;
    if (how == QLatin1String("placeholder"))
        return FileOps::moveFolderByPlaceholder;
    // Any other name, which is "renameat2" in the rows, gets the plain no-replace move.
    return FileOps::moveNoReplace;
}

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT
private slots:
    void createFolder_data();
    void createFolder();
    void moveFile_data();
    void moveFile();
    void moveFolder_data();
    void moveFolder();
    void flush_data();
    void flush();
    void privateFolders();
    void writeWhole_data();
    void writeWhole();
};

// What holds the target name before the operation.
//   "free"          nothing
//   "file"          a file with other bytes
//   "empty folder"  an empty folder (a plain rename() of a folder replaces it)
//   "full folder"   a folder with a file in it
//   "no parent"     the folder meant to hold the target is missing
static void prepareTarget(TempTree &tree, const QString &target)
{
    // "free" and "no parent" leave the tree as it is; "no parent" differs only in the path the
    // test aims at.
    if (target == QLatin1String("file"))
        tree.file("to", "other bytes");
    else if (target == QLatin1String("empty folder"))
        tree.dir("to");
    else if (target == QLatin1String("full folder"))
        tree.file("to/keep.jpg", "kept");
}

static void checkTargetUntouched(TempTree &tree, const QString &target)
{
    if (target == QLatin1String("file")) {
        QCOMPARE(TempTree::read(tree.at("to")), QByteArray("other bytes"));
    } else if (target == QLatin1String("empty folder")) {
        QCOMPARE(kindOf(tree.at("to")), Kind::Folder);
        // rmdir succeeds only on an empty folder, so 0 here proves nothing was put inside. It also
        // removes the folder.
        QCOMPARE(::rmdir(tree.at("to").constData()), 0); // still empty
    } else if (target == QLatin1String("full folder")) {
        QCOMPARE(TempTree::read(tree.at("to/keep.jpg")), QByteArray("kept"));
        // The source must not have been placed inside the existing folder as "to/from".
        QCOMPARE(kindOf(tree.at("to/from")), Kind::Missing);
    } else {
        // For "free" and "no parent", nothing may appear at "to".
        QCOMPARE(kindOf(tree.at("to")), Kind::Missing);
    }
}

void TestFileOps::createFolder_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("created");
    QTest::newRow("free") << QString("free") << true;
    QTest::newRow("taken by a file") << QString("file") << false;
    QTest::newRow("taken by an empty folder") << QString("empty folder") << false;
    QTest::newRow("taken by a folder with files") << QString("full folder") << false;
}

void TestFileOps::createFolder()
{
    QFETCH(QString, target);
    QFETCH(bool, created);
    TempTree tree;
    prepareTarget(tree, target);
    // Any existing entry, even an empty folder, makes the creation fail.
    QCOMPARE(FileOps::createFolder(tree.at("to")).ok(), created);
    if (created)
        QCOMPARE(kindOf(tree.at("to")), Kind::Folder);
    else
        checkTargetUntouched(tree, target);
}

void TestFileOps::moveFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<bool>("moved");
    // Every case runs once for each way of moving, so both ways must give the same outcome.
    for (const char *how : {"renameat2", "link"}) {
        const QString h = QString::fromLatin1(how);
        QTest::addRow("%s: free", how) << h << QString("free") << true << true;
        QTest::addRow("%s: taken by a file", how) << h << QString("file") << true << false;
        // A file must not replace even an empty folder.
        QTest::addRow("%s: taken by a folder", how) << h << QString("empty folder") << true << false;
        // With no source the move fails and nothing appears at the target.
        QTest::addRow("%s: missing source", how) << h << QString("free") << false << false;
    }
}

void TestFileOps::moveFile()
{
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(bool, sourceExists);
    QFETCH(bool, moved);
    TempTree tree;
    // The length is given explicitly, so the bytes after the NUL are kept instead of being cut at
    // the first zero. The content is then compared as raw bytes.
    const QByteArray picture("\xff\xd8picture bytes\0with a NUL", 24);
    if (sourceExists)
        tree.file("from", picture);
    prepareTarget(tree, target);

    QCOMPARE(moveOf(how)(tree.at("from"), tree.at("to")).ok(), moved);
    if (moved) {
        QCOMPARE(TempTree::read(tree.at("to")), picture);
        // It is a move, not a copy: the source name must be gone.
        QCOMPARE(kindOf(tree.at("from")), Kind::Missing);
        return;
    }
    // On refusal both names keep what they held.
    checkTargetUntouched(tree, target);
    if (sourceExists)
        QCOMPARE(TempTree::read(tree.at("from")), picture);
}

void TestFileOps::moveFolder_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<bool>("moved");
    for (const char *how : {"renameat2", "placeholder"}) {
        const QString h = QString::fromLatin1(how);
        QTest::addRow("%s: free", how) << h << QString("free") << true << true;
        QTest::addRow("%s: taken by an empty folder", how) << h << QString("empty folder") << true << false;
        QTest::addRow("%s: taken by a folder with files", how) << h << QString("full folder") << true << false;
        QTest::addRow("%s: taken by a file", how) << h << QString("file") << true << false;
        QTest::addRow("%s: missing source", how) << h << QString("free") << false << false;
        // The target's parent "gone" is never created, so the move has nowhere to land.
        QTest::addRow("%s: missing parent", how) << h << QString("no parent") << true << false;
    }
}

void TestFileOps::moveFolder()
{
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(bool, sourceExists);
    QFETCH(bool, moved);
    TempTree tree;
    if (sourceExists) {
        tree.file("from/Trip001.jpg", "one");
        tree.file("from/sub/note.txt", "note");
    }
    prepareTarget(tree, target);
    // Only "no parent" aims into the missing folder "gone"; every other row aims at "to".
    const QByteArray to = target == QLatin1String("no parent") ? tree.at("gone/to") : tree.at("to");

    QCOMPARE(moveOf(how)(tree.at("from"), to).ok(), moved);
    if (moved) {
        QCOMPARE(TempTree::read(tree.at("to/Trip001.jpg")), QByteArray("one"));
        QCOMPARE(TempTree::read(tree.at("to/sub/note.txt")), QByteArray("note"));
        QCOMPARE(kindOf(tree.at("from")), Kind::Missing);
        return;
    }
    // A failed move leaves no placeholder behind and touches nothing.
    checkTargetUntouched(tree, target);
    // The move must not create the missing parent on its way.
    QCOMPARE(kindOf(tree.at("gone")), Kind::Missing);
    if (sourceExists) {
        QCOMPARE(TempTree::read(tree.at("from/Trip001.jpg")), QByteArray("one"));
        QCOMPARE(TempTree::read(tree.at("from/sub/note.txt")), QByteArray("note"));
    }
}

// Flushing a folder, the folder holding a path, or a whole file system: what
// it is given decides the outcome, and every call is counted where the tests
// of the filing operations look.
void TestFileOps::flush_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QByteArray>("path");
    // The errno value expected in outcome.systemError.
    QTest::addColumn<int>("error"); // 0: done
    QTest::newRow("folder") << QString("folder") << QByteArray("theme") << 0;
    // This folder name is not valid UTF-8, so it has to be made and removed by its bytes.
    QTest::newRow("folder with a name not UTF-8") << QString("folder") << QByteArray("\x83\x65") << 0;
    QTest::newRow("missing folder") << QString("folder") << QByteArray("gone") << ENOENT;
    QTest::newRow("a file is no folder") << QString("folder") << QByteArray("theme/Trip001.jpg") << ENOTDIR;
    // "parent" flushes the folder that holds the path, which is the tree's root for "theme".
    QTest::newRow("parent of a new file") << QString("parent") << QByteArray("theme/Trip001.jpg") << 0;
    QTest::newRow("parent of a new folder") << QString("parent") << QByteArray("theme") << 0;
    QTest::newRow("parent missing") << QString("parent") << QByteArray("gone/Trip001.jpg") << ENOENT;
    QTest::newRow("file system of a folder") << QString("file system") << QByteArray("theme") << 0;
    // Even a file-system flush needs an existing path to find the file system.
    QTest::newRow("file system of a missing path") << QString("file system") << QByteArray("gone") << ENOENT;
}

void TestFileOps::flush()
{
    QFETCH(QString, what);
    QFETCH(QByteArray, path);
    QFETCH(int, error);
    TempTree tree;
    tree.file("theme/Trip001.jpg", "one");
    // Turning the path into text and back changes bytes that are not UTF-8, so a mismatch marks a
    // name that must be made with mkdir directly.
    const bool byBytes = !QString::fromUtf8(path).toUtf8().startsWith(path);
    if (byBytes) // QTemporaryDir makes and removes folders by UTF-8 names only
        QVERIFY(::mkdir(tree.at(path).constData(), 0755) == 0);
    const FileSync::Counts before = FileSync::counts();
    FileOutcome outcome;
    if (what == QLatin1String("folder"))
        outcome = FileSync::flushFolder(tree.at(path));
    else if (what == QLatin1String("parent"))
        outcome = FileSync::flushParentOf(tree.at(path));
    else
        outcome = FileSync::flushFileSystem(tree.at(path));
    // Success and a zero systemError must go together.
    QCOMPARE(outcome.ok(), error == 0);
    QCOMPARE(outcome.systemError, error);
    const FileSync::Counts after = FileSync::counts();
    const bool fileSystem = what == QLatin1String("file system");
    // Every call counts exactly one flush, even when it fails: a file-system flush in fileSystems,
    // the other two kinds in folders.
    QCOMPARE(after.fileSystems - before.fileSystems, std::int64_t(fileSystem ? 1 : 0));
    QCOMPARE(after.folders - before.folders, std::int64_t(fileSystem ? 0 : 1));
    // The tree's own cleanup cannot remove a folder with this name, so it is removed here.
    if (byBytes)
        QVERIFY(::rmdir(tree.at(path).constData()) == 0);
}

// Lets FileOutcome be used as a test data column, which writeWhole_data needs.
Q_DECLARE_METATYPE(FileOutcome)

static mode_t modeOf(const QByteArray &path)
{
    struct stat st;
    // Keeps only the permission and special-mode bits. A failed stat gives 0, which none of the
    // expected modes equals.
    return ::stat(path.constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The thumbnail cache's folders: made with those above them, this user's
// alone; a file in the way is told, not replaced.
void TestFileOps::privateFolders()
{
    TempTree tree;
    QVERIFY(PrivateFiles::makeFolders(tree.at("cache/thumbnails/normal")).ok());
    // The folders made above the last one get mode 0700 as well.
    QCOMPARE(modeOf(tree.at("cache")), mode_t(0700));
    QCOMPARE(modeOf(tree.at("cache/thumbnails/normal")), mode_t(0700));
    // A second call on folders that already exist still succeeds.
    QVERIFY(PrivateFiles::makeFolders(tree.at("cache/thumbnails/normal")).ok()); // there already

    tree.file("taken", "a file");
    const FileOutcome blocked = PrivateFiles::makeFolders(tree.at("taken/normal"));
    // The file standing where a folder is needed makes the outcome Taken, with ENOTDIR, and the
    // file keeps its bytes.
    QCOMPARE(blocked.kind, FileOutcome::Kind::Taken);
    QCOMPARE(blocked.systemError, ENOTDIR);
    QCOMPARE(TempTree::read(tree.at("taken")), QByteArray("a file"));
}

void TestFileOps::writeWhole_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<FileOutcome>("expected");
    QTest::newRow("free") << "free" << FileOutcome::done();
    // An existing file is replaced as a whole, so this row succeeds like "free".
    QTest::newRow("file") << "file" << FileOutcome::done(); // replaced whole
    QTest::newRow("full folder") << "full folder" << FileOutcome::failed(EISDIR);
    // A missing parent is not made; the file is reported as not created.
    QTest::newRow("no parent") << "no parent" << FileOutcome::failed(ENOENT, FileOutcome::Kind::NotCreated);
}

// A file written whole through a temporary beside it: the name holds the new
// bytes, mode 0600, or what it held before; no temporary is left either way.
void TestFileOps::writeWhole()
{
    QFETCH(QString, target);
    QFETCH(FileOutcome, expected);
    TempTree tree;
    prepareTarget(tree, target);
    // Only "no parent" writes into the missing folder "missing".
    const QByteArray to = target == QLatin1String("no parent") ? tree.at("missing/to") : tree.at("to");
    QCOMPARE(PrivateFiles::writeWhole(to, "new bytes"), expected);
    if (expected.ok()) {
        QCOMPARE(TempTree::read(to), QByteArray("new bytes"));
        // The new file gets mode 0600 even when it replaces a file that had other bits.
        QCOMPARE(modeOf(to), mode_t(0600));
        // readWhole returns an optional, which is empty when the read fails; the written bytes
        // must read back through it too.
        QCOMPARE(PrivateFiles::readWhole(to).value_or(QByteArray()), QByteArray("new bytes"));
    } else if (target == QLatin1String("full folder")) {
        QCOMPARE(TempTree::read(tree.at("to/keep.jpg")), QByteArray("kept"));
    }
    // Counts every file at the tree's top, hidden ones included. The count is one when the target
    // ends as a file and zero otherwise, so no temporary is left beside it.
    QCOMPARE(QDir(QFile::decodeName(tree.path())).entryList(QDir::Files | QDir::Hidden).size(),
             target == QLatin1String("file") || target == QLatin1String("free") ? 1 : 0);
    // Reading a path under a missing folder gives no value rather than empty bytes.
    QVERIFY(!PrivateFiles::readWhole(tree.at("missing/to")));
}

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
