#include "app/filelists/thumbnailmode.h"
#include "app/filelists/sortednamemodel.h"
#include "app/filelists/thumbnaildelegate.h"
#include "app/filelists/thumbnailview.h"
#include "core/picture/picturekind.h"
#include "core/thumbnail/thumbnailscheduler.h"
#include "platform/paths.h"

#include <QEvent>
#include <QListView>
#include <QScrollBar>
#include <QtMath>

ThumbnailMode::ThumbnailMode(QListView *list, const SortedNameModel *names, std::function<QByteArray()> folder)
    : QObject(list), m_list(list), m_names(names), m_folder(std::move(folder))
{
    ThumbnailScheduler::Options options;
    options.longSide = 128; // the shared cache's normal size
    options.displaySide = qCeil(ThumbnailView::IconSide * list->devicePixelRatioF());
    options.memoryBudget = ThumbnailView::MemoryBudget;
    m_scheduler = new ThumbnailScheduler(options, this);
    connect(m_scheduler, &ThumbnailScheduler::thumbnailReady, this, [this](const QByteArray &path) { show(path); });

    m_delegate = new ThumbnailDelegate(
        [this](int row) { return m_names->nameAt(row); },
        [this](const QByteArray &name) { return m_scheduler->cached(Paths::join(m_folder(), name)); }, this);

    // A burst of scrolling or resizing asks once, when it is over.
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, &ThumbnailMode::ask);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ThumbnailMode::askSoon);
    connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ThumbnailMode::askSoon);
    connect(names, &QAbstractItemModel::modelReset, this, &ThumbnailMode::askSoon);
    connect(names, &QAbstractItemModel::rowsInserted, this, &ThumbnailMode::askSoon);
    connect(names, &QAbstractItemModel::rowsRemoved, this, &ThumbnailMode::askSoon);
    connect(names, &QAbstractItemModel::layoutChanged, this, &ThumbnailMode::askSoon);
    list->viewport()->installEventFilter(this);
}

QAbstractItemDelegate *ThumbnailMode::delegate() const
{
    return m_delegate;
}

void ThumbnailMode::setOn(bool on)
{
    m_on = on;
    if (on)
        askSoon();
    else
        cancel();
}

void ThumbnailMode::cancel()
{
    m_soon.stop();
    m_scheduler->cancel();
}

bool ThumbnailMode::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        askSoon();
    return QObject::eventFilter(watched, event);
}

void ThumbnailMode::askSoon()
{
    if (m_on)
        m_soon.start();
}

void ThumbnailMode::ask()
{
    const int rows = m_names->count();
    if (!m_on || rows == 0 || !m_list->isVisible())
        return;
    // The entries are laid out in list order, row after row: the first one in
    // view is found by halving, the rest follow until one lies below the view.
    const QRect view = m_list->viewport()->rect();
    int low = 0, high = rows - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (m_list->visualRect(m_names->index(middle)).bottom() < view.top())
            low = middle + 1;
        else
            high = middle;
    }
    const int first = low;
    int last = first;
    while (last + 1 < rows && m_list->visualRect(m_names->index(last + 1)).top() <= view.bottom())
        ++last;
    // Then as many again: the next screen, made while this one is looked at.
    const int ahead = qMin(rows - 1, last + (last - first + 1));
    const QByteArray folder = m_folder();
    std::vector<QByteArray> paths;
    paths.reserve(size_t(ahead - first + 1));
    for (int row = first; row <= ahead; ++row) {
        const QByteArray &name = m_names->nameAt(row);
        if (PictureKinds::hasThumbnail(Paths::extension(name)))
            paths.push_back(Paths::join(folder, name));
    }
    m_askedFirst = first;
    m_askedLast = ahead;
    m_scheduler->want(paths);
}

// Draws again only the entry whose thumbnail arrived: a whole view drawn per
// thumbnail would keep the user-interface thread busy while a screen fills.
void ThumbnailMode::show(const QByteArray &path)
{
    const QByteArray folder = m_folder();
    const int last = qMin(m_askedLast, m_names->count() - 1);
    for (int row = m_askedFirst; row <= last; ++row) {
        if (Paths::join(folder, m_names->nameAt(row)) == path) {
            m_list->viewport()->update(m_list->visualRect(m_names->index(row)));
            return;
        }
    }
}
