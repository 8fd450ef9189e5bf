#include "app/filelists/thumbnailview.h"

#include <QApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>

namespace ThumbnailView {

namespace {

// Space around the icon, and between the icon and the name.
constexpr int Margin = 4;

} // namespace

QSize cellSize(const QFontMetrics &metrics)
{
    return QSize(IconSide + 6 * Margin, IconSide + 3 * Margin + metrics.height());
}

QIcon iconForName(const QString &name)
{
    // One icon per type: a folder of many files asks for few types.
    static QHash<QString, QIcon> icons;
    static const QMimeDatabase types;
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
    const QMimeType type = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const auto found = icons.constFind(type.name());
    if (found != icons.constEnd())
        return *found;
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

} // namespace ThumbnailView
