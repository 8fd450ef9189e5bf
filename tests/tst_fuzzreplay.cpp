// Replays the fuzz targets' inputs through the checks the targets run: the seed
// corpus made by fuzz/make_corpus.py and every input the fuzzers once failed on
// (fuzz/regressions). A decoder change that breaks one of them fails here,
// without clang or a fuzzing run.
#include "fuzzchecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

class TestFuzzReplay : public QObject
{
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

namespace {

using Check = std::function<QString(const QByteArray &)>;

Check checkFor(const QString &target)
{
    if (target == QLatin1String("bmp"))
        return FuzzChecks::bmp;
    if (target == QLatin1String("jpeg"))
        return FuzzChecks::jpeg;
    return FuzzChecks::numberedName;
}

} // namespace

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file");
    int seeds = 0;
    for (const char *root : {PELMORA_FUZZ_SEEDS, PELMORA_FUZZ_REGRESSIONS}) {
        for (const QString target : {QStringLiteral("bmp"), QStringLiteral("jpeg"), QStringLiteral("numberedname")}) {
            const QDir folder(QString::fromUtf8(root) + QLatin1Char('/') + target);
            for (const QFileInfo &file : folder.entryInfoList(QDir::Files, QDir::Name)) {
                if (root == QByteArrayView(PELMORA_FUZZ_SEEDS))
                    ++seeds;
                QTest::addRow("%s/%s", qPrintable(target), qPrintable(file.fileName()))
                    << target << file.absoluteFilePath();
            }
        }
    }
    // The seed corpus is made before this test runs; an empty one means the
    // replay would prove nothing.
    if (seeds < 30)
        qFatal("the seed corpus in %s holds %d inputs", PELMORA_FUZZ_SEEDS, seeds);
}

void TestFuzzReplay::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFile input(file);
    QVERIFY(input.open(QIODevice::ReadOnly));
    const QString failure = checkFor(target)(input.readAll());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
