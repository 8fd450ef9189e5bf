#include "app/common/accessibility.h"
#include "resources/texts.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QScrollBar>

namespace Accessibility {

namespace {

QAccessibleInterface *roleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QFrame")) {
        auto *frame = static_cast<QFrame *>(object);
        const QFrame::Shape shape = frame->frameShape();
        const bool line = shape == QFrame::HLine || shape == QFrame::VLine;
        return new QAccessibleWidget(frame, line ? QAccessible::Separator : QAccessible::Pane);
    }
    if (className == QLatin1String("ImageControl"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    // A window built on a plain widget (the preview window) is a window, not
    // a filler. Only reached by classes the toolkit has no interface for.
    if (className == QLatin1String("QWidget") && static_cast<QWidget *>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

void installRoles()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(roleFactory);
}

void nameScrollBars(QAbstractScrollArea *area)
{
    area->horizontalScrollBar()->setAccessibleName(QString::fromUtf8(Texts::A11yHorizontalScrollBar));
    area->verticalScrollBar()->setAccessibleName(QString::fromUtf8(Texts::A11yVerticalScrollBar));
}

} // namespace Accessibility
