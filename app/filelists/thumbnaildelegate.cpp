/*
 * Paints one cell of the thumbnail view from the entry's name and a lookup of its kept thumbnail,
 * both given as functions at construction. paint draws the style's selection background with the
 * text and icon removed, then a square near the top holding a thumbnail, a placeholder frame or a
 * type icon, then the mark badge, the elided name and the focus frame. The extension and the
 * lookup's outcome choose what goes in the square. sizeHint gives every cell the same size from
 * the font metrics and ignores the index.
 */
#include "app/filelists/thumbnaildelegate.h"
#include "app/filelists/thumbnailview.h"
#include "app/filelists/sortednamemodel.h"
#include "core/picture/picturekind.h"
#include "platform/paths.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QStyle>

#include <algorithm>

ThumbnailDelegate::ThumbnailDelegate(NameAt nameAt, ThumbnailOf thumbnailOf, QObject *parent)
    : QStyledItemDelegate(parent), m_nameAt(std::move(nameAt)), m_thumbnailOf(std::move(thumbnailOf))
{
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return ThumbnailView::cellSize(option.fontMetrics);
}

namespace {

// The filed mark: a small check badge in the picture's top right corner.
void paintMark(QPainter *painter, const QRect &iconRect, const QPalette &palette)
{
    // A fifth of the icon, but at least 12 pixels: a 64-pixel icon gives 64 / 5 = 12, so 12.
    const int side = std::max(12, iconRect.width() / 5);
    const QRectF badge(iconRect.right() - side, iconRect.top(), side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The outline in the base colour sets the badge apart from the picture under it.
    painter->setPen(QPen(palette.color(QPalette::Base), 1.5));
    painter->setBrush(QColor(0x2e, 0x8b, 0x3e));
    painter->drawEllipse(badge);
    // The tick's width grows with the badge and is never under 1.5: a 12-pixel badge gives 12 / 7,
    // about 1.71.
    QPen tick(Qt::white, std::max(1.5, side / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(tick);
    // The points are fractions of the badge side, so the tick keeps its shape at any badge size.
    const QPointF points[] = {badge.topLeft() + QPointF(side * 0.27, side * 0.52),
                              badge.topLeft() + QPointF(side * 0.44, side * 0.70),
                              badge.topLeft() + QPointF(side * 0.74, side * 0.32)};
    painter->drawPolyline(points, 3);
    painter->restore();
}

} // namespace

void ThumbnailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // The cell's background: the selection and the hover as the style draws them.
    opt.text.clear();
    // initStyleOption filled opt from the index; the text and icon are stripped so that the style
    // draws only the background.
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.showDecorationSelected = true; // the whole cell, not only the (empty) text
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const QRect cell = option.rect;
    const int side = ThumbnailView::IconSide;
    // Centred across the cell and 4 pixels below its top. With a 64-pixel icon and the 88-pixel
    // cell from cellSize, the left offset is (88 - 64) / 2 = 12.
    const QRect iconRect(cell.left() + (cell.width() - side) / 2, cell.top() + 4, side, side);
    const QByteArray name = m_nameAt(index.row());
    // Only the extension decides. Kind None never consults the thumbnail lookup and draws the type
    // icon.
    const PictureKinds::Kind kind = PictureKinds::kindOf(Paths::extension(name));
    const bool selected = option.state & QStyle::State_Selected;
    const QIcon::Mode mode = selected ? QIcon::Selected : QIcon::Normal;

    if (kind == PictureKinds::Kind::None) {
        ThumbnailView::iconForName(QFile::decodeName(name)).paint(painter, iconRect, Qt::AlignCenter, mode);
    } else {
        // Null while nothing is kept for the name; that case falls through to the empty frame
        // below.
        const ThumbnailScheduler::Result *result = m_thumbnailOf(name);
        if (result && result->outcome == Thumbnails::Outcome::Made && !result->image.isNull()) {
            const QImage &image = result->image;
            // The image is in device pixels. Dividing by the device's pixel ratio gives its size
            // on screen, so at ratio 2 a 128 by 96 image shows as 64 by 48.
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            QSize shown = image.size() / ratio;
            // Only shrunk, never enlarged: a 100 by 50 image becomes 64 by 32, and a smaller one
            // keeps its size.
            if (shown.width() > side || shown.height() > side)
                shown.scale(side, side, Qt::KeepAspectRatio);
            // Centred in the square: a 64 by 32 picture starts 16 pixels below the square's top.
            const QRect target(iconRect.left() + (side - shown.width()) / 2,
                               iconRect.top() + (side - shown.height()) / 2, shown.width(), shown.height());
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, image);
            painter->setPen(option.palette.color(QPalette::Mid));
            // Shrunk by one pixel so that the one-pixel outline lies on the picture's own edge.
            painter->drawRect(target.adjusted(0, 0, -1, -1));
            painter->restore();
        } else if (result && result->outcome == Thumbnails::Outcome::Broken) {
            ThumbnailView::brokenPictureIcon().paint(painter, iconRect, Qt::AlignCenter, mode);
        } else if (result && result->outcome == Thumbnails::Outcome::NotPicture) {
            // A video no thumbnailer made a frame of: its type icon.
            ThumbnailView::iconForName(QFile::decodeName(name)).paint(painter, iconRect, Qt::AlignCenter, mode);
        } else {
            // Not made yet: an empty frame where the picture will be.
            painter->save();
            painter->setPen(QPen(option.palette.color(QPalette::Midlight), 1, Qt::DashLine));
            painter->setBrush(Qt::NoBrush);
            // Inset by side / 8 on each side, which is 8 pixels for a 64-pixel square.
            painter->drawRect(iconRect.adjusted(side / 8, side / 8, -side / 8 - 1, -side / 8 - 1));
            painter->restore();
        }
    }

    // The mark comes from the model's role through the index, not from the name function.
    if (index.data(SortedNameModel::MarkedRole).toBool())
        paintMark(painter, iconRect, option.palette);

    // The name under the icon, cut in the middle when too long.
    const QRect textRect(cell.left() + 2, iconRect.bottom() + 1 + 4, cell.width() - 4, option.fontMetrics.height());
    // Cut in the middle, so the start of a long name and its extension both stay visible.
    const QString text = option.fontMetrics.elidedText(QFile::decodeName(name), Qt::ElideMiddle, textRect.width());
    painter->save();
    // The disabled colour group applies when the view is not enabled; selected cells use the
    // highlighted text colour.
    painter->setPen(option.palette.color(option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                         selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text);
    painter->restore();

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies only the base option part (rect, state, palette and so on) into the focus option.
        focus.QStyleOption::operator=(option);
        focus.rect = cell.adjusted(1, 1, -1, -1);
        // Set on every draw, so whether the frame is drawn does not depend on how the focus
        // arrived.
        focus.state |= QStyle::State_KeyboardFocusChange;
        // Tells the style what lies under the frame, which is the highlight for a selected cell.
        focus.backgroundColor = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}
