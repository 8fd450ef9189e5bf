/*
 * Holds the listed names as raw bytes in the order they were given. Each row shows its name
 * decoded for display. The caller's Notes callbacks supply the hint, description and mark per
 * name. A name-to-row hash is built on first lookup and dropped whenever the names or their order
 * change.
 */
#include "app/filelists/sortednamemodel.h"
#include "platform/collation.h"

#include <QFile>

#include <algorithm>

int SortedNameModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant SortedNameModel::data(const QModelIndex &index, int role) const
{
    // Only rows inside the list are answered; any other index gets an empty value.
    if (!index.isValid() || index.row() >= count())
        return {};
    const QByteArray &name = m_names[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QFile::decodeName(name);
    case Qt::ToolTipRole: {
        const QString hint = m_notes.hint ? m_notes.hint(name) : QString();
        // The hint, when there is one, goes on a second line under the name.
        return hint.isEmpty() ? QFile::decodeName(name) : QFile::decodeName(name) + QLatin1Char('\n') + hint;
    }
    case Qt::AccessibleDescriptionRole:
        if (m_notes.description) {
            const QString description = m_notes.description(name);
            if (!description.isEmpty())
                return description;
        }
        return {};
    case MarkedRole:
        return m_notes.marked && m_notes.marked(name);
    default:
        return {};
    }
}

void SortedNameModel::clear()
{
    if (m_names.empty())
        return;
    beginResetModel();
    m_names.clear();
    // Frees the storage as well as emptying it. An empty model returns early, before this, and
    // sends no reset.
    m_names.shrink_to_fit();
    m_rows.clear();
    endResetModel();
}

void SortedNameModel::assign(std::vector<QByteArray> names)
{
    NameCollation::instance().sort(names);
    assignSorted(std::move(names));
}

void SortedNameModel::assignSorted(std::vector<QByteArray> names)
{
    beginResetModel();
    m_names = std::move(names);
    // The cached rows belong to the old names, so they are dropped.
    m_rows.clear();
    endResetModel();
}

void SortedNameModel::setNotes(Notes notes)
{
    m_notes = std::move(notes);
    allNotesChanged();
}

int SortedNameModel::rowOf(const QByteArray &name) const
{
    // The hash is built on demand. It matches exact bytes, with no case folding. With duplicate
    // names the last row wins: for {a, b, a}, rowOf(a) is 2.
    if (m_rows.isEmpty() && !m_names.empty()) {
        m_rows.reserve(qsizetype(m_names.size()));
        for (size_t i = 0; i < m_names.size(); ++i)
            m_rows.insert(m_names[i], int(i));
    }
    return m_rows.value(name, -1);
}

void SortedNameModel::noteChanged(const QByteArray &name)
{
    const int row = rowOf(name);
    if (row < 0)
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::ToolTipRole, Qt::AccessibleDescriptionRole, MarkedRole});
}

void SortedNameModel::allNotesChanged()
{
    if (m_names.empty())
        return;
    emit dataChanged(index(0), index(count() - 1), {Qt::ToolTipRole, Qt::AccessibleDescriptionRole, MarkedRole});
}

// `order[i]` is the old row that becomes row i. A list of the wrong size, or one that keeps every
// row in place, changes nothing and sends no signals.
void SortedNameModel::rearrange(const std::vector<std::uint32_t> &order)
{
    if (order.size() != m_names.size())
        return;
    bool same = true;
    for (size_t i = 0; i < order.size() && same; ++i)
        same = order[i] == i;
    if (same)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    // Inverts the order. For {2, 0, 1}, old row 2 moves to 0, old row 0 to 1, and old row 1 to 2.
    for (size_t i = 0; i < order.size(); ++i)
        newRowOf[order[i]] = int(i);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.append(old.isValid() ? index(newRowOf[size_t(old.row())]) : QModelIndex());
    std::vector<QByteArray> names;
    names.reserve(m_names.size());
    for (std::uint32_t from : order)
        names.push_back(std::move(m_names[from]));
    m_names = std::move(names);
    m_rows.clear();
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
