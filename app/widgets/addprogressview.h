#pragma once
#include <QLabel>
#include <QObject>

class AddJob;
class QStatusBar;
class QToolButton;

// A label that never asks for more width than it is given: its text is cut
// with an ellipsis at the width it has, so that a long text cannot widen the
// window that holds it. The text itself (what assistive tools read) stays
// whole.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// What the status bar shows of a running Add: the files and bytes done and
// the rate ("AddProgress"), and the stop button ("AddStop"), both hidden
// while no Add runs.
class AddProgressView : public QObject
{
    Q_OBJECT
public:
    explicit AddProgressView(QStatusBar *statusBar);

    // Shows the job's progress until it is over; the stop button stops it.
    void watch(AddJob *job);
    // Hides the progress and forgets the job.
    void clear();

    QLabel *label() const { return m_label; }
    QToolButton *stopButton() const { return m_stopButton; }

private:
    ElidingLabel *m_label;
    QToolButton *m_stopButton;
    AddJob *m_job = nullptr;
};
