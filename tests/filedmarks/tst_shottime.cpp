// Shot times from Exif (or the file's time), the shot order of the source
// list, and the pictures of one day.
#include "exifjpeg.h"
#include "patternbytes.h"
#include "tempfolder.h"

#include "core/filedmarks/shotorder.h"
#include "core/filedmarks/shottime.h"

#include <QDateTime>
#include <QTest>

#include <limits>

namespace {

qint64 localNs(int y, int mo, int d, int h, int mi, int s, qint64 fractionNs = 0)
{
    // Takes the time as local wall-clock time, converts the milliseconds to nanoseconds and adds
    // the fraction. Expected values therefore follow the time zone of the machine running the
    // test.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch() * 1000000 + fractionNs;
}

using Times = std::vector<std::optional<qint64>>;
// QList<qint64> cannot hold an empty optional, so the smallest qint64 stands for a time not yet
// known, and order() turns it into nullopt.
constexpr qint64 Unknown = std::numeric_limits<qint64>::min();

} // namespace

class TestShotTime : public QObject
{
    Q_OBJECT
private slots:
    void exifText_data();
    void exifText();
    void jpegHead_data();
    void jpegHead();
    void ofFile();
    void order_data();
    void order();
    void sameDay();
};

void TestShotTime::exifText_data()
{
    QTest::addColumn<QByteArray>("dateTime");
    QTest::addColumn<QByteArray>("subSeconds");
    // No row expects a real time of -1 ns, so value_or(-1) lets one column hold both found and
    // absent times.
    QTest::addColumn<qint64>("expected"); // -1: no time

    QTest::newRow("plain") << QByteArray("2024:07:15 10:20:30") << QByteArray() << localNs(2024, 7, 15, 10, 20, 30);
    // Sub-seconds are read as decimal digits after the point: "5" is 0.5 s and "042" is 42 ms.
    QTest::newRow("tenths") << QByteArray("2024:07:15 10:20:30") << QByteArray("5") << localNs(2024, 7, 15, 10, 20, 30, 500000000);
    QTest::newRow("milliseconds") << QByteArray("2024:07:15 10:20:30") << QByteArray("042") << localNs(2024, 7, 15, 10, 20, 30, 42000000);
    // Spaces around the digits are ignored.
    QTest::newRow("padded sub-seconds") << QByteArray("2024:07:15 10:20:30") << QByteArray(" 7  ") << localNs(2024, 7, 15, 10, 20, 30, 700000000);
    // Digits past the ninth are dropped, not rounded: 1234567891 gives 123456789 ns.
    QTest::newRow("sub-seconds beyond nanoseconds") << QByteArray("2024:07:15 10:20:30") << QByteArray("1234567891") << localNs(2024, 7, 15, 10, 20, 30, 123456789);
    // Second 60 is taken as second 59 of the same minute.
    QTest::newRow("leap second") << QByteArray("2016:12:31 23:59:60") << QByteArray() << localNs(2016, 12, 31, 23, 59, 59);
    // From here on, each input yields no time: an all-zero or blank date, a date or hour out of
    // range, a wrong separator, a short string or nothing at all.
    QTest::newRow("clock never set") << QByteArray("0000:00:00 00:00:00") << QByteArray() << qint64(-1);
    QTest::newRow("blank") << QByteArray("                   ") << QByteArray() << qint64(-1);
    QTest::newRow("30 February") << QByteArray("2023:02:30 10:00:00") << QByteArray() << qint64(-1);
    QTest::newRow("hour 24") << QByteArray("2023:02:03 24:00:00") << QByteArray() << qint64(-1);
    QTest::newRow("dashes") << QByteArray("2023-02-03 10:00:00") << QByteArray() << qint64(-1);
    QTest::newRow("cut short") << QByteArray("2023:02:03 10:00") << QByteArray() << qint64(-1);
    QTest::newRow("empty") << QByteArray() << QByteArray() << qint64(-1);
}

void TestShotTime::exifText()
{
    QFETCH(QByteArray, dateTime);
    QFETCH(QByteArray, subSeconds);
    QFETCH(qint64, expected);
    const std::optional<qint64> got = ShotTimes::fromExifText(dateTime, subSeconds);
    QCOMPARE(got.value_or(-1), expected);
}

