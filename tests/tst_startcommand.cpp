#include "app/common/application.h"
#include "app/filelists/sortednamemodel.h"
#include "app/filelists/sourcelistbox.h"
#include "app/mainwindow/mainwindow.h"
#include "app/startup.h"
#include "tempfolder.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <vector>

// The program started from a terminal or by the desktop with a folder. The
// built program answers --help, --version and mistakes on the terminal with
// no window (it is run where no window can open); a start with a folder is
// played through the program's start-up in a child of this test, which
// reports what its main window then shows.
class TestStartCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void terminalAnswers_data();
    void terminalAnswers();
    void folderOnTheWindow_data();
    void folderOnTheWindow();

private:
    TempTree tree;
};

namespace {

struct Ran
{
    int exitCode = -1;
    bool crashed = true;
    QByteArray out, err;
};

Ran runProgram(const QString &program, const QByteArrayList &arguments, const QProcessEnvironment &environment,
               const QByteArray &folder = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(QFile::decodeName(folder));
    QStringList decoded;
    for (const QByteArray &argument : arguments)
        decoded << QFile::decodeName(argument);
    process.start(program, decoded);
    Ran ran;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return ran;
    }
    ran.crashed = process.exitStatus() != QProcess::NormalExit;
    ran.exitCode = process.exitCode();
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

// What the child reports of its main window, a "key<tab>value" line each,
// the value percent-encoded (a name need not be UTF-8).
void report(const char *key, const QByteArray &value)
{
    const QByteArray line = QByteArray(key) + '\t' + value.toPercentEncoding() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

QHash<QByteArray, QByteArray> reported(const QByteArray &out)
{
    QHash<QByteArray, QByteArray> values;
    for (const QByteArray &line : out.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            values.insert(line.left(tab), QByteArray::fromPercentEncoding(line.mid(tab + 1)));
    }
    return values;
}

// The child: the program's start-up with the arguments after "--start-child".
int startChild(int argc, char **argv)
{
    std::vector<char *> arguments{argv[0]};
    for (int at = 2; at < argc; ++at)
        arguments.push_back(argv[at]);
    arguments.push_back(nullptr);
    return Startup::fromCommandLine(int(arguments.size() - 1), arguments.data(), [](PelmoraApplication &app) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<MainWindow *>(widget);
            if (!window || !window->isVisible())
                continue;
            report("base", window->baseFolder());
            report("baseEdit", window->baseFolderEdit()->text().toUtf8());
            report("source", window->sourceFolder());
            report("sourceEdit", window->sourceFolderEdit()->text().toUtf8());
            report("sourceLabel", window->sourceFolderLabel()->text().toUtf8());
            report("direction", QGuiApplication::isRightToLeft() ? "right-to-left" : "left-to-right");
            report("sourceFiles", window->sourceFileList()->names()->names().empty()
                                      ? QByteArray()
                                      : QByteArrayList(window->sourceFileList()->names()->names().begin(),
                                                       window->sourceFileList()->names()->names().end())
                                            .join('/'));
        }
        std::fflush(stdout);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
}

} // namespace

void TestStartCommand::initTestCase()
{
    tree.dir("base/旅行");
    tree.dir("base/家族");
    // A camera card: its first folder holds pictures, the next is empty, the
    // one after holds more; beside them the card's other folder.
    for (const char *name : {"IMG_0010.JPG", "IMG_0002.JPG", "img_0001.jpg", "MVI_0003.MOV"})
        tree.file(QByteArray("card/DCIM/100CANON/") + name);
    tree.dir("card/DCIM/101CANON");
    tree.file("card/DCIM/102CANON/IMG_0200.JPG");
    tree.file("card/MISC/AUTPRINT.MRK");
    tree.file("downloads/b.jpg");
    tree.file("downloads/a.jpg");
    tree.file("a file");
    // A folder whose name is one of the toolkit's options (right-to-left layout).
    tree.file("base/-reverse/a.jpg");
}

void TestStartCommand::terminalAnswers_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");          // the whole of standard output, or its start when it ends with "…"
    QTest::addColumn<QByteArrayList>("errHolds"); // what standard error holds; nothing for empty

