/*
 * Tests that SortedListBox keeps the names it is given in NameCollation order, where numbers
 * compare by value and letter case is ignored. A large assignment must arrive as a single model
 * reset with no row inserts. An index outside the list throws ListIndexFailure, whose text carries
 * that index. Row selection and the current row can be set and read back, and exact lookup ignores
 * case, non-ASCII letters included, but only matches whole names.
 */
#include "app/common/failuretext.h"
#include "platform/collation.h"
#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sortednamemodel.h"
#include "app/common/commandfailure.h"

#include <QSignalSpy>
#include <QTest>

#include <random>

class TestSortedListBox : public QObject
{
    Q_OBJECT
private slots:
    void assignKeepsOrder();
    void assignSortsOnceWithOneReset();
    void itemIndexErrors_data();
    void itemIndexErrors();
    void selection();
    void exactSearch_data();
    void exactSearch();
};

// Compares each adjacent pair and needs a strict "less than", so two names that collate as equal
// also fail. An empty list or a one-name list always passes.
static bool isSorted(const SortedListBox &list)
{
    const NameCollation &c = NameCollation::instance();
    for (int i = 1; i < list.count(); ++i)
        if (c.compare(list.name(i - 1), list.name(i)) >= 0)
            return false;
    return true;
}

void TestSortedListBox::assignKeepsOrder()
{
    SortedListBox list;
    // "Trip999.jpg" lands before "Trip1000.jpg" because 999 < 1000 by value. "a" comes first and
    // "Z" last because case is ignored. With index 1 and index 3 fixed, "trip002.JPG" must sit at
    // index 2.
    list.setNames({"Trip1000.jpg", "trip002.JPG", "Trip999.jpg", "Tripod.txt", "Trip001.jpg", "a", "Z"});
    QCOMPARE(list.count(), 7);
    QVERIFY(isSorted(list));
    QCOMPARE(list.name(0), QByteArray("a"));
    QCOMPARE(list.name(1), QByteArray("Trip001.jpg"));
    QCOMPARE(list.name(3), QByteArray("Trip999.jpg"));
    QCOMPARE(list.name(4), QByteArray("Trip1000.jpg"));
    QCOMPARE(list.name(6), QByteArray("Z"));
    list.clearNames();
    QCOMPARE(list.count(), 0);
}

void TestSortedListBox::assignSortsOnceWithOneReset()
{
    std::vector<QByteArray> names;
    for (int i = 0; i < 100000; ++i)
        names.push_back("IMG_" + QByteArray::number(i) + (i % 3 ? ".JPG" : ".jpg"));
    // The fixed seed makes the shuffled order the same on every run.
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    SortedListBox list;
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(list.model(), &QAbstractItemModel::rowsInserted);
    list.setNames(names);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(list.count(), 100000);
    QVERIFY(isSorted(list));
    // With i = 0, i % 3 is 0, so the name gets ".jpg". The same holds for 99999, which sorts last
    // by numeric value.
    QCOMPARE(list.name(0), QByteArray("IMG_0.jpg"));
    QCOMPARE(list.name(99999), QByteArray("IMG_99999.jpg"));
}

void TestSortedListBox::itemIndexErrors_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // Index 2 equals the count of the two names, so it is the first position past the end.
    QTest::newRow("count") << 2;
    QTest::newRow("far") << 1000;
}

void TestSortedListBox::itemIndexErrors()
{
    QFETCH(int, index);
    SortedListBox list;
    list.setNames({"a", "b"});
    try {
        list.name(index);
        QFAIL("expected the list-index error");
    } catch (const ListIndexFailure &error) {
        QCOMPARE(failureText(error), QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
    }
}

void TestSortedListBox::selection()
{
    SortedListBox list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.setNames({"c", "a", "b", "d"});
    QCOMPARE(list.selectedCount(), 0);
    // Rows are sorted positions here, so row 3 is "d" and row 1 is "b". ExtendedSelection keeps
    // both selected at once.
    list.setRowSelected(3, true);
    list.setRowSelected(1, true);
    QCOMPARE(list.selectedCount(), 2);
    QVERIFY(list.isRowSelected(1));
    QVERIFY(!list.isRowSelected(2));
    list.setRowSelected(1, false);
    QCOMPARE(list.selectedCount(), 1);

    SortedListBox single;
    single.setNames({"x", "y"});
    // A fresh list has no current row. Setting -1 clears the current row again.
    QCOMPARE(single.currentRow(), -1);
    single.setCurrentRow(1);
    QCOMPARE(single.currentRow(), 1);
    single.setCurrentRow(-1);
    QCOMPARE(single.currentRow(), -1);
}

void TestSortedListBox::exactSearch_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("exact") << QByteArray("Trip") << 1;
    QTest::newRow("case ignored") << QByteArray("TRIP") << 1;
    // A prefix of "Trip" must not match, so "Tri" gives -1.
    QTest::newRow("whole string only") << QByteArray("Tri") << -1;
    // Case folding goes beyond ASCII, so "ÄPFEL" finds "äpfel", which sorts to index 0 ahead of
    // "Trip".
    QTest::newRow("unicode case") << QByteArray("ÄPFEL") << 0;
    QTest::newRow("missing") << QByteArray("Zoo") << -1;
}

void TestSortedListBox::exactSearch()
{
    QFETCH(QByteArray, name);
    QFETCH(int, index);
    SortedListBox list;
    list.setNames({"Trip", "Tripod", "äpfel"});
    QCOMPARE(list.indexOfName(name), index);
}

QTEST_MAIN(TestSortedListBox)
#include "tst_sortedlistbox.moc"
