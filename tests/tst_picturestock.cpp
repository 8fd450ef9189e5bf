// The picture stock on its own, with no window: listing, Add's numbering and
// report, creating and renaming themes. The window tests run the same tables
// through the main window.
#include "core/picturestock.h"
#include "filingfixture.h"
#include "filingtables.h"
#include "platform/collation.h"
#include "platform/filecopy.h"
#include "platform/fileoutcome.h"
#include "platform/findfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using FilingTables::Names;
Q_DECLARE_METATYPE(PictureStock::ThemeChange)

namespace {

Names sortedByBytes(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The names in a folder by their bytes, sorted by bytes.
Names folderNames(const QByteArray &folder)
{
    Names names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    return sortedByBytes(names);
}

Names toNames(const std::vector<QByteArray> &names)
{
    return Names(names.begin(), names.end());
}

// As the lists show them: in the one collation of every list.
std::vector<QByteArray> inListOrder(std::vector<QByteArray> names)
{
    NameCollation::instance().sort(names);
    return names;
}

} // namespace

class TestPictureStock : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listings();
    void numbering_data();
    void numbering();
    void stopAfterAFile();
    void themeNames_data();
    void themeNames();
    void renameRenumbers();
    void failedMoveRenumbersNothing();

private:
    std::unique_ptr<TempTree> tree;
    PictureStock stock;
};

void TestPictureStock::init()
{
    tree = std::make_unique<TempTree>();
    tree->dir("base");
    tree->dir("src");
    stock.setBaseFolder(tree->at("base"));
    stock.setSourceFolder(tree->at("src"));
}

void TestPictureStock::cleanup()
{
    // Names that are no UTF-8 are removed by their bytes.
    Filing::removeTree(tree->at("base"));
    Filing::removeTree(tree->at("src"));
    tree.reset();
}

void TestPictureStock::listings()
{
    tree->file("base/Trip/Trip001.jpg");
    tree->file("base/Trip/trip002.JPG");
    tree->file("base/Trip/Other.jpg");
    tree->file("base/Trip/.Trip003.jpg");
    tree->dir("base/Trip/TripSub");
    tree->dir("base/Holiday");
    tree->dir("base/.hidden");
    tree->file("base/notes.txt");
    QVERIFY(::symlink(tree->at("base/Holiday").constData(), tree->at("base/Linked").constData()) == 0);
    tree->file("src/a.jpg");
    tree->dir("src/folder");

    QCOMPARE(toNames(inListOrder(stock.themeNames())), (Names{"Holiday", "Trip"}));
    QCOMPARE(toNames(inListOrder(stock.themeFiles("Trip"))), (Names{"Trip001.jpg", "trip002.JPG"}));
    QCOMPARE(toNames(stock.sourceFiles()), Names{"a.jpg"});
    // The attribute filter is a parameter: exactly the folder bit, or plain files.
    QCOMPARE(toNames(PictureStock::listNames(tree->at("base/Trip") + "/*.*", FileAttr::Directory)), Names{"TripSub"});
    QVERIFY(PictureStock::listNames(tree->at("gone") + "/*.*", 0).empty());
}

void TestPictureStock::numbering_data()
{
    FilingTables::addNumberingRows();
}

