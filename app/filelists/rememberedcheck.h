#pragma once
#include <QString>

#include <functional>

class QAction;

// A check item of the menus whose state is kept between runs in the user's
// settings, as the thumbnail view's is.
namespace RememberedCheck {

bool remembered(const QString &key, bool firstStart);
void remember(const QString &key, bool on);

// Checks the item as remembered (`firstStart` when never chosen), calls
// `apply` with that state now and with each change, and remembers each change.
void install(QAction *item, const QString &key, bool firstStart, const std::function<void(bool)> &apply);

} // namespace RememberedCheck
