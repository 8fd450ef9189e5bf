/*
 * Draws the file lists as a grid of thumbnails. Free helpers give the fixed cell size, a cached
 * icon for each file type, a broken-picture mark and the on/off choice kept in user settings.
 * install ties one checkable action to several lists, and ThumbnailDelegate paints each cell: the
 * style's background first, then a type icon, a thumbnail, a broken mark or an empty frame, then
 * the cut name and the focus frame. Thumbnails are read only from what the list's scheduler
 * returns from cached for the file's full path.
 */
#include "app/pelmoraMain/thumbnailview.h"
#include "app/pelmoraMain/sortedlistbox.h"
#include "app/pelmoraMain/sortednamemodel.h"
#include "core/picture/picturekind.h"
#include "core/thumbnail/thumbnailscheduler.h"
#include "platform/paths.h"
#include "resources/texts.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QSettings>
#include <QStyle>

namespace ThumbnailView {

namespace {

// Space around the icon, and between the icon and the name.
constexpr int Margin = 4;

// User-scope settings in the platform's native store; each call opens a new object, and QSettings
// writes the value when that object is destroyed.
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("pelmora"),
                     QStringLiteral("pelmora"));
}

const QString ThumbnailsKey = QStringLiteral("view/thumbnails");

} // namespace

// The width leaves three margins on each side of the icon, and the height holds the icon, three
// margins and one text line; a 16-pixel font height gives IconSide + 24 by IconSide + 28.
QSize cellSize(const QFontMetrics &metrics)
{
    return QSize(IconSide + 6 * Margin, IconSide + 3 * Margin + metrics.height());
}

