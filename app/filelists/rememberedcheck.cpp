/*
 * Saves the checked state of menu items in the user's settings under a key, and keeps each item
 * and its effect in step with that state.
 */
#include "app/filelists/rememberedcheck.h"

#include <QAction>
#include <QSettings>

namespace RememberedCheck {

namespace {

QSettings userSettings()
{
    // Every call opens the same per-user store, so reads and writes from anywhere in the program
    // meet.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("pelmora"),
                     QStringLiteral("pelmora"));
}

} // namespace

bool remembered(const QString &key, bool firstStart)
{
    // A key never written yields `firstStart`.
    return userSettings().value(key, firstStart).toBool();
}

void remember(const QString &key, bool on)
{
    QSettings settings = userSettings();
    settings.setValue(key, on);
}

void install(QAction *item, const QString &key, bool firstStart, const std::function<void(bool)> &apply)
{
    item->setCheckable(true);
    item->setChecked(remembered(key, firstStart));
    apply(item->isChecked());
    // `apply` runs before the state is saved. The connection's context is the item, so the lambda
    // goes away with it.
    QObject::connect(item, &QAction::toggled, item, [key, apply](bool on) {
        apply(on);
        remember(key, on);
    });
}

} // namespace RememberedCheck
