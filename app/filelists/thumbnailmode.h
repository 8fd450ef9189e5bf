#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QAbstractItemDelegate;
class QListView;
class SortedNameModel;
class ThumbnailDelegate;
class ThumbnailScheduler;

// The thumbnail mode of a file list: the scheduler that makes its thumbnails
// and the delegate that paints them. While on, it asks for the thumbnails of
// the entries in view and of the next screen whenever what is in view may
// have changed (the list scrolled, resized, shown, or given new rows), once
// the events now waiting are handled; an arriving thumbnail draws its entry
// again, and only that one.
class ThumbnailMode : public QObject
{
    Q_OBJECT
public:
    // `names` are the list's entries, in `folder()`.
    ThumbnailMode(QListView *list, const SortedNameModel *names, std::function<QByteArray()> folder);

    ThumbnailScheduler *scheduler() const { return m_scheduler; }
    QAbstractItemDelegate *delegate() const;

    // On: asks for what is in view, now and on each change. Off: asks no
    // more, and drops what is still to be made.
    void setOn(bool on);
    // Another listing: what is still to be made of the old one is dropped.
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askSoon();
    void ask();
    void show(const QByteArray &path);

    QListView *m_list;
    const SortedNameModel *m_names;
    std::function<QByteArray()> m_folder;
    ThumbnailScheduler *m_scheduler;
    ThumbnailDelegate *m_delegate;
    QTimer m_soon;
    bool m_on = false;
    // The rows whose thumbnails were last asked for: a thumbnail that arrives
    // is looked for among them only.
    int m_askedFirst = 0;
    int m_askedLast = -1;
};
