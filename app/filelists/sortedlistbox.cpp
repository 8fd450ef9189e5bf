#include "app/filelists/sortedlistbox.h"
#include "app/filelists/sortednamemodel.h"
#include "platform/collation.h"
#include "app/filelists/thumbnailmode.h"
#include "app/filelists/thumbnailview.h"
#include "platform/namecase.h"
#include "app/common/commandfailure.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

namespace {

// Every row as high as the list's item height.
class FixedRowDelegate : public QStyledItemDelegate
{
public:
    FixedRowDelegate(const SortedListBox *list, QObject *parent)
        : QStyledItemDelegate(parent), m_list(list) { }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_list->itemHeight() > 0)
            size.setHeight(m_list->itemHeight());
        return size;
    }

protected:
    // A marked entry shows the mark before its name; the model's text stays the name.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(SortedNameModel::MarkedRole).toBool())
            option->text.prepend(QStringLiteral("\u2713 "));
    }

private:
    const SortedListBox *m_list;
};

} // namespace

SortedListBox::SortedListBox(QWidget *parent)
    : QListView(parent), m_model(new SortedNameModel(this))
{
    setModel(m_model);
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setItemDelegate(new FixedRowDelegate(this, this));
}

void SortedListBox::clearNames()
{
    // Another listing: the thumbnails still to be made of this one are not
    // wanted any more.
    if (m_thumbnails)
        m_thumbnails->cancel();
    m_model->clear();
}

void SortedListBox::setNames(std::vector<QByteArray> names)
{
    NameCollation::instance().sort(names);
    setSortedNames(std::move(names));
}

void SortedListBox::setSortedNames(std::vector<QByteArray> names)
{
    if (m_thumbnails)
        m_thumbnails->cancel();
    setUpdatesEnabled(false);
    m_model->assignSorted(std::move(names));
    setUpdatesEnabled(true);
}

int SortedListBox::count() const
{
    return m_model->count();
}

QByteArray SortedListBox::name(int i) const
{
    if (i < 0 || i >= m_model->count())
        throw ListIndexFailure(i);
    return m_model->nameAt(i);
}

