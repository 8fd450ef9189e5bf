/*
 * Checks how CommandLine::parse turns the program's arguments into an action, a source folder or a
 * mistake, and which folder CardFolder::pictureFolder opens for a given path. Arguments stay
 * QByteArrays throughout, so names that are not UTF-8 pass unchanged. Each parse row gives the
 * expected action, folder flag, folder, mistake and offending argument. Each card row builds its
 * folders and files in a fresh TempTree. The result is then checked twice: once through the
 * absolute path from tree.at, and once with the given relative path after CurrentDirectory moves
 * into the tree.
 */
#include "core/cardfolder.h"
#include "core/commandline.h"
#include "tempfolder.h"

#include <QTest>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Makes every folder on the way to `path` (inside `root`), by its bytes: a
// name that is not UTF-8 stays as it is.
void makeFolders(const QByteArray &root, const QByteArray &path)
{
    // Each pass makes the path up to the next slash, and a final pass makes the whole path. For
    // "card/DCIM/100CANON" this makes root/card, root/card/DCIM and then root/card/DCIM/100CANON.
    // mkdir's result is ignored, so folders made by an earlier row or call are simply passed over.
    for (qsizetype slash = path.indexOf('/'); ; slash = path.indexOf('/', slash + 1)) {
        ::mkdir((root + '/' + (slash < 0 ? path : path.left(slash))).constData(), 0755);
        // The loop returns only after the pass with no slash left, so the last folder is always
        // attempted.
        if (slash < 0)
            return;
    }
}

void makeFile(const QByteArray &root, const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // A name with no slash, or only a leading one, needs no parent folders. For "card/DCIM" this
    // makes only root/card, leaving DCIM to be made as a file.
    if (slash > 0)
        makeFolders(root, path.left(slash));
    // The file gets one byte, so it is never empty. If fopen fails, no file appears and nothing
    // reports it.
    if (std::FILE *file = std::fopen((root + '/' + path).constData(), "wb")) {
        std::fputs("x", file);
        std::fclose(file);
    }
}

} // namespace

// How the command line is read (arguments as bytes, in order, the first
// answer or mistake deciding) and which folder of a camera card is opened as
// the source folder.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void argvFromTheSecond();
    void cardPictureFolder_data();
    void cardPictureFolder();
};

using Action = CommandLine::Action;
using Mistake = CommandLine::Mistake;
// Registering the enums as metatypes lets the QTest data columns hold them.
Q_DECLARE_METATYPE(CommandLine::Action)
Q_DECLARE_METATYPE(CommandLine::Mistake)

