// Libraries loaded when first needed: every function found, or none set.
#include "platform/laterlibrary.h"

#include <QTest>

class TestLaterLibrary : public QObject
{
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
};

void TestLaterLibrary::resolve_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("found");
    // zlib is always there: the toolkit itself needs it.
    QTest::newRow("all found") << QByteArray("z") << 1 << QByteArray("crc32") << true;
    QTest::newRow("one function missing") << QByteArray("z") << 1 << QByteArray("no_such_function") << false;
    QTest::newRow("no such library") << QByteArray("pelmora-no-such-library") << 1 << QByteArray("crc32") << false;
    QTest::newRow("no such version") << QByteArray("z") << 999 << QByteArray("crc32") << false;
}

void TestLaterLibrary::resolve()
{
    QFETCH(QByteArray, library);
    QFETCH(int, version);
    QFETCH(QByteArray, second);
    QFETCH(bool, found);
    QFunctionPointer first = nullptr, other = nullptr;
    QCOMPARE(LaterLibrary::resolve(library.constData(), version, {{"zlibVersion", &first}, {second.constData(), &other}}),
             found);
    if (!found) {
        QVERIFY(!first);
        QVERIFY(!other);
        return;
    }
    QVERIFY(other);
    // The function found is the library's own: zlib's version, "1.x.y".
    const QByteArray zlibVersion(reinterpret_cast<const char *(*)()>(first)());
    QVERIFY2(zlibVersion.startsWith("1."), zlibVersion.constData());
}

QTEST_GUILESS_MAIN(TestLaterLibrary)
#include "tst_laterlibrary.moc"
