#pragma once
#include <QListView>
#include <vector>

class SortedNameModel;
class ThumbnailMode;
class ThumbnailScheduler;

// The sorted list box of the main window: a list view over a SortedNameModel,
// with the item operations the stock commands use.
class SortedListBox : public QListView
{
    Q_OBJECT
public:
    explicit SortedListBox(QWidget *parent = nullptr);

    SortedNameModel *names() const { return m_model; }

    void clearNames();
    // The whole batch at once: sorted once, one repaint.
    void setNames(std::vector<QByteArray> names);
    // The same for names already in the lists' order (NameCollation).
    void setSortedNames(std::vector<QByteArray> names);
    int count() const;
    // The name of entry i; an index that names no entry throws the list-index error.
    QByteArray name(int i) const;

    // Single selection: the selected entry, -1 when none. Multiple selection:
    // the entry with the focus.
    int currentRow() const;
    // Selects entry i alone (-1 clears the selection); does not report a user selection.
    void setCurrentRow(int i);

    bool isRowSelected(int i) const;
    void setRowSelected(int i, bool selected);
    int selectedCount() const;

    // The entry equal to the whole name, letter case ignored; -1 when none.
    int indexOfName(const QByteArray &name) const;

    void setItemHeight(int height);
    int itemHeight() const { return m_itemHeight; }

    // The folder the listed names are in (the thumbnails are made of its files).
    void setFolder(const QByteArray &folder) { m_folder = folder; }
    const QByteArray &folder() const { return m_folder; }

    // The thumbnail view: each entry a thumbnail with its name under it, row
    // after row, in the same order, with the same selection rules (a click or
    // a key with Shift selects the entries between in list order, as in the
    // list of names: the view's logical selection). Off, the list is the list
    // of names it always was.
    void setThumbnailView(bool on);
    bool thumbnailView() const { return m_thumbnailView; }
    // Makes this list's thumbnails; null until the view is first turned on.
    ThumbnailScheduler *thumbnailScheduler() const;

signals:
    // Any mouse button pressed on the list, before the list handles it.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &position);
    // The user changed the selection with the mouse or the keyboard.
    void userSelected();
    // Return or Enter on the entry with the focus (a single-selection list has
    // selected it by then).
    void enterPressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    // Reports a user selection when the selected entry is no longer `before`.
    void reportChange(int before);

private:
    SortedNameModel *m_model;
    int m_itemHeight = 0;
    QByteArray m_folder;
    bool m_thumbnailView = false;
    ThumbnailMode *m_thumbnails = nullptr; // made when the view is first turned on
    QAbstractItemDelegate *m_listDelegate = nullptr; // the list of names' own
    QSize m_listIconSize;
};