void TestCommandLine::parse_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("hasFolder");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<Mistake>("mistake");
    QTest::addColumn<QByteArray>("argument");

    const QByteArray none;
    // With no arguments at all, the program starts with no folder.
    QTest::newRow("nothing") << QByteArrayList{} << Action::Start << false << none << Mistake::None << none;
    QTest::newRow("folder") << QByteArrayList{"/media/card"} << Action::Start << true << QByteArray("/media/card")
                            << Mistake::None << none;
    QTest::newRow("--source") << QByteArrayList{"--source", "card"} << Action::Start << true << QByteArray("card")
                              << Mistake::None << none;
    // Only the first '=' separates the option from its value, so "--source=a=b" yields the folder
    // "a=b".
    QTest::newRow("--source=") << QByteArrayList{"--source=a=b"} << Action::Start << true << QByteArray("a=b")
                               << Mistake::None << none;
    // The value of --source is the next argument, whatever it begins with.
    QTest::newRow("--source -x") << QByteArrayList{"--source", "-x"} << Action::Start << true << QByteArray("-x")
                                 << Mistake::None << none;
    QTest::newRow("not UTF-8") << QByteArrayList{"\xff\xfe" "card"} << Action::Start << true
                               << QByteArray("\xff\xfe" "card") << Mistake::None << none;
    // After "--", every argument is a folder, even one that looks like an option.
    QTest::newRow("after --") << QByteArrayList{"--", "--help"} << Action::Start << true << QByteArray("--help")
                              << Mistake::None << none;
    // A lone "-" is a folder, not an option; so is an empty argument on the next row.
    QTest::newRow("lone -") << QByteArrayList{"-"} << Action::Start << true << QByteArray("-") << Mistake::None << none;
    QTest::newRow("empty") << QByteArrayList{""} << Action::Start << true << QByteArray("") << Mistake::None << none;

    QTest::newRow("--help") << QByteArrayList{"--help"} << Action::Help << false << none << Mistake::None << none;
    QTest::newRow("-h") << QByteArrayList{"-h"} << Action::Help << false << none << Mistake::None << none;
    QTest::newRow("--version") << QByteArrayList{"--version"} << Action::Version << false << none << Mistake::None << none;
    // Help and Version win over what comes before them. Once help is seen, "--bogus" after it is
    // never reported. A folder given earlier is dropped, so hasFolder is false.
    QTest::newRow("help before mistake") << QByteArrayList{"--help", "--bogus"} << Action::Help << false << none
                                         << Mistake::None << none;
    QTest::newRow("version after folder") << QByteArrayList{"card", "--version"} << Action::Version << false << none
                                          << Mistake::None << none;

    QTest::newRow("unknown") << QByteArrayList{"--bogus"} << Action::Mistake << false << none << Mistake::UnknownOption
                             << QByteArray("--bogus");
    QTest::newRow("unknown short") << QByteArrayList{"-x", "card"} << Action::Mistake << false << none
                                   << Mistake::UnknownOption << QByteArray("-x");
    // Qt's own options are not the program's.
    QTest::newRow("toolkit option") << QByteArrayList{"-platform", "xcb"} << Action::Mistake << false << none
                                    << Mistake::UnknownOption << QByteArray("-platform");
    // Options must match in full; a prefix such as "--sou" is not taken for "--source".
    QTest::newRow("no abbreviation") << QByteArrayList{"--sou", "card"} << Action::Mistake << false << none
                                     << Mistake::UnknownOption << QByteArray("--sou");
    // The first mistake decides, so "--help" after it is never reached.
    QTest::newRow("mistake before help") << QByteArrayList{"--bogus", "--help"} << Action::Mistake << false << none
                                         << Mistake::UnknownOption << QByteArray("--bogus");
    // "--source" with nothing after it is MissingFolder, and the argument reported is the option
    // itself.
    QTest::newRow("--source last") << QByteArrayList{"--source"} << Action::Mistake << false << none
                                   << Mistake::MissingFolder << QByteArray("--source");
    // An option that takes no value, given one with '=', is reported as the whole text
    // "--help=yes".
    QTest::newRow("--help=") << QByteArrayList{"--help=yes"} << Action::Mistake << false << none
                             << Mistake::UnexpectedValue << QByteArray("--help=yes");
    // A second folder is an error whether it is positional or comes from --source, and the
    // argument reported is always the second folder.
    QTest::newRow("two folders") << QByteArrayList{"a", "b"} << Action::Mistake << false << none
                                 << Mistake::SecondFolder << QByteArray("b");
    QTest::newRow("folder and --source") << QByteArrayList{"a", "--source", "b"} << Action::Mistake << false << none
                                         << Mistake::SecondFolder << QByteArray("b");
    QTest::newRow("--source twice") << QByteArrayList{"--source=a", "--source=b"} << Action::Mistake << false
                                    << none << Mistake::SecondFolder << QByteArray("b");
}

void TestCommandLine::parse()
{
    QFETCH(QByteArrayList, arguments);
    // parse takes a std::vector, so the row's QByteArrayList is copied into one.
    const CommandLine line = CommandLine::parse(std::vector<QByteArray>(arguments.begin(), arguments.end()));
    QTEST(line.action, "action");
    QTEST(line.hasFolder, "hasFolder");
    QTEST(line.folder, "folder");
    QTEST(line.mistake, "mistake");
    QTEST(line.argument, "argument");
}

// argv's first entry is the program's name, never an argument.
void TestCommandLine::argvFromTheSecond()
{
    // argv[0] here is "--help", but as the program's name it is skipped, so only "card" is read.
    // parse(1, argv) therefore sees no arguments and finds no folder.
    const char *argv[] = {"--help", "card"};
    const CommandLine line = CommandLine::parse(2, argv);
    QCOMPARE(line.action, Action::Start);
    QCOMPARE(line.folder, QByteArray("card"));
    QCOMPARE(CommandLine::parse(1, argv).hasFolder, false);
}

