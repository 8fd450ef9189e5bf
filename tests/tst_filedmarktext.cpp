// The tooltip lines of a filed source file.
#include "app/common/filedmarktext.h"

#include <QTest>

class TestFiledMarkText : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
};

void TestFiledMarkText::lines_data()
{
    QTest::addColumn<QList<QByteArray>>("places");
    QTest::addColumn<QString>("expected");
    // An empty list gives no text at all, not a lone header line.
    QTest::newRow("none") << QList<QByteArray>{} << QString();
    QTest::newRow("one") << QList<QByteArray>{"旅行/旅行012.jpg"} << QStringLiteral("整理済み: 旅行/旅行012.jpg");
    QTest::newRow("three, all named")
            << QList<QByteArray>{"a/1.jpg", "b/2.jpg", "c/3.jpg"}
            << QStringLiteral("整理済み: a/1.jpg\n整理済み: b/2.jpg\n整理済み: c/3.jpg");
    // Only the first three places are named. Those beyond them are counted on a last line, here 4
    // - 3 = 1.
    QTest::newRow("four: one more")
            << QList<QByteArray>{"a/1.jpg", "b/2.jpg", "c/3.jpg", "d/4.jpg"}
            << QStringLiteral("整理済み: a/1.jpg\n整理済み: b/2.jpg\n整理済み: c/3.jpg\nほか 1 件");
    // Duplicate places are listed as they come, not merged: twelve copies name three and count 12
    // - 3 = 9 more.
    QTest::newRow("twelve: nine more")
            << QList<QByteArray>(12, "t/x.jpg")
            << QStringLiteral("整理済み: t/x.jpg\n整理済み: t/x.jpg\n整理済み: t/x.jpg\nほか 9 件");
    // Bytes that are not UTF-8 become text through QFile::decodeName, so the expected line is
    // built with the same decoding.
    QTest::newRow("name not UTF-8") << QList<QByteArray>{QByteArray("t/\xff.jpg")}
                                    << QStringLiteral("整理済み: t/") + QFile::decodeName(QByteArray("\xff")) + ".jpg";
}

void TestFiledMarkText::lines()
{
    QFETCH(QList<QByteArray>, places);
    QFETCH(QString, expected);
    QCOMPARE(FiledMarkText::lines(places), expected);
}

QTEST_GUILESS_MAIN(TestFiledMarkText)
#include "tst_filedmarktext.moc"
