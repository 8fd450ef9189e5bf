// Video thumbnails by the desktop's thumbnailer entries, with entries and
// thumbnailer scripts the test writes in a folder of its own: the command line
// an entry's Exec gives, a good thumbnailer's picture, and the type icon
// (NotPicture) for none installed, a missing TryExec program, a type the entry
// does not take, a thumbnailer that hangs (stopped at the limit, its process
// group with it) and one that writes garbage.
#include "core/thumbnail/thumbnailmaker.h"
#include "core/thumbnail/videothumbnailer.h"
#include "tempfolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QUrl>

#include <csignal>

class TestVideoThumbnailer : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void entries();
    void thumbnailers_data();
    void thumbnailers();
    void hangingStopped();
};

namespace {

// A thumbnailer entry `name`.thumbnailer for the given types running `script`
// (a shell script written beside it), its TryExec the script unless given.
void writeThumbnailer(TempTree &tree, const QByteArray &name, const QByteArray &types, const QByteArray &script,
                      const QByteArray &tryExec = QByteArray())
{
    const QByteArray program = tree.file("bin/" + name + ".sh", "#!/bin/sh\n" + script);
    QFile::setPermissions(QFile::decodeName(program), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tree.file("thumbnailers/" + name + ".thumbnailer",
              "[Thumbnailer Entry]\nTryExec=" + (tryExec.isEmpty() ? program : tryExec) + "\nExec=" + program
                  + " -s %s %i %o\nMimeType=" + types + "\n");
}

VideoThumbnailer::Options optionsFor(const TempTree &tree, int timeLimitMs = 5000)
{
    VideoThumbnailer::Options options;
    options.folders = {QFile::decodeName(tree.at("thumbnailers"))};
    options.timeLimitMs = timeLimitMs;
    return options;
}

QByteArray framePng()
{
    QImage frame(160, 90, QImage::Format_RGB32);
    frame.fill(qRgb(10, 200, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "PNG");
    return bytes;
}

const QByteArray VideoTypes = "video/mp4;video/quicktime;video/mp2t;video/x-msvideo;video/3gpp;";

} // namespace

void TestVideoThumbnailer::commandLine_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("expected");
    const QString in = QStringLiteral("/v/旅行 001.mp4");
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(in).toEncoded());
    QTest::newRow("path, output and size") << QStringLiteral("thumb -s %s -i %i -o %o")
                                           << QStringList{"thumb", "-s", "128", "-i", in, "-o", "/t/out.png"};
    QTest::newRow("uri") << QStringLiteral("thumb %u %o") << QStringList{"thumb", uri, "/t/out.png"};
    QTest::newRow("quoted, percent") << QStringLiteral("\"my thumb\" --size=%s 100%% %i")
                                     << QStringList{"my thumb", "--size=128", "100%", in};
}

void TestVideoThumbnailer::commandLine()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, expected);
    QCOMPARE(VideoThumbnailer::commandLine(exec, QStringLiteral("/v/旅行 001.mp4"), QStringLiteral("/t/out.png"), 128),
             expected);
}

// Entries in name order, the first folder's entry of a name hiding a later
// folder's, files without Exec left out.
void TestVideoThumbnailer::entries()
{
    TempTree tree;
    tree.file("a/b.thumbnailer", "[Thumbnailer Entry]\nExec=first-b %i %o\nMimeType=video/mp4;video/webm;\n");
    tree.file("a/a.thumbnailer", "# a comment\n[Thumbnailer Entry]\nTryExec=tool\nExec=a %i %o\nMimeType=video/mp4\n");
    tree.file("b/b.thumbnailer", "[Thumbnailer Entry]\nExec=second-b %i %o\n");
    tree.file("b/c.thumbnailer", "[Other Group]\nExec=not this\n");
    tree.file("b/d.txt", "[Thumbnailer Entry]\nExec=not an entry\n");
    const auto found = VideoThumbnailer::entries({QFile::decodeName(tree.at("a")), QFile::decodeName(tree.at("b"))});
    QCOMPARE(found.size(), size_t(2));
    QCOMPARE(found[0].exec, QStringLiteral("a %i %o"));
    QCOMPARE(found[0].tryExec, QStringLiteral("tool"));
    QCOMPARE(found[0].mimeTypes, QStringList{"video/mp4"});
    QCOMPARE(found[1].exec, QStringLiteral("first-b %i %o"));
    QCOMPARE(found[1].mimeTypes, (QStringList{"video/mp4", "video/webm"}));
}