    const QByteArray usage = "使い方: pelmora [オプション] [フォルダ]\n…";
    const QByteArrayList quiet;
    QTest::newRow("--help") << QByteArrayList{"--help"} << 0 << usage << quiet;
    QTest::newRow("-h") << QByteArrayList{"-h"} << 0 << usage << quiet;
    QTest::newRow("--help with a folder") << QByteArrayList{tree.at("card"), "--help"} << 0 << usage << quiet;
    QTest::newRow("--version") << QByteArrayList{"--version"} << 0 << QByteArray("pelmora (ペルモラ) " PELMORA_VERSION "\n")
                               << quiet;
    const QByteArray seeHelp = "詳しくは 'pelmora --help' を実行してください。\n";
    QTest::newRow("unknown option") << QByteArrayList{"--bogus", "--help"} << 2 << QByteArray()
                                    << QByteArrayList{"pelmora: 不明なオプションです: '--bogus'\n", seeHelp};
    QTest::newRow("toolkit option") << QByteArrayList{"-platform", "offscreen"} << 2 << QByteArray()
                                    << QByteArrayList{"'-platform'", seeHelp};
    QTest::newRow("--source alone") << QByteArrayList{"--source"} << 2 << QByteArray()
                                    << QByteArrayList{"'--source'", seeHelp};
    QTest::newRow("two folders") << QByteArrayList{tree.at("card"), tree.at("downloads")} << 2 << QByteArray()
                                 << QByteArrayList{"'" + tree.at("downloads") + "'", seeHelp};
    QTest::newRow("missing folder") << QByteArrayList{tree.at("nowhere")} << 1 << QByteArray()
                                    << QByteArrayList{"pelmora: フォルダがありません: '" + tree.at("nowhere") + "'\n"};
    QTest::newRow("missing --source") << QByteArrayList{"--source", tree.at("card/DCIM/999X")} << 1 << QByteArray()
                                      << QByteArrayList{"フォルダがありません: '" + tree.at("card/DCIM/999X") + "'"};
    QTest::newRow("a file") << QByteArrayList{tree.at("a file")} << 1 << QByteArray()
                            << QByteArrayList{"pelmora: フォルダではありません: '" + tree.at("a file") + "'\n"};
}

void TestStartCommand::terminalAnswers()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArrayList, errHolds);
    // No display and a platform that does not exist: a program that opened a
    // window here would end on the toolkit's abort, not with its own status.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    const Ran ran = runProgram(QStringLiteral(PELMORA_PROGRAM), arguments, environment, tree.path());
    QVERIFY2(!ran.crashed, ran.err.constData());
    QCOMPARE(ran.exitCode, exitCode);
    if (out.endsWith("…"))
        QVERIFY2(ran.out.startsWith(out.chopped(int(qstrlen("…")))), ran.out.constData());
    else
        QCOMPARE(ran.out, out);
    if (errHolds.isEmpty())
        QCOMPARE(ran.err, QByteArray());
    for (const QByteArray &held : errHolds)
        QVERIFY2(ran.err.contains(held), ran.err.constData());
}

void TestStartCommand::folderOnTheWindow_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("files"); // the source list, "/" between names

    const QByteArray canonFiles = "img_0001.jpg/IMG_0002.JPG/IMG_0010.JPG/MVI_0003.MOV";
    QTest::newRow("card's mount point") << QByteArrayList{tree.at("card")} << tree.at("card/DCIM/100CANON")
                                        << canonFiles;
    QTest::newRow("DCIM by --source") << QByteArrayList{"--source", tree.at("card/DCIM/")} << tree.at("card/DCIM/100CANON")
                                      << canonFiles;
    // Relative to the folder the program starts in, which stays the base folder.
    QTest::newRow("--source= relative") << QByteArrayList{"--source=../card"} << QByteArray("../card/DCIM/100CANON")
                                        << canonFiles;
    QTest::newRow("a picture folder") << QByteArrayList{"--", tree.at("card/DCIM/102CANON")}
                                      << tree.at("card/DCIM/102CANON") << QByteArray("IMG_0200.JPG");
    QTest::newRow("any folder") << QByteArrayList{tree.at("downloads/")} << tree.at("downloads")
                                << QByteArray("a.jpg/b.jpg");
    // The toolkit never sees the program's arguments: the window keeps its
    // left-to-right layout.
    QTest::newRow("folder named as a toolkit option") << QByteArrayList{"--", "-reverse"} << QByteArray("-reverse")
                                                      << QByteArray("a.jpg");
    QTest::newRow("no folder") << QByteArrayList{} << QByteArray() << QByteArray();
}

void TestStartCommand::folderOnTheWindow()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, files);
    const QByteArray base = tree.at("base");
    const Ran ran = runProgram(QCoreApplication::applicationFilePath(), QByteArrayList{"--start-child"} + arguments,
                               QProcessEnvironment::systemEnvironment(), base);
    QVERIFY2(!ran.crashed, ran.err.constData());
    QCOMPARE(ran.exitCode, 0);
    const QHash<QByteArray, QByteArray> window = reported(ran.out);
    QVERIFY2(window.contains("base"), ran.out.constData());
    // The base folder is the folder it was started in, as without a folder.
    QCOMPARE(window.value("base"), QFile::encodeName(QDir(QFile::decodeName(base)).canonicalPath()));
    QCOMPARE(window.value("baseEdit"), window.value("base"));
    // The source folder: in the stock, its line and its label, and its files listed.
    QCOMPARE(window.value("source"), source);
    QCOMPARE(window.value("sourceEdit"), source);
    QCOMPARE(window.value("sourceLabel"), source);
    QCOMPARE(window.value("sourceFiles"), files);
    QCOMPARE(window.value("direction"), QByteArray("left-to-right"));
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--start-child") == 0)
        return startChild(argc, argv);
    PelmoraApplication app(argc, argv);
    TestStartCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startcommand.moc"
