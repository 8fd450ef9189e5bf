// An Add killed mid-copy or while it names a batch (SIGKILL: the power button,
// a logout, the out-of-memory killer) leaves no copy cut short under a
// picture's name: every numbered file is byte-identical to its source, with
// its mode and modification time, only the batches named before the kill are
// there, nothing else is visible in the theme, and the next Add removes what
// hidden temporaries of ours the kill left and numbers after the copies that
// were made.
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
#include <sys/stat.h>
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

// The sources' mode and modification time, which the copies keep.
constexpr mode_t SourceMode = 0640;
const struct timespec SourceTime{1234567890, 123456789};

// Runs the child Add; kills it after `killAfterMs` milliseconds from its
// start when that is not negative. Returns the wait status; *said gets what
// the child wrote after "ready".
int runChild(const QList<QByteArray> &arguments, int killAfterMs, QByteArray *said)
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
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        said->append(buffer, n);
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
    for (int i = 0; i < Sources.size(); ++i) {
        const QByteArray source = tree->file("src/" + Sources[i], sourceContent(i));
        ::chmod(source.constData(), SourceMode);
        const struct timespec times[2] = {SourceTime, SourceTime};
        ::utimensat(AT_FDCWD, source.constData(), times, 0);
    }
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
    QTest::addColumn<qint64>("killAfterBytes"); // the child kills itself there; -1: not by bytes
    QTest::addColumn<QByteArray>("killStep");   // the child kills itself at that step; "-": not at a step
    QTest::addColumn<int>("killAfterMs");       // when the test kills it; -1: never
    QTest::addColumn<int>("batchFiles");        // copies in a batch
    // The copies the kill may find named: those of the batches finished
    // before it, and of the batch finishing in the background while the next
    // is written, if it got there; empty: any.
    QTest::addColumn<QList<int>>("copiesMade");

    const QByteArray none("-");
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(10, 600);
    for (const char *path : {"best", "hidden"}) {
        const QByteArray p(path);
        QTest::addRow("%s: in the first file", path) << p << QByteArray("readwrite") << qint64(1 << 20) << none << -1 << 64 << QList<int>{0};
        // All its data written, not yet named.
        QTest::addRow("%s: the first file whole, before its name", path)
            << p << QByteArray("kernel") << qint64(Sizes[0]) << none << -1 << 64 << QList<int>{0};
        QTest::addRow("%s: in the third file, one batch", path)
            << p << QByteArray("readwrite") << qint64(bytesBefore(2) + 500000) << none << -1 << 64 << QList<int>{0};
        QTest::addRow("%s: in the third file, batches of two", path)
            << p << QByteArray("readwrite") << qint64(bytesBefore(2) + 500000) << none << -1 << 2 << QList<int>{0, 2};
        // In the kernel's copy, part-way through the fifth file.
        QTest::addRow("%s: in the fifth file, batches of two", path)
            << p << QByteArray("kernel") << qint64(bytesBefore(4) + 1) << none << -1 << 2 << QList<int>{2, 4};
        QTest::addRow("%s: every file's data written", path)
            << p << QByteArray("kernel") << qint64(bytesBefore(5)) << none << -1 << 64 << QList<int>{0};
        QTest::addRow("%s: as the flush begins", path) << p << QByteArray("kernel") << qint64(-1) << QByteArray("flushing:1") << -1 << 64 << QList<int>{0};
        QTest::addRow("%s: during the flush", path) << p << QByteArray("kernel") << qint64(-1) << QByteArray("flush:1") << -1 << 64 << QList<int>{};
        QTest::addRow("%s: the data flushed, no name given", path)
            << p << QByteArray("kernel") << qint64(-1) << QByteArray("flushed:1") << -1 << 64 << QList<int>{0};
        QTest::addRow("%s: between the first name and its close", path)
            << p << QByteArray("kernel") << qint64(-1) << QByteArray("named:1") << -1 << 64 << QList<int>{1};
        QTest::addRow("%s: between the fourth name and its close", path)
            << p << QByteArray("readwrite") << qint64(-1) << QByteArray("named:4") << -1 << 64 << QList<int>{4};
        QTest::addRow("%s: every name given, the folder not flushed", path)
            << p << QByteArray("kernel") << qint64(-1) << QByteArray("named:5") << -1 << 64 << QList<int>{5};
        // The first batch finished in the background while the third file
        // is written.
        QTest::addRow("%s: as the first batch's flush begins, batches of two", path)
            << p << QByteArray("kernel") << qint64(-1) << QByteArray("flushing:1") << -1 << 2 << QList<int>{0};
        QTest::addRow("%s: the first batch named, batches of two", path)
            << p << QByteArray("kernel") << qint64(-1) << QByteArray("named:2") << -1 << 2 << QList<int>{2};
        QTest::addRow("%s: as the second batch's flush begins", path)
            << p << QByteArray("kernel") << qint64(-1) << QByteArray("flushing:2") << -1 << 2 << QList<int>{2};
        QTest::addRow("%s: the second batch named", path)
            << p << QByteArray("kernel") << qint64(-1) << QByteArray("named:4") << -1 << 2 << QList<int>{4};
        QTest::addRow("%s: every batch named, the folder flushed", path)
            << p << QByteArray("kernel") << qint64(-1) << QByteArray("folder:1") << -1 << 2 << QList<int>{5};
        for (int round = 1; round <= 3; ++round) {
            const int ms = moment(random);
            QTest::addRow("%s: at a random moment, %d ms", path, ms)
                << p << QByteArray("readwrite") << qint64(-1) << none << ms << (round == 1 ? 64 : 2) << QList<int>{};
        }
    }
}

