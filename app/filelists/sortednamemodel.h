#pragma once
#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Names (bytes as the file system gives them) kept in the one sorted order of
// NameCollation. Display text is decoded on demand, so a list holds nothing per
// entry but the name itself.
//
// A list may be told more of its entries than their names (notes): whether an
// entry is marked (its delegate draws the mark; the display text stays the
// bare name) and a description (the accessible description, and the tooltip
// under the name).
class SortedNameModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // True when the entry carries the mark.
    static constexpr int MarkedRole = Qt::UserRole + 1;

    struct Notes
    {
        std::function<bool(const QByteArray &name)> marked;
        std::function<QString(const QByteArray &name)> description; // empty: nothing to say
        std::function<QString(const QByteArray &name)> hint;        // the tooltip's own lines
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void clear();
    // Replaces every entry by the given names, sorted once, in one reset.
    void assign(std::vector<QByteArray> names);
    // The same for names already in this order.
    void assignSorted(std::vector<QByteArray> names);

    int count() const { return int(m_names.size()); }
    const QByteArray &nameAt(int row) const { return m_names[size_t(row)]; }
    const std::vector<QByteArray> &names() const { return m_names; }

    void setNotes(Notes notes);
    // What the notes say of the entry changed; a name not listed is ignored.
    void noteChanged(const QByteArray &name);
    void allNotesChanged();

    // Puts the entries in another order: row i shows the entry that stood at
    // order[i]. The selection and the focus stay on the same entries.
    void rearrange(const std::vector<std::uint32_t> &order);

private:
    int rowOf(const QByteArray &name) const;

    std::vector<QByteArray> m_names;
    Notes m_notes;
    mutable QHash<QByteArray, int> m_rows; // made when first asked, dropped by any change of order
};