void TestPictureStock::numbering()
{
    QFETCH(QByteArray, theme);
    QFETCH(Names, themeFiles);
    QFETCH(Names, takenLater);
    QFETCH(Names, sources);
    QFETCH(Names, selected);
    QFETCH(Names, removedLater);
    QFETCH(Names, copies);
    QFETCH(Names, failures);

    tree->dir("base/" + theme);
    for (const QByteArray &name : themeFiles)
        tree->file("base/" + theme + "/" + name, "old " + name);
    for (const QByteArray &name : sources)
        tree->file("src/" + name, "picture " + name);

    // What the lists would show: the theme's files and the selection, both in
    // list order.
    const std::vector<QByteArray> listed = inListOrder(stock.themeFiles(theme));
    std::vector<QByteArray> chosen;
    for (const QByteArray &name : inListOrder(stock.sourceFiles()))
        if (selected.contains(name))
            chosen.push_back(name);
    for (const QByteArray &name : takenLater)
        tree->file("base/" + theme + "/" + name, "taken " + name);
    for (const QByteArray &name : removedLater)
        QVERIFY(::unlink(tree->at("src/" + name).constData()) == 0);
    const Names before = folderNames(stock.themeFolder(theme));

    const std::int64_t last = PictureStock::lastSerial(theme, int(listed.size()), listed.empty() ? QByteArray() : listed.back());
    const PictureStock::AddResult result = stock.add(theme, last, chosen);

    QCOMPARE(qsizetype(result.files.size()), copies.size());
    Names made;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        const PictureStock::AddedFile &file = result.files[size_t(i)];
        QCOMPARE(file.source, chosen[size_t(i)]);
        QCOMPARE(file.outcome.ok(), !copies[i].isEmpty());
        if (copies[i].isEmpty())
            continue;
        QCOMPARE(file.copiedAs, copies[i]);
        QCOMPARE(TempTree::read(stock.themeFolder(theme) + "/" + copies[i]), "picture " + chosen[size_t(i)]);
        made << copies[i];
    }
    QCOMPARE(toNames(result.failures()), failures);
    QCOMPARE(result.copiedCount(), int(made.size()));
    QVERIFY(result.report.ok());
    QVERIFY(!result.cancelled);

    Names expectedFolder = before + made;
    if (!failures.isEmpty() && !expectedFolder.contains("MisCopy.txt"))
        expectedFolder << "MisCopy.txt";
    QCOMPARE(folderNames(stock.themeFolder(theme)), sortedByBytes(expectedFolder));
    if (!failures.isEmpty()) {
        QByteArray report;
        for (const QByteArray &name : failures)
            report += name + "\r\n";
        QCOMPARE(TempTree::read(result.reportPath), report);
    }
}

void TestPictureStock::stopAfterAFile()
{
    tree->dir("base/Trip");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        tree->file(QByteArray("src/") + name, name);
    PictureStock::AddProgress progress;
    int started = 0;
    // The stop comes while the second file is being copied.
    FileCopy::Faults::setBeforeCopy([&](const QByteArray &, const QByteArray &) {
        if (++started == 2)
            progress.stop = true;
    });
    const PictureStock::AddResult result = stock.add("Trip", 0, {"a.jpg", "b.jpg", "c.jpg"}, &progress);
    FileCopy::Faults::setBeforeCopy({});
    // The file being copied is finished; the rest are neither tried nor failures.
    QVERIFY(result.cancelled);
    QCOMPARE(progress.filesDone.load(), 2);
    QCOMPARE(progress.bytesDone.load(), qint64(10));
    QCOMPARE(progress.bytesTotal.load(), qint64(15));
    QCOMPARE(result.files.size(), size_t(2));
    QCOMPARE(result.copiedCount(), 2);
    QVERIFY(result.failures().empty());
    QCOMPARE(folderNames(stock.themeFolder("Trip")), (Names{"Trip001.jpg", "Trip002.jpg"}));
}

void TestPictureStock::themeNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<PictureStock::ThemeChange>("created");
    QTest::addColumn<PictureStock::ThemeChange>("renamed");
    using C = PictureStock::ThemeChange;
    QTest::newRow("plain") << QByteArray("Journey") << C::Done << C::Done;
    QTest::newRow("blanks and a dot kept") << QByteArray(" Trip.2 ") << C::Done << C::Done;
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe") << C::Done << C::Done;
    QTest::newRow("taken by a folder") << QByteArray("Holiday") << C::NameTaken << C::NameTaken;
    QTest::newRow("taken by a file: the file system refuses") << QByteArray("notes.txt") << C::Failed << C::Failed;
    QTest::newRow("slash") << QByteArray("a/b") << C::NameNotUsable << C::NameNotUsable;
    QTest::newRow("parent") << QByteArray("..") << C::NameNotUsable << C::NameNotUsable;
    QTest::newRow("dot") << QByteArray(".") << C::NameNotUsable << C::NameNotUsable;
    QTest::newRow("NUL byte") << QByteArray("a\0b", 3) << C::NameNotUsable << C::NameNotUsable;
}