QIcon iconForName(const QString &name)
{
    // One icon per type: a folder of many files asks for few types.
    static QHash<QString, QIcon> icons;
    static const QMimeDatabase types;
    // Evaluated only on the first call, so the fallback theme is set before any fromTheme lookup
    // below.
    static const bool themeChosen = [] {
        // A session that names no icon theme (a bare window manager) still
        // finds the generic type icons of GNOME's theme where it is installed.
        const QString none = QStringLiteral("hicolor");
        if ((QIcon::themeName().isEmpty() || QIcon::themeName() == none)
            && (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == none))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(themeChosen);
    // The type comes from the extension alone, so the file is never opened; every unknown
    // extension maps to the same default type and so to one cache entry.
    const QMimeType type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const auto found = icons.constFind(type.name());
    if (found != icons.constEnd())
        return *found;
    // Tries the type's own icon, then its generic icon, then the style's plain file icon, and
    // caches the result by type name.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    icons.insert(type.name(), icon);
    return icon;
}

QIcon brokenPictureIcon()
{
    // Built on first use and kept in the static, so later calls return it at once.
    static QIcon icon;
    if (!icon.isNull())
        return icon;
    icon = QIcon::fromTheme(QStringLiteral("image-missing"));
    if (icon.isNull()) {
        // Drawn here when the theme has none: a picture frame with a red cross.
        QPixmap pixmap(IconSide, IconSide);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The frame is 70% by 60% of the side, set 15% and 20% in, so it is centred; the cross
        // uses the middle 40% by 50% of the frame.
        const QRectF frame(IconSide * 0.15, IconSide * 0.2, IconSide * 0.7, IconSide * 0.6);
        painter.setPen(QPen(QColor(120, 120, 120), 2));
        painter.setBrush(QColor(235, 235, 235));
        painter.drawRect(frame);
        painter.setPen(QPen(QColor(200, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross = frame.adjusted(frame.width() * 0.3, frame.height() * 0.25, -frame.width() * 0.3,
                                            -frame.height() * 0.25);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
        painter.end();
        icon = QIcon(pixmap);
    }
    return icon;
}

bool remembered()
{
    // False until a choice has been stored.
    return userSettings().value(ThumbnailsKey, false).toBool();
}

void remember(bool thumbnails)
{
    QSettings settings = userSettings();
    settings.setValue(ThumbnailsKey, thumbnails);
}

void install(QAction *thumbnails, QMenu *viewMenu, std::initializer_list<SortedListBox *> lists)
{
    viewMenu->setAccessibleName(QString::fromUtf8(Texts::A11yViewMenu));
    // The lists are copied into a vector because the lambda must keep them after the
    // initializer_list's array has gone.
    const std::vector<SortedListBox *> shown(lists);
    thumbnails->setCheckable(true);
    // Checked before the connection exists, so restoring the stored choice does not write it back.
    thumbnails->setChecked(remembered());
    for (SortedListBox *list : shown)
        list->setThumbnailView(thumbnails->isChecked());
    QObject::connect(thumbnails, &QAction::toggled, thumbnails, [shown](bool on) {
        for (SortedListBox *list : shown)
            list->setThumbnailView(on);
        remember(on);
    });
}

} // namespace ThumbnailView

// The list is also the delegate's parent, so the delegate is deleted along with it.
ThumbnailDelegate::ThumbnailDelegate(SortedListBox *list) : QStyledItemDelegate(list), m_list(list) { }

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every cell has the same size whatever its name, which keeps the grid regular; long names are
    // cut in paint instead.
    return ThumbnailView::cellSize(option.fontMetrics);
}

void ThumbnailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    // The cell's background: the selection and the hover as the style draws them.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.showDecorationSelected = true; // the whole cell, not only the (empty) text
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const QRect cell = option.rect;
    const int side = ThumbnailView::IconSide;
    // The icon is centred across the cell, 4 pixels below its top; with a cell 88 wide and a side
    // of 64, it starts 12 pixels in.
    const QRect iconRect(cell.left() + (cell.width() - side) / 2, cell.top() + 4, side, side);
    // The raw name from the list's model gives the extension and the scheduler path in the file's
    // own bytes, not in decoded display text.
    const QByteArray &name = m_list->names()->nameAt(index.row());
    const PictureKinds::Kind kind = PictureKinds::kindOf(Paths::extension(name));
    const bool selected = option.state & QStyle::State_Selected;
    const QIcon::Mode mode = selected ? QIcon::Selected : QIcon::Normal;

    if (kind == PictureKinds::Kind::None) {
        ThumbnailView::iconForName(QFile::decodeName(name)).paint(painter, iconRect, Qt::AlignCenter, mode);
    } else {
        ThumbnailScheduler *scheduler = m_list->thumbnailScheduler();
        const ThumbnailScheduler::Result *result =
            scheduler ? scheduler->cached(Paths::join(m_list->folder(), name)) : nullptr;
        if (result && result->outcome == Thumbnails::Outcome::Made && !result->image.isNull()) {
            const QImage &image = result->image;
            // Pixel size divided by the device pixel ratio gives the logical size: a 128-pixel
            // image at ratio 2 takes 64. Larger images shrink to the side and keep their aspect
            // ratio; smaller ones are not enlarged.
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            QSize shown = image.size() / ratio;
            if (shown.width() > side || shown.height() > side)
                shown.scale(side, side, Qt::KeepAspectRatio);
            const QRect target(iconRect.left() + (side - shown.width()) / 2,
                               iconRect.top() + (side - shown.height()) / 2, shown.width(), shown.height());
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, image);
            painter->setPen(option.palette.color(QPalette::Mid));
            // Pulled in by one pixel so that the 1-pixel outline stays inside target.
            painter->drawRect(target.adjusted(0, 0, -1, -1));
            painter->restore();
        } else if (result && result->outcome == Thumbnails::Outcome::Broken) {
            ThumbnailView::brokenPictureIcon().paint(painter, iconRect, Qt::AlignCenter, mode);
        } else {
            // Not made yet: an empty frame where the picture will be.
            painter->save();
            painter->setPen(QPen(option.palette.color(QPalette::Midlight), 1, Qt::DashLine));
            painter->setBrush(Qt::NoBrush);
            // Inset by an eighth of the side on each edge (8 pixels for a side of 64); the extra
            // -1 keeps the right and bottom lines inside.
            painter->drawRect(iconRect.adjusted(side / 8, side / 8, -side / 8 - 1, -side / 8 - 1));
            painter->restore();
        }
    }

    // The name under the icon, cut in the middle when too long.
    const QRect textRect(cell.left() + 2, iconRect.bottom() + 1 + 4, cell.width() - 4, option.fontMetrics.height());
    // ElideMiddle keeps both the start of the name and its extension visible.
    const QString text = option.fontMetrics.elidedText(QFile::decodeName(name), Qt::ElideMiddle, textRect.width());
    painter->save();
    // Uses the disabled colours when the list is disabled, and the highlighted text colour on a
    // selection so the name stands out against the selection background.
    painter->setPen(option.palette.color(option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                         selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text);
    painter->restore();

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = cell.adjusted(1, 1, -1, -1);
        // Marked as a keyboard focus change so that styles which draw focus only after keyboard
        // navigation still draw it; the background colour matches what lies under the frame.
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}
