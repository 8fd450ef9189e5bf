#pragma once
// Tables of filing cases that run twice: against the picture stock directly,
// and through the main window, so that a broken rule and a broken wiring
// show apart.
#include <QByteArray>
#include <QList>
#include <QTest>

namespace FilingTables {

using Names = QList<QByteArray>;

// Add's numbering: what a theme holds, what is selected, what is copied under
// which name and what the report lists.
inline void addNumberingRows()
{
    QTest::addColumn<QByteArray>("theme");
    QTest::addColumn<Names>("themeFiles");   // in the theme when it is listed
    QTest::addColumn<Names>("takenLater");   // created in the theme after it was listed
    QTest::addColumn<Names>("sources");      // the source folder
    QTest::addColumn<Names>("selected");     // selected, in this order
    QTest::addColumn<Names>("removedLater"); // sources deleted after they were listed
    QTest::addColumn<Names>("copies");       // expected new files: copy of selected[i] (in list order) or "" for none
    QTest::addColumn<Names>("failures");     // expected lines of the report

    const QByteArray trip("Trip");
    QTest::newRow("empty theme starts at 001")
        << trip << Names{} << Names{} << Names{"IMG_1.JPG"} << Names{"IMG_1.JPG"} << Names{}
        << Names{"Trip001.JPG"} << Names{};
    QTest::newRow("continues after the last, extension case kept")
        << trip << Names{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"} << Names{}
        << Names{"IMG_1.JPG", "img_2.jpg"} << Names{"IMG_1.JPG", "img_2.jpg"} << Names{}
        << Names{"Trip004.JPG", "Trip005.jpg"} << Names{};
    QTest::newRow("last entry without a serial counts the entries")
        << trip << Names{"Trip001.jpg", "Trip002.jpg", "Trip010.jpg", "Trip011.jpg", "TripNotes.txt"} << Names{}
        << Names{"a.jpg"} << Names{"a.jpg"} << Names{}
        << Names{"Trip006.jpg"} << Names{};
    QTest::newRow("counted serial taken")
        << trip << Names{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg", "Trip006.jpg", "TripNotes.txt"} << Names{}
        << Names{"a.jpg", "b.jpg"} << Names{"a.jpg", "b.jpg"} << Names{}
        << Names{"", "Trip007.jpg"} << Names{"a.jpg"};
    QTest::newRow("negative serial")
        << trip << Names{"Trip-5.jpg"} << Names{}
        << Names{"a.jpg"} << Names{"a.jpg"} << Names{}
        << Names{"Trip-004.jpg"} << Names{};
    Names thousand;
    for (int i = 1; i <= 1000; ++i)
        thousand << "Trip" + QByteArray::number(i).rightJustified(3, '0') + ".jpg";
    QTest::newRow("numbering goes on past 999")
        << trip << thousand << Names{}
        << Names{"a.jpg", "b.jpg"} << Names{"a.jpg", "b.jpg"} << Names{}
        << Names{"Trip1001.jpg", "Trip1002.jpg"} << Names{};
    QTest::newRow("no serial past the 32-bit range")
        << trip << Names{"Trip2147483646.jpg"} << Names{}
        << Names{"a.jpg", "b.jpg", "c.jpg"} << Names{"a.jpg", "b.jpg", "c.jpg"} << Names{}
        << Names{"Trip2147483647.jpg", "", ""} << Names{"b.jpg", "c.jpg"};
    QTest::newRow("not a picture, no extension")
        << trip << Names{"Trip005.jpg"} << Names{}
        << Names{"README", "memo.txt"} << Names{"memo.txt", "README"} << Names{}
        << Names{"Trip006.txt", "Trip007"} << Names{};
    QTest::newRow("list order, not selection order")
        << trip << Names{} << Names{}
        << Names{"a.jpg", "b.jpg", "c.jpg", "d.jpg"} << Names{"d.jpg", "b.jpg", "a.jpg"} << Names{}
        << Names{"Trip001.jpg", "Trip002.jpg", "Trip003.jpg"} << Names{};
    QTest::newRow("numeric list order of the sources")
        << trip << Names{} << Names{}
        << Names{"IMG_10.jpg", "IMG_9.jpg"} << Names{"IMG_10.jpg", "IMG_9.jpg"} << Names{}
        << Names{"Trip001.jpg", "Trip002.jpg"} << Names{};
    QTest::newRow("name taken after listing")
        << trip << Names{"Trip001.jpg"} << Names{"Trip002.jpg"}
        << Names{"a.jpg", "b.jpg"} << Names{"a.jpg", "b.jpg"} << Names{}
        << Names{"", "Trip003.jpg"} << Names{"a.jpg"};
    QTest::newRow("source gone, name bytes reported as listed")
        << trip << Names{} << Names{}
        << Names{"\xff\xfe.jpg", "b.jpg"} << Names{"\xff\xfe.jpg", "b.jpg"} << Names{"\xff\xfe.jpg"}
        << Names{"Trip001.jpg", ""} << Names{"\xff\xfe.jpg"};
    QTest::newRow("same file twice in two runs is not detected") // see also gapThenNextRun
        << trip << Names{"Trip001.jpg"} << Names{}
        << Names{"a.jpg"} << Names{"a.jpg"} << Names{}
        << Names{"Trip002.jpg"} << Names{};
    // The report of a theme named like its prefix lists among its files and,
    // sorting last, makes numbering fall back to the count.
    QTest::newRow("theme Mis with a report")
        << QByteArray("Mis") << Names{"Mis001.jpg", "MisCopy.txt"} << Names{}
        << Names{"a.jpg"} << Names{"a.jpg"} << Names{}
        << Names{"Mis003.jpg"} << Names{};
    QTest::newRow("multibyte theme")
        << QByteArray("写真") << Names{"写真001.jpg"} << Names{}
        << Names{"a.jpg"} << Names{"a.jpg"} << Names{}
        << Names{"写真002.jpg"} << Names{};
}

} // namespace FilingTables
