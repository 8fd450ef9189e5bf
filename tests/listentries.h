#pragma once
// What a file list shows, read back by the window tests.
#include "app/filelists/sortedlistbox.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

// The list's entries as the user reads them, in the list's order.
inline QStringList namesOf(const SortedListBox *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << QFile::decodeName(list->name(i));
    return names;
}

// The row of the entry of that name, or -1.
inline int rowOf(const SortedListBox *list, const QByteArray &name)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->name(i) == name)
            return i;
    return -1;
}

inline QList<int> selectedRows(const SortedListBox *list)
{
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->isRowSelected(i))
            rows << i;
    return rows;
}

inline QStringList selectedNames(const SortedListBox *list)
{
    QStringList names;
    for (const int row : selectedRows(list))
        names << QFile::decodeName(list->name(row));
    return names;
}
