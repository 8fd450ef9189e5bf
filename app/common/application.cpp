#include "app/common/application.h"
#include "app/common/accessibility.h"
#include "app/common/apptitle.h"
#include "app/common/filesizesicon.h"

#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWindow>

PelmoraApplication::PelmoraApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationDisplayName(QString());
    setDesktopFileName(QStringLiteral("pelmora"));
    Accessibility::installRoles();
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
            this, &PelmoraApplication::idlePass);
}

QIcon PelmoraApplication::programIcon()
{
    // Every size rendered from the one drawing (resources/icons/pelmora.svg),
    // so that title bars, task bars and switchers never scale up a small one;
    // read when the platform first asks for one.
    QList<std::pair<QString, QSize>> files;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        files.append({QStringLiteral(":/icons/pelmora-%1.png").arg(size), QSize(size, size)});
    return QIcon(new FileSizesIconEngine(std::move(files)));
}

namespace {

// Gives the program its icon once the window it watches has been first
// exposed and drawn.
class IconOnceShown : public QObject
{
public:
    explicit IconOnceShown(QWindow *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        // A window started hidden or minimized is not drawn: the icon then
        // comes after a second all the same.
        QTimer::singleShot(1000, this, [this] { give(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            // Queued: after the drawing that this expose brings.
            QMetaObject::invokeMethod(this, [this] { give(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void give()
    {
        if (m_given)
            return;
        m_given = true;
        m_window->removeEventFilter(this);
        QApplication::setWindowIcon(PelmoraApplication::programIcon());
        deleteLater();
    }

    QWindow *m_window;
    bool m_given = false;
};

} // namespace

void PelmoraApplication::giveIconOnceShown(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!handle || handle->isExposed()) {
        setWindowIcon(programIcon());
        return;
    }
    new IconOnceShown(handle);
}

QString PelmoraApplication::titleFromExecutableName(const QString &fileName)
{
    return AppTitle::fromExecutableName(fileName);
}

QString PelmoraApplication::title()
{
    return AppTitle::current();
}

bool PelmoraApplication::notify(QObject *receiver, QEvent *event)
{
    // Hints: a highlighted menu item's (or a control's) status tip becomes the
    // hint text instead of a temporary status bar message.
    if (event->type() == QEvent::StatusTip) {
        setHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    if (event->type() == QEvent::Hide && qobject_cast<QMenu *>(receiver))
        setHint(QString());
    return QApplication::notify(receiver, event);
}

void PelmoraApplication::setHint(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    emit hintChanged(hint);
}

void PelmoraApplication::idlePass()
{
    // No idle pass while a menu is open: its highlighted item's hint stays.
    if (qobject_cast<QMenu *>(activePopupWidget()))
        return;
    QString hint;
    for (QWidget *w = widgetAt(QCursor::pos()); w; w = w->parentWidget()) {
        if (!w->statusTip().isEmpty()) {
            hint = w->statusTip();
            break;
        }
    }
    setHint(hint);
    emit idle();
}
