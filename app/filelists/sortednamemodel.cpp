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
    if (!index.isValid() || index.row() >= count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return QFile::decodeName(m_names[size_t(index.row())]);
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
    m_names.shrink_to_fit();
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
    endResetModel();
}