void TestShotTime::jpegHead_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("expected");

    const QByteArray full = exifJpegHead("2021:03:04 05:06:07", "89");
    QTest::newRow("DateTimeOriginal and sub-seconds") << full << localNs(2021, 3, 4, 5, 6, 7, 890000000);
    QTest::newRow("after a JFIF segment") << exifJpegHead("2021:03:04 05:06:07", {}, true) << localNs(2021, 3, 4, 5, 6, 7);
    // A DateTime in the first directory alone gives no time, so only the original time counts.
    QTest::newRow("only the first directory's DateTime")
            << exifJpegHead({}, {}, false, "2021:03:04 05:06:07") << qint64(-1);
    // The first 60 bytes end inside the Exif block, and the parser has to stop at the end of the
    // head rather than read on.
    QTest::newRow("block cut by the end of the head") << full.left(60) << qint64(-1);
    // Two bytes ahead of the JPEG start mean the head is not taken as a JPEG at all.
    QTest::newRow("no JPEG") << QByteArray("BM") + full << qint64(-1);
    QTest::newRow("JPEG without Exif") << QByteArray("\xFF\xD8\xFF\xDB\x00\x04\x00\x00\xFF\xDA\x00\x02", 12) << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
}

void TestShotTime::jpegHead()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, expected);
    QCOMPARE(ShotTimes::fromJpegHead(head).value_or(-1), expected);
}

void TestShotTime::ofFile()
{
    TempTree tree;
    QVERIFY(tree.write("exif.jpg", exifJpegHead("2020:01:02 03:04:05") + patternBytes(300000, 1)));
    QVERIFY(tree.write("plain.jpg", QByteArray("\xFF\xD8\xFF\xD9", 4)));
    QVERIFY(tree.setModified("plain.jpg", 1600000000, 250));
    // The arguments are seconds and nanoseconds. The plain file's time becomes 1600000000 s times
    // 10^9 plus 250 ns, which is 1600000000000000250.
    QVERIFY(tree.setModified("exif.jpg", 1600000000, 250));

    const ShotTimes::OfFile exif = ShotTimes::ofFile(tree.at("exif.jpg"));
    QVERIFY(exif.stamp.valid());
    QVERIFY(exif.fromExif);
    // With Exif present, its time wins over the file's time, and fromExif is set.
    QCOMPARE(exif.shotNs, localNs(2020, 1, 2, 3, 4, 5));

    const ShotTimes::OfFile plain = ShotTimes::ofFile(tree.at("plain.jpg"));
    QVERIFY(plain.stamp.valid());
    QVERIFY(!plain.fromExif);
    QCOMPARE(plain.shotNs, 1600000000000000250ll);

    // A missing file gives a stamp that is not valid.
    QVERIFY(!ShotTimes::ofFile(tree.at("missing.jpg")).stamp.valid());

    // A time known for the file's stamp is taken as it is.
    FileStamp asked;
    // The lookup is called with the file's stamp, and the time it returns is used as the shot
    // time, not the Exif time.
    const ShotTimes::OfFile kept = ShotTimes::ofFile(tree.at("exif.jpg"), [&](const FileStamp &stamp) {
        asked = stamp;
        return std::optional<qint64>(42);
    });
    QCOMPARE(asked, exif.stamp);
    QCOMPARE(kept.stamp, exif.stamp);
    QCOMPARE(kept.shotNs, 42);
    // When the lookup returns nothing, ofFile reads the file and gets the same time as without a
    // lookup.
    const ShotTimes::OfFile unknown = ShotTimes::ofFile(tree.at("exif.jpg"), [](const FileStamp &) {
        return std::optional<qint64>();
    });
    QCOMPARE(unknown.shotNs, exif.shotNs);
}