void TestVideoThumbnailer::thumbnailers_data()
{
    QTest::addColumn<QByteArray>("video");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("types");
    QTest::addColumn<QByteArray>("tryExec");
    QTest::addColumn<bool>("made");
    const QByteArray good = "[ \"$1\" = -s ] && cp \"$FRAME\" \"$4\" && echo \"$2 $3\" > \"$LOG\"\n";
    QTest::newRow("mp4") << QByteArray("clip.mp4") << good << VideoTypes << QByteArray() << true;
    QTest::newRow("MOV") << QByteArray("IMG_0002.MOV") << good << VideoTypes << QByteArray() << true;
    QTest::newRow("mts") << QByteArray("00001.MTS") << good << VideoTypes << QByteArray() << true;
    QTest::newRow("none installed") << QByteArray("clip.mp4") << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("another type") << QByteArray("clip.mp4") << good << QByteArray("image/png;") << QByteArray() << false;
    QTest::newRow("TryExec missing") << QByteArray("clip.mp4") << good << VideoTypes
                                     << QByteArray("/nonexistent/thumbnailer") << false;
    QTest::newRow("garbage") << QByteArray("clip.mp4") << QByteArray("echo 'not a picture' > \"$4\"\n")
                             << VideoTypes << QByteArray() << false;
    QTest::newRow("PNG signature, then garbage")
        << QByteArray("clip.mp4") << QByteArray("printf '\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR' > \"$4\"\n")
        << VideoTypes << QByteArray() << false;
    QTest::newRow("huge picture") << QByteArray("clip.mp4") << QByteArray("cp \"$HUGE\" \"$4\"\n") << VideoTypes
                                  << QByteArray() << false;
    QTest::newRow("fails") << QByteArray("clip.mp4") << QByteArray("cp \"$FRAME\" \"$4\"; exit 1\n") << VideoTypes
                           << QByteArray() << false;
    QTest::newRow("writes nothing") << QByteArray("clip.mp4") << QByteArray("true\n") << VideoTypes << QByteArray()
                                    << false;
}

void TestVideoThumbnailer::thumbnailers()
{
    QFETCH(QByteArray, video);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, types);
    QFETCH(QByteArray, tryExec);
    QFETCH(bool, made);
    TempTree tree;
    tree.dir("thumbnailers");
    const QByteArray frame = tree.file("frame.png", framePng());
    QImage huge(5000, 10, QImage::Format_RGB32);
    huge.fill(Qt::white);
    const QByteArray hugePath = tree.at("huge.png");
    QVERIFY(huge.save(QFile::decodeName(hugePath)));
    const QByteArray log = tree.at("log");
    qputenv("FRAME", frame);
    qputenv("HUGE", hugePath);
    qputenv("LOG", log);
    if (!script.isEmpty())
        writeThumbnailer(tree, "video", types, script, tryExec);
    const QByteArray path = tree.file(video, "video bytes");

    const VideoThumbnailer::Options options = optionsFor(tree);
    const Thumbnails::Made result = Thumbnails::make(path, 64, &options);
    if (!made) {
        QCOMPARE(result.outcome, Thumbnails::Outcome::NotPicture);
        return;
    }
    QCOMPARE(result.outcome, Thumbnails::Outcome::Made);
    QCOMPARE(result.image.size(), QSize(64, 36));
    QCOMPARE(result.image.pixel(32, 18), qRgb(10, 200, 40));
    // The script was given the size and the video's path.
    QCOMPARE(TempTree::read(log), "64 " + path + "\n");
}

// A thumbnailer that never ends is stopped at the time limit with what it
// started: the type icon, and no process of it left running.
void TestVideoThumbnailer::hangingStopped()
{
    TempTree tree;
    const QByteArray pids = tree.at("pids");
    qputenv("PIDS", pids);
    writeThumbnailer(tree, "hang", VideoTypes, "sleep 300 & echo $! > \"$PIDS\"; wait\n");
    const QByteArray path = tree.file("clip.mp4", "video bytes");
    // Long enough for the script to start its child and name it, even on a busy machine.
    const VideoThumbnailer::Options options = optionsFor(tree, 2000);
    QCOMPARE(Thumbnails::make(path, 64, &options).outcome, Thumbnails::Outcome::NotPicture);
    bool ok = false;
    const int sleeper = TempTree::read(pids).trimmed().toInt(&ok);
    QVERIFY(ok);
    // Gone, or a zombie no one has reaped yet: not running.
    const QByteArray stat = TempTree::read("/proc/" + QByteArray::number(sleeper) + "/stat");
    QVERIFY2(stat.isEmpty() || stat.contains(") Z "), stat.constData());
}

QTEST_GUILESS_MAIN(TestVideoThumbnailer)
#include "tst_videothumbnailer.moc"