void TestPictureStock::themeNames()
{
    QFETCH(QByteArray, name);
    QFETCH(PictureStock::ThemeChange, created);
    QFETCH(PictureStock::ThemeChange, renamed);
    tree->dir("base/Holiday");
    tree->file("base/notes.txt", "notes");
    tree->file("base/Trip/Trip001.jpg", "t1");

    const PictureStock::ThemeOutcome create = stock.createTheme(name);
    QCOMPARE(create.change, created);
    QCOMPARE(create.systemError != 0, created == PictureStock::ThemeChange::Failed);
    if (created == PictureStock::ThemeChange::Done) {
        struct stat st;
        QVERIFY(::stat(stock.themeFolder(name).constData(), &st) == 0 && S_ISDIR(st.st_mode));
        QVERIFY(::rmdir(stock.themeFolder(name).constData()) == 0);
    }

    QCOMPARE(stock.renameTheme("Trip", name).change, renamed);
    const QByteArray holder = renamed == PictureStock::ThemeChange::Done ? name : QByteArray("Trip");
    QCOMPARE(folderNames(stock.themeFolder(holder)), Names{holder + "001.jpg"});
    QCOMPARE(TempTree::read(tree->at("base/notes.txt")), QByteArray("notes"));
}

void TestPictureStock::renameRenumbers()
{
    tree->file("base/Trip/Trip001.JPG", "first");
    tree->file("base/Trip/Trip002.jpg", "second");
    tree->file("base/Trip/Trip_best.bmp", "best");
    tree->file("base/Trip/Trip.txt", "a note");
    tree->file("base/Trip/Other.jpg", "not this theme's");
    tree->file("base/Trip/Trip1000.jpg", "thousandth");
    tree->file("base/Trip/Trip999.jpg", "999th");

    QCOMPARE(stock.renameTheme("Trip", "Journey").change, PictureStock::ThemeChange::Done);
    // The pictures in the lists' order of their old names, numbered without
    // gaps (Trip999 before Trip1000); the note and the other file untouched.
    const QByteArray folder = stock.themeFolder("Journey");
    QCOMPARE(folderNames(folder), (Names{"Journey001.bmp", "Journey002.JPG", "Journey003.jpg", "Journey004.jpg",
                                         "Journey005.jpg", "Other.jpg", "Trip.txt"}));
    QCOMPARE(TempTree::read(folder + "/Journey001.bmp"), QByteArray("best"));
    QCOMPARE(TempTree::read(folder + "/Journey004.jpg"), QByteArray("999th"));
    QCOMPARE(TempTree::read(folder + "/Journey005.jpg"), QByteArray("thousandth"));
}

void TestPictureStock::failedMoveRenumbersNothing()
{
    tree->file("base/Trip/Trip001.jpg", "t1");
    // The theme vanished after it was listed: the move fails and says why.
    const PictureStock::ThemeOutcome outcome = stock.renameTheme("Gone", "Journey");
    QCOMPARE(outcome.change, PictureStock::ThemeChange::Failed);
    QCOMPARE(outcome.systemError, ENOENT);
    QCOMPARE(folderNames(tree->at("base")), (Names{"Trip"}));
    QCOMPARE(folderNames(stock.themeFolder("Trip")), Names{"Trip001.jpg"});
}

QTEST_GUILESS_MAIN(TestPictureStock)
#include "tst_picturestock.moc"