void TestCommandLine::cardPictureFolder_data()
{
    QTest::addColumn<QByteArrayList>("folders");
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("opened");

    // Two numbered picture folders, each holding one picture.
    const QByteArrayList canon{"card/DCIM/100CANON", "card/DCIM/101CANON"};
    const QByteArrayList canonFiles{"card/DCIM/100CANON/IMG_0001.JPG", "card/DCIM/101CANON/IMG_0101.JPG"};
    // From the mount point, the DCIM folder or "card/", the first picture folder holding a listed
    // file is opened: 100CANON.
    QTest::newRow("mount point") << canon << canonFiles << QByteArray("card") << QByteArray("card/DCIM/100CANON");
    QTest::newRow("DCIM folder") << canon << canonFiles << QByteArray("card/DCIM") << QByteArray("card/DCIM/100CANON");
    QTest::newRow("trailing separator") << canon << canonFiles << QByteArray("card/")
                                        << QByteArray("card/DCIM/100CANON");
    QTest::newRow("picture folder itself") << canon << canonFiles << QByteArray("card/DCIM/101CANON")
                                           << QByteArray("card/DCIM/101CANON");
    // 100CANON has no files, so the search moves on to 101CANON.
    QTest::newRow("first empty") << QByteArrayList{"card/DCIM/100CANON", "card/DCIM/101CANON"}
                                 << QByteArrayList{"card/DCIM/101CANON/IMG_0101.JPG"} << QByteArray("card")
                                 << QByteArray("card/DCIM/101CANON");
    // A hidden file is no file the source list shows; a folder is no file.
    QTest::newRow("first holds hidden and folders") << QByteArrayList{"card/DCIM/100CANON/sub", "card/DCIM/101CANON"}
                                                    << QByteArrayList{"card/DCIM/100CANON/.hidden",
                                                                      "card/DCIM/101CANON/IMG_0101.JPG"}
                                                    << QByteArray("card") << QByteArray("card/DCIM/101CANON");
    // The lists' order: numbers by value (99 before 100), not by bytes.
    QTest::newRow("name order") << QByteArrayList{"card/DCIM/100B", "card/DCIM/99A"}
                                << QByteArrayList{"card/DCIM/100B/a.jpg", "card/DCIM/99A/b.jpg"} << QByteArray("card")
                                << QByteArray("card/DCIM/99A");
    // A folder whose name starts with '.' is passed over even though it holds a picture.
    QTest::newRow("hidden folder skipped") << QByteArrayList{"card/DCIM/.thumbnails", "card/DCIM/100CANON"}
                                           << QByteArrayList{"card/DCIM/.thumbnails/t.jpg",
                                                             "card/DCIM/100CANON/IMG_0001.JPG"}
                                           << QByteArray("card") << QByteArray("card/DCIM/100CANON");
    // A lowercase "dcim" is found as well.
    QTest::newRow("small letters") << QByteArrayList{"card/dcim/100canon"}
                                   << QByteArrayList{"card/dcim/100canon/img_0001.jpg"} << QByteArray("card")
                                   << QByteArray("card/dcim/100canon");
    // DCIM's only folder is empty and MISC is not searched, so the given folder itself is opened.
    QTest::newRow("card without pictures") << QByteArrayList{"card/DCIM/100CANON"} << QByteArrayList{"card/MISC/x"}
                                           << QByteArray("card") << QByteArray("card");
    // A file loose in DCIM with no sub-folder gives no picture folder, so DCIM itself is opened.
    QTest::newRow("DCIM without folders") << QByteArrayList{"card/DCIM"} << QByteArrayList{"card/DCIM/loose.jpg"}
                                          << QByteArray("card/DCIM") << QByteArray("card/DCIM");
    // A file named DCIM is not a folder, so the card is opened as given.
    QTest::newRow("DCIM a file") << QByteArrayList{"card"} << QByteArrayList{"card/DCIM"} << QByteArray("card")
                                 << QByteArray("card");
    // A folder that is not a card comes back as given, minus the trailing separator: "downloads/"
    // becomes "downloads".
    QTest::newRow("any folder") << QByteArrayList{"downloads/sub"} << QByteArrayList{"downloads/a.jpg"}
                                << QByteArray("downloads/") << QByteArray("downloads");
    // Bytes that are not UTF-8 in both the card and folder names survive into the result.
    QTest::newRow("not UTF-8") << QByteArrayList{"\xff" "card/DCIM/100\xfe"}
                               << QByteArrayList{"\xff" "card/DCIM/100\xfe/a.jpg"} << QByteArray("\xff" "card")
                               << QByteArray("\xff" "card/DCIM/100\xfe");
}

void TestCommandLine::cardPictureFolder()
{
    QFETCH(QByteArrayList, folders);
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, opened);
    // A fresh tree for each row, so one row's folders cannot affect another's.
    TempTree tree;
    for (const QByteArray &folder : folders)
        makeFolders(tree.path(), folder);
    for (const QByteArray &file : files)
        makeFile(tree.path(), file);
    // As given, absolute or relative to the current folder.
    QCOMPARE(CardFolder::pictureFolder(tree.at(given)), tree.at(opened));
    // From here on, the given relative path is resolved from the tree's root, and the result must
    // equal the expected relative path byte for byte.
    CurrentDirectory here(tree.path());
    QCOMPARE(CardFolder::pictureFolder(given), opened);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
