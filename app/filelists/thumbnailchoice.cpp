/*
 * Keeps the thumbnail-view choice in the user's native settings and keeps a checkable action and a
 * set of lists in step with it. install checks the action from the stored value and sets every
 * list, then each toggle sets every list and stores the new value.
 */
#include "app/filelists/thumbnailchoice.h"
#include "app/filelists/sortedlistbox.h"
#include "resources/texts.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

#include <vector>

namespace ThumbnailView {

namespace {

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("pelmora"),
                     QStringLiteral("pelmora"));
}

const QString ThumbnailsKey = QStringLiteral("view/thumbnails");

} // namespace

bool remembered()
{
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
    // Copied out of the initializer list, whose array lives only for this call, so that the lambda
    // below can keep the lists.
    const std::vector<SortedListBox *> shown(lists);
    thumbnails->setCheckable(true);
    thumbnails->setChecked(remembered());
    for (SortedListBox *list : shown)
        list->setThumbnailView(thumbnails->isChecked());
    // The lambda holds raw list pointers, so the lists must outlive the action.
    QObject::connect(thumbnails, &QAction::toggled, thumbnails, [shown](bool on) {
        for (SortedListBox *list : shown)
            list->setThumbnailView(on);
        remember(on);
    });
}

} // namespace ThumbnailView