void TestKilledAdd::killed()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, copy);
    QFETCH(qint64, killAfterBytes);
    QFETCH(QByteArray, killStep);
    QFETCH(int, killAfterMs);
    QFETCH(int, batchFiles);
    QFETCH(QList<int>, copiesMade);
    const QByteArray folder = tree->at("base/Trip");

    // A random kill finds the Add copying: the source gives 12 MiB a second,
    // about a second for the 12 MB, longer than the latest moment. The
    // kernel's copy goes in requests of 256 KiB, so that a kill by bytes
    // lands inside a file.
    QList<QByteArray> arguments{tree->at("base"), tree->at("src"), Theme, "1", path,
                                QByteArray::number(killAfterBytes),
                                killAfterMs >= 0 ? QByteArray::number(12 << 20) : QByteArray("0"), copy, killStep,
                                QByteArray::number(batchFiles), QByteArray::number(256 << 10)};
    arguments += Sources;
    QByteArray said;
    const int status = runChild(arguments, killAfterMs, &said);
    // Every row kills: an Add that ended first proves nothing about a kill.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
             (QByteArray::number(status) + ": " + said).constData());

    // Where the child killed itself: how many copies it had begun, and how
    // far into the current file it was.
    int begun = -1;
    qint64 written = -1, size = -1;
    if (killAfterMs < 0) {
        const QList<QByteArray> words = said.trimmed().split(' ');
        QCOMPARE(words.value(0), QByteArray("kill"));
        begun = words.value(1).toInt();
        written = words.value(2).toLongLong();
        size = words.value(3).toLongLong();
        // A kill by bytes within a file came part-way through it, unless the
        // row asks for the whole file.
        if (killAfterBytes >= 0 && killAfterBytes != bytesBefore(begun))
            QVERIFY2(written > 0 && written < size, said.constData());
    }

    // What the kill left: the theme's own files, then copies under the next
    // numbers in order, each byte-identical to its source with its mode and
    // modification time; hidden, only temporaries of ours (none at all where
    // the copies are unnamed).
    Names visible, hidden;
    for (const QByteArray &name : namesIn(folder))
        (name.startsWith('.') ? hidden : visible) << name;
    QVERIFY(visible.contains("Trip001.jpg") && visible.contains("notes.txt"));
    QCOMPARE(TempTree::read(folder + "/Trip001.jpg"), QByteArray("an older picture"));
    QCOMPARE(TempTree::read(folder + "/notes.txt"), QByteArray("the user's notes"));
    int made = 0;
    while (made < Sources.size() && visible.contains(copyName(made + 2))) {
        const QByteArray copyPath = folder + "/" + copyName(made + 2);
        QVERIFY2(TempTree::read(copyPath) == sourceContent(made), copyName(made + 2));
        struct stat st;
        QCOMPARE(::stat(copyPath.constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, SourceMode);
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(SourceTime.tv_sec));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(SourceTime.tv_nsec));
        ++made;
    }
    QVERIFY(!visible.contains("MisCopy.txt"));
    QCOMPARE(visible.size(), 2 + made);
    if (!copiesMade.isEmpty())
        QVERIFY2(copiesMade.contains(made), QByteArray::number(made).constData());
    // Whole batches only, unless the kill came while a batch was named.
    if (!killStep.startsWith("named") && !killStep.startsWith("flush:"))
        QVERIFY2(made % batchFiles == 0 || made == int(Sources.size()), QByteArray::number(made).constData());
    for (const QByteArray &name : hidden)
        QVERIFY2(path == "hidden" && FileCopy::isTemporaryName(name), name.constData());
    // The temporaries of the copies begun and not named; the one named last
    // before a kill at its naming is no longer one.
    if (path == "hidden" && begun >= 0)
        QCOMPARE(hidden.size(), begun - made);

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