int SortedListBox::currentRow() const
{
    if (selectionMode() == SingleSelection) {
        const QModelIndexList rows = selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void SortedListBox::setCurrentRow(int i)
{
    if (i < 0 || i >= m_model->count()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(i);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

bool SortedListBox::isRowSelected(int i) const
{
    if (i < 0 || i >= m_model->count())
        throw ListIndexFailure(i);
    return selectionModel()->isSelected(m_model->index(i));
}

void SortedListBox::setRowSelected(int i, bool selected)
{
    if (i < 0 || i >= m_model->count())
        throw ListIndexFailure(i);
    selectionModel()->select(m_model->index(i), selected ? QItemSelectionModel::Select
                                                         : QItemSelectionModel::Deselect);
}

int SortedListBox::selectedCount() const
{
    if (selectionMode() == SingleSelection)
        return -1; // as the single-selection list box reports it
    return int(selectionModel()->selectedRows().size());
}

int SortedListBox::indexOfName(const QByteArray &name) const
{
    const std::vector<QByteArray> &names = m_model->names();
    for (size_t i = 0; i < names.size(); ++i)
        if (NameCase::equals(names[i], name))
            return int(i);
    return -1;
}

void SortedListBox::setItemHeight(int height)
{
    m_itemHeight = height;
    doItemsLayout();
}

void SortedListBox::mousePressEvent(QMouseEvent *event)
{
    const int before = currentRow();
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && selectionMode() == SingleSelection) {
        // A click that leaves an entry selected reports a selection, also a
        // click on the entry that was already selected.
        if (currentRow() >= 0 && (indexAt(event->position().toPoint()).isValid() || currentRow() != before))
            emit userSelected();
    }
}

// With the button held the selection follows the pointer from entry to entry
// (also while the list scrolls by itself at its edge, which moves the pointer
// through this handler): each entry it reaches is a selection by the user.
void SortedListBox::mouseMoveEvent(QMouseEvent *event)
{
    const int before = currentRow();
    QListView::mouseMoveEvent(event);
    reportChange(before);
}

void SortedListBox::mouseReleaseEvent(QMouseEvent *event)
{
    const int before = currentRow();
    QListView::mouseReleaseEvent(event);
    reportChange(before);
}

// Arrows, Home/End, PageUp/PageDown and type-ahead all pass here.
void SortedListBox::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
        // Taken here: the view would pass it on to the window. Enter acts on
        // the entry with the focus; a single-selection list selects it first
        // (the focus reaches a list by Tab without selecting anything).
        event->accept();
        if (selectionMode() == SingleSelection && !selectionModel()->isSelected(current)) {
            const int before = currentRow();
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
            reportChange(before);
        }
        emit enterPressed();
        return;
    }
    const int before = currentRow();
    QListView::keyPressEvent(event);
    reportChange(before);
}

void SortedListBox::reportChange(int before)
{
    const int after = currentRow();
    if (after != before && after >= 0)
        emit userSelected();
}

// A single-selection list box moves its selection, it never takes it away:
// Ctrl with a click or the space bar on the selected entry leaves it selected
// (the view would deselect it, leaving a current theme that nothing shows).
// The one way to clear it is a press below the last entry (onThemeListPressed).
QItemSelectionModel::SelectionFlags SortedListBox::selectionCommand(const QModelIndex &index,
                                                                    const QEvent *event) const
{
    const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
    if (selectionMode() == SingleSelection && (command & QItemSelectionModel::Deselect))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void SortedListBox::setThumbnailView(bool on)
{
    if (on == m_thumbnailView)
        return;
    m_thumbnailView = on;
    // The view's mode and movement set whether it drags and takes drops;
    // those stay the list's own.
    const bool acceptsDrops = acceptDrops(), viewportAcceptsDrops = viewport()->acceptDrops();
    const bool drags = dragEnabled();
    if (on) {
        if (!m_thumbnails)
            m_thumbnails = new ThumbnailMode(this, m_model, [this] { return m_folder; });
        m_listDelegate = itemDelegate();
        m_listIconSize = iconSize();
        setViewMode(IconMode);
        setFlow(LeftToRight);
        setWrapping(true);
        setMovement(Static);
        setResizeMode(Adjust);
        setSpacing(0);
        setSelectionRectVisible(false);
        setIconSize(QSize(ThumbnailView::IconSide, ThumbnailView::IconSide));
        setGridSize(ThumbnailView::cellSize(fontMetrics()));
        setItemDelegate(m_thumbnails->delegate());
        m_thumbnails->setOn(true);
    } else {
        setItemDelegate(m_listDelegate);
        m_thumbnails->setOn(false);
        setViewMode(ListMode);
        setFlow(TopToBottom);
        setWrapping(false);
        setMovement(Static);
        setResizeMode(Fixed);
        setSpacing(0);
        setSelectionRectVisible(false);
        setGridSize(QSize());
        setIconSize(m_listIconSize);
    }
    setAcceptDrops(acceptsDrops);
    viewport()->setAcceptDrops(viewportAcceptsDrops);
    setDragEnabled(drags);
    const QModelIndex current = currentIndex();
    if (current.isValid())
        scrollTo(current);
    viewport()->update();
}

// The view shows its focus on the entry that has it; a list without entries
// would show none, so it gets a focus frame of its own.
void SortedListBox::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (!hasFocus() || m_model->count() > 0)
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    option.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void SortedListBox::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    if (m_model->count() == 0)
        viewport()->update();
}

void SortedListBox::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    if (m_model->count() == 0)
        viewport()->update();
}

ThumbnailScheduler *SortedListBox::thumbnailScheduler() const
{
    return m_thumbnails ? m_thumbnails->scheduler() : nullptr;
}
