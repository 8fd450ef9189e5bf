#pragma once
#include "app/filelists/sortedlistbox.h"

class QDropEvent;

// The theme file list: single selection; the one place that takes drops, and
// only drags that come from the program's own source file list.
class ThemeFileListBox : public SortedListBox
{
    Q_OBJECT
public:
    explicit ThemeFileListBox(QWidget *parent = nullptr);

signals:
    // A drag of ours was dropped on the list (after the drop is accepted).
    void dragDropped();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    static bool accepts(const QDropEvent *event);
    void answerDrag(QDropEvent *event);
};