void TestShotTime::order_data()
{
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QList<qint64>>("times"); // Unknown: not known yet
    QTest::addColumn<QList<QByteArray>>("expected");

    // Times decide the order, not the names.
    QTest::newRow("names the reverse of their times")
            << QList<QByteArray>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"} << QList<qint64>{30, 20, 10}
            << QList<QByteArray>{"IMG_0003.JPG", "IMG_0002.JPG", "IMG_0001.JPG"};
    // Traced: times 100, 200 and 300 belong to 9998, 9999 and 0001, so a rolled-over counter still
    // sorts by shot time.
    QTest::newRow("counter rolled over")
            << QList<QByteArray>{"IMG_0001.JPG", "IMG_9998.JPG", "IMG_9999.JPG"} << QList<qint64>{300, 100, 200}
            << QList<QByteArray>{"IMG_9998.JPG", "IMG_9999.JPG", "IMG_0001.JPG"};
    // c.jpg has the earliest time and comes first. The three files at time 5 follow in name order:
    // case is ignored and B9 comes before b10 because 9 is less than 10.
    QTest::newRow("equal times in name order, numbers as numbers")
            << QList<QByteArray>{"b10.jpg", "B9.jpg", "a.jpg", "c.jpg"} << QList<qint64>{5, 5, 5, 1}
            << QList<QByteArray>{"c.jpg", "a.jpg", "B9.jpg", "b10.jpg"};
    // y.jpg has a known time and leads. The two files with unknown times follow by name, x before
    // z.
    QTest::newRow("times not known yet last, in name order")
            << QList<QByteArray>{"z.jpg", "y.jpg", "x.jpg"} << QList<qint64>{Unknown, 9, Unknown}
            << QList<QByteArray>{"y.jpg", "x.jpg", "z.jpg"};
    // A time before 1970 is negative and sorts before positive ones.
    QTest::newRow("before 1970") << QList<QByteArray>{"new.jpg", "old.jpg"} << QList<qint64>{1, -1000000000000ll}
                                 << QList<QByteArray>{"old.jpg", "new.jpg"};
}

void TestShotTime::order()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<QByteArray>, expected);
    const std::vector<QByteArray> nameList(names.begin(), names.end());
    Times known;
    for (qint64 t : times)
        known.push_back(t == Unknown ? std::nullopt : std::optional<qint64>(t));
    // The result holds indices into nameList, so the loop below maps them back to names.
    const std::vector<std::uint32_t> order = ShotOrder::sortedOrder(nameList, known);
    QList<QByteArray> got;
    for (std::uint32_t i : order)
        got.append(nameList[i]);
    QCOMPARE(got, expected);
}

void TestShotTime::sameDay()
{
    const Times times{
        localNs(2024, 5, 1, 23, 59, 59, 999999999), // 0: the evening before
        localNs(2024, 5, 2, 0, 0, 0),               // 1: midnight
        localNs(2024, 5, 2, 12, 0, 0),              // 2
        std::nullopt,                               // 3: not known
        localNs(2024, 5, 2, 23, 59, 59, 999999999), // 4
        localNs(2024, 5, 3, 0, 0, 0),               // 5: the next day
        localNs(2023, 5, 2, 12, 0, 0),              // 6: a year before
    };
    // Index 2 is noon on 2 May. Its day runs from local midnight, index 1, to the last nanosecond,
    // index 4. Index 0 is one nanosecond early, index 5 is the next midnight, and index 6 has the
    // same month and day but another year. Index 3 has no time and is left out.
    QCOMPARE(ShotOrder::sameDay(times, 2), (std::vector<std::uint32_t>{1, 2, 4}));
    QCOMPARE(ShotOrder::sameDay(times, 0), (std::vector<std::uint32_t>{0}));
    QCOMPARE(ShotOrder::sameDay(times, 5), (std::vector<std::uint32_t>{5}));
    // An index with no time, or one past the end of the list, gives an empty result.
    QVERIFY(ShotOrder::sameDay(times, 3).empty());
    QVERIFY(ShotOrder::sameDay(times, 99).empty());
    // Only the local calendar date counts, so one nanosecond before midnight falls on the day
    // before.
    QCOMPARE(ShotOrder::dayOf(*times[1]), QDate(2024, 5, 2));
    QCOMPARE(ShotOrder::dayOf(*times[0]), QDate(2024, 5, 1));
}

QTEST_GUILESS_MAIN(TestShotTime)
#include "tst_shottime.moc"
