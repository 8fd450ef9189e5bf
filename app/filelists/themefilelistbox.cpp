#include "app/filelists/themefilelistbox.h"
#include "app/filelists/sourcelistbox.h"

#include <QDragEnterEvent>
#include <QDropEvent>

ThemeFileListBox::ThemeFileListBox(QWidget *parent)
    : SortedListBox(parent)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
}

bool ThemeFileListBox::accepts(const QDropEvent *event)
{
    // Ours: the source list's type and this process's tag, and, where the
    // platform names the source, a source file list.
    if (!SourceListBox::isOwnDrag(event->mimeData()))
        return false;
    QObject *source = event->source();
    return !source || qobject_cast<SourceListBox *>(source);
}

// Entering and moving over the list: a copy of ours is welcome, nothing else.
void ThemeFileListBox::answerDrag(QDropEvent *event)
{
    if (accepts(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ThemeFileListBox::dragEnterEvent(QDragEnterEvent *event)
{
    answerDrag(event);
}

void ThemeFileListBox::dragMoveEvent(QDragMoveEvent *event)
{
    answerDrag(event);
}

void ThemeFileListBox::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void ThemeFileListBox::dropEvent(QDropEvent *event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit dragDropped();
}
