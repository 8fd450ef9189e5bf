#pragma once
#include "core/thumbnail/thumbnailscheduler.h"

#include <QByteArray>
#include <QStyledItemDelegate>

#include <functional>

// Paints the entries of a file list in the thumbnail view: a picture's
// thumbnail once it is made (an empty frame until then, a "broken picture"
// icon when it cannot be read), every other file's type icon, and the name
// under it.
class ThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The name of the entry in a row.
    using NameAt = std::function<QByteArray(int row)>;
    // The kept thumbnail of an entry's name, null while it is not made.
    using ThumbnailOf = std::function<const ThumbnailScheduler::Result *(const QByteArray &name)>;

    ThumbnailDelegate(NameAt nameAt, ThumbnailOf thumbnailOf, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    NameAt m_nameAt;
    ThumbnailOf m_thumbnailOf;
};
