/*
 * Tests for SortedListBox, a list that keeps its names in NameCollation order. Assign sorts a
 * whole batch and signals a single model reset. Item rejects indexes outside 0..Count()-1 with a
 * Failure. Selection and the current item are set by index into the sorted order. IndexOfExact
 * finds only whole names, ignoring case.
 */
#include "app/common/failuretext.h"
#include "platform/collation.h"
#include "app/pelmoraMain/sortedlistbox.h"
#include "app/pelmoraMain/sortednamemodel.h"
#include "platform/failure.h"

#include <QSignalSpy>
#include <QTest>

#include <random>

class TestListBox : public QObject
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

// Requires strictly ascending order under NameCollation, so two names that compare equal also
// count as unsorted.
static bool isSorted(const SortedListBox &list)
{
    const NameCollation &c = NameCollation::instance();
    for (int i = 1; i < list.Count(); ++i)
        if (c.compare(list.Item(i - 1), list.Item(i)) >= 0)
            return false;
    return true;
}

void TestListBox::assignKeepsOrder()
{
    SortedListBox list;
    // The expected order puts Trip999 before Trip1000 and "a" before "Trip" before "Z", so digit
    // runs compare by value and letter case is ignored.
    list.Assign({"Trip1000.jpg", "trip002.JPG", "Trip999.jpg", "Tripod.txt", "Trip001.jpg", "a", "Z"});
    QCOMPARE(list.Count(), 7);
    QVERIFY(isSorted(list));
    QCOMPARE(list.Item(0), QByteArray("a"));
    QCOMPARE(list.Item(1), QByteArray("Trip001.jpg"));
    QCOMPARE(list.Item(3), QByteArray("Trip999.jpg"));
    QCOMPARE(list.Item(4), QByteArray("Trip1000.jpg"));
    QCOMPARE(list.Item(6), QByteArray("Z"));
    list.Clear();
    QCOMPARE(list.Count(), 0);
}

void TestListBox::assignSortsOnceWithOneReset()
{
    // One name in three (i divisible by 3) ends in lowercase ".jpg"; the fixed seed 7 makes the
    // shuffle the same on every run.
    std::vector<QByteArray> names;
    for (int i = 0; i < 100000; ++i)
        names.push_back("IMG_" + QByteArray::number(i) + (i % 3 ? ".JPG" : ".jpg"));
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    SortedListBox list;
    QSignalSpy resets(list.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(list.model(), &QAbstractItemModel::rowsInserted);
    list.Assign(names);
    // Exactly one reset and no row insertions, so Assign replaces the contents in one go rather
    // than row by row.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(list.Count(), 100000);
    QVERIFY(isSorted(list));
    // Both ends have i divisible by 3, hence ".jpg"; IMG_99999 coming last confirms numeric
    // ordering.
    QCOMPARE(list.Item(0), QByteArray("IMG_0.jpg"));
    QCOMPARE(list.Item(99999), QByteArray("IMG_99999.jpg"));
}

void TestListBox::itemIndexErrors_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // With two items, 2 is the first index past the end.
    QTest::newRow("count") << 2;
    QTest::newRow("far") << 1000;
}

void TestListBox::itemIndexErrors()
{
    QFETCH(int, index);
    SortedListBox list;
    list.Assign({"a", "b"});
    try {
        list.Item(index);
        QFAIL("expected the list-index error");
    } catch (const Failure &error) {
        QCOMPARE(failureText(error), QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
    }
}

void TestListBox::selection()
{
    SortedListBox list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.Assign({"c", "a", "b", "d"});
    QCOMPARE(list.SelCount(), 0);
    // Indexes refer to the sorted order a, b, c, d, so 1 selects "b" and 3 selects "d".
    list.SetSelected(3, true);
    list.SetSelected(1, true);
    QCOMPARE(list.SelCount(), 2);
    QVERIFY(list.Selected(1));
    QVERIFY(!list.Selected(2));
    list.SetSelected(1, false);
    QCOMPARE(list.SelCount(), 1);

    SortedListBox single;
    single.Assign({"x", "y"});
    // A list starts with no current item (-1), and setting -1 clears it again.
    QCOMPARE(single.ItemIndex(), -1);
    single.SetItemIndex(1);
    QCOMPARE(single.ItemIndex(), 1);
    single.SetItemIndex(-1);
    QCOMPARE(single.ItemIndex(), -1);
}

void TestListBox::exactSearch_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("exact") << QByteArray("Trip") << 1;
    QTest::newRow("case ignored") << QByteArray("TRIP") << 1;
    QTest::newRow("whole string only") << QByteArray("Tri") << -1;
    QTest::newRow("unicode case") << QByteArray("ÄPFEL") << 0;
    QTest::newRow("missing") << QByteArray("Zoo") << -1;
}

void TestListBox::exactSearch()
{
    QFETCH(QByteArray, name);
    QFETCH(int, index);
    SortedListBox list;
    // Sorted, "äpfel" comes first and "Trip" second, which gives the expected indexes 0 and 1.
    list.Assign({"Trip", "Tripod", "äpfel"});
    QCOMPARE(list.IndexOfExact(name), index);
}

// QTEST_MAIN creates the application object that the list widget needs.
QTEST_MAIN(TestListBox)
#include "tst_listbox.moc"
