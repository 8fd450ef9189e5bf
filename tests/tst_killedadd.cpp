// An Add killed mid-copy (SIGKILL: the power button, a logout, the
// out-of-memory killer) leaves no copy cut short under a picture's name:
// every numbered file is byte-identical to its source, nothing else is
// visible in the theme, and the next Add removes what hidden temporaries of
// ours the kill left and numbers after the copies that were made.
#include "core/picturestock.h"
#include "filingfixture.h"
#include "filingtables.h"
#include "platform/collation.h"
#include "platform/filecopy.h"
#include "tempfolder.h"

#include <QTest>

#include <chrono>
#include <random>
#include <thread>

#include <csignal>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

using FilingTables::Names;

namespace {

const QByteArray Theme("Trip");
const QList<QByteArray> Sources{"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG", "IMG_4.JPG", "IMG_5.JPG"};
const QList<qsizetype> Sizes{3000000, (3 << 20) + 7, 2000000, 3000001, 1000000};

qsizetype bytesBefore(int file)
{
    qsizetype total = 0;
    for (int i = 0; i < file; ++i)
        total += Sizes[i];
    return total;
}

QByteArray sourceContent(int i)
{
    return Filing::content(Sources[i], Sizes[i]);
}

QByteArray copyName(int serial)
{
    return Theme + QByteArray::number(serial).rightJustified(3, '0') + ".JPG";
}

Names namesIn(const QByteArray &folder)
{
    Names names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the child Add; kills it after `killAfterMs` milliseconds from its
// start when that is not negative. Returns the wait status.
int runChild(const QList<QByteArray> &arguments, int killAfterMs)
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char *> argv;
        QByteArray program(PELMORA_ADD_CHILD);
        argv.push_back(program.data());
        QList<QByteArray> copies = arguments;
        for (QByteArray &argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // Wait for the Add to begin, then for the chosen moment.
    char ready[6] = {};
    qsizetype got = 0;
    while (got < 6) {
        const ssize_t n = ::read(out[0], ready + got, size_t(6 - got));
        if (n <= 0)
            break;
        got += n;
    }
    if (killAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(out[0]);
    return status;
}

} // namespace

class TestKilledAdd : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void killed_data();
    void killed();

private:
    std::unique_ptr<TempTree> tree;
};

void TestKilledAdd::init()
{
    tree = std::make_unique<TempTree>();
    for (int i = 0; i < Sources.size(); ++i)
        tree->file("src/" + Sources[i], sourceContent(i));
    tree->file("base/Trip/Trip001.jpg", "an older picture");
    tree->file("base/Trip/notes.txt", "the user's notes");
}

void TestKilledAdd::cleanup()
{
    tree.reset();
}

void TestKilledAdd::killed_data()
{
    QTest::addColumn<QByteArray>("path");       // the child's copy path
    QTest::addColumn<QByteArray>("copy");       // kernel or readwrite
    QTest::addColumn<qint64>("killAfterBytes"); // the child kills itself there; -1: the test kills it
    QTest::addColumn<int>("killAfterMs");       // when the test kills it; -1: never
    QTest::addColumn<int>("copiesMade");        // the copies named before the kill; -1: any

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(10, 600);
    for (const char *path : {"best", "hidden"}) {
        QTest::addRow("%s: in the first file", path)
            << QByteArray(path) << QByteArray("readwrite") << qint64(1 << 20) << -1 << 0;
        // All its data written, not yet named.
        QTest::addRow("%s: the first file whole, before its name", path)
            << QByteArray(path) << QByteArray("kernel") << qint64(Sizes[0]) << -1 << 0;
        QTest::addRow("%s: in the third file", path)
            << QByteArray(path) << QByteArray("readwrite") << qint64(bytesBefore(2) + 500000) << -1 << 2;
        QTest::addRow("%s: in the fifth file", path)
            << QByteArray(path) << QByteArray("kernel") << qint64(bytesBefore(4) + 1) << -1 << 4;
        QTest::addRow("%s: every file's data written", path)
            << QByteArray(path) << QByteArray("kernel") << qint64(bytesBefore(5)) << -1 << 4;
        for (int round = 1; round <= 3; ++round) {
            const int ms = moment(random);
            QTest::addRow("%s: at a random moment, %d ms", path, ms)
                << QByteArray(path) << QByteArray("readwrite") << qint64(-1) << ms << -1;
        }
    }
}

void TestKilledAdd::killed()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, copy);
    QFETCH(qint64, killAfterBytes);
    QFETCH(int, killAfterMs);
    QFETCH(int, copiesMade);
    const QByteArray folder = tree->at("base/Trip");

    // A random kill finds the Add copying: the source gives 16 MB a second,
    // three quarters of a second for the 12 MB.
    QList<QByteArray> arguments{tree->at("base"), tree->at("src"), Theme, "1", path,
                                QByteArray::number(killAfterBytes),
                                killAfterMs >= 0 ? QByteArray::number(16 << 20) : QByteArray("0"), copy};
    arguments += Sources;
    const int status = runChild(arguments, killAfterMs);
    const bool wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (killAfterBytes >= 0)
        QVERIFY2(wasKilled, QByteArray::number(status).constData());
    else
        QVERIFY2(wasKilled || (WIFEXITED(status) && WEXITSTATUS(status) == 0), QByteArray::number(status).constData());

    // What the kill left: the theme's own files, then copies under the next
    // numbers in order, each byte-identical to its source; hidden, only
    // temporaries of ours (none at all where the copies are unnamed).
    Names visible, hidden;
    for (const QByteArray &name : namesIn(folder))
        (name.startsWith('.') ? hidden : visible) << name;
    QVERIFY(visible.contains("Trip001.jpg") && visible.contains("notes.txt"));
    QCOMPARE(TempTree::read(folder + "/Trip001.jpg"), QByteArray("an older picture"));
    QCOMPARE(TempTree::read(folder + "/notes.txt"), QByteArray("the user's notes"));
    int made = 0;
    while (made < Sources.size() && visible.contains(copyName(made + 2))) {
        QVERIFY2(TempTree::read(folder + "/" + copyName(made + 2)) == sourceContent(made), copyName(made + 2));
        ++made;
    }
    QCOMPARE(visible.size(), 2 + made + (visible.contains("MisCopy.txt") ? 1 : 0));
    QVERIFY(!visible.contains("MisCopy.txt"));
    if (copiesMade >= 0)
        QCOMPARE(made, copiesMade);
    if (!wasKilled)
        QCOMPARE(made, int(Sources.size()));
    for (const QByteArray &name : hidden)
        QVERIFY2(path == "hidden" && FileCopy::isTemporaryName(name), name.constData());
    if (path == "hidden" && killAfterBytes >= 0 && killAfterBytes > bytesBefore(made))
        QCOMPARE(hidden.size(), 1); // the file being written when the kill came

    // The next Add, in this process, as the window would run it: numbering
    // after the last copy made, the rest of the files, the temporaries gone.
    PictureStock stock;
    stock.setBaseFolder(tree->at("base"));
    stock.setSourceFolder(tree->at("src"));
    std::vector<QByteArray> listed = stock.themeFiles(Theme);
    NameCollation::instance().sort(listed);
    const std::int64_t last = PictureStock::lastSerial(Theme, int(listed.size()), listed.back());
    QCOMPARE(last, std::int64_t(1 + made));
    const std::vector<QByteArray> rest(Sources.begin() + made, Sources.end());
    const PictureStock::AddResult result = stock.add(Theme, last, rest);
    QCOMPARE(result.copiedCount(), int(rest.size()));
    Names expected{"Trip001.jpg", "notes.txt"};
    for (int i = 0; i < Sources.size(); ++i) {
        expected << copyName(i + 2);
        QVERIFY2(TempTree::read(folder + "/" + copyName(i + 2)) == sourceContent(i), copyName(i + 2));
    }
    std::sort(expected.begin(), expected.end());
    QCOMPARE(namesIn(folder), expected);
}

QTEST_GUILESS_MAIN(TestKilledAdd)
#include "tst_killedadd.moc"
