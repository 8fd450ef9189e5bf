/*
 * Shows a running Add in the status bar: an eliding label and a stop button, both created hidden.
 * watch() ties the job's progress signal to the label and shows both; clear() cuts that tie,
 * forgets the job and hides both. The stop button reaches only the job currently watched.
 */
#include "app/widgets/addprogressview.h"
#include "core/addjob.h"

#include "resources/texts.h"

#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

namespace {

QString megabytes(std::int64_t bytes)
{
    // One decimal in units of 1024 × 1024 bytes: 1572864 bytes gives "1.5".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString progressText(const AddJob::Progress &progress)
{
    // Bytes per second, or 0 when no time has passed. For example, 3000000 bytes in 1500 ms gives
    // 2000000, shown as "1.9".
    const std::int64_t rate = progress.elapsedMs > 0 ? progress.bytesDone * 1000 / progress.elapsedMs : 0;
    return QString::fromUtf8(Texts::AddProgress)
        .arg(progress.filesDone)
        .arg(progress.fileCount)
        .arg(megabytes(progress.bytesDone), megabytes(progress.bytesTotal), megabytes(rate));
}

} // namespace

QSize ElidingLabel::minimumSizeHint() const
{
    // As narrow as an ellipsis; as high as a line of the text.
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // An ellipsis plus the contents margins and the label's margin on both sides.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right() + 2 * margin(),
            whole.height()};
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Only the painted copy is cut to the area's width; text() stays whole.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

AddProgressView::AddProgressView(QStatusBar *statusBar)
    : QObject(statusBar)
    , m_label(new ElidingLabel(statusBar))
    , m_stopButton(new QToolButton(statusBar))
{
    m_label->setObjectName(QStringLiteral("AddProgress"));
    m_label->setAccessibleName(QString::fromUtf8(Texts::AddProgressName));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_stopButton->setObjectName(QStringLiteral("AddStop"));
    m_stopButton->setText(QString::fromUtf8(Texts::AddStop));
    m_stopButton->setAccessibleName(QString::fromUtf8(Texts::AddStop));
    m_stopButton->setToolTip(QString::fromUtf8(Texts::AddStopHint));
    m_stopButton->setAutoRaise(true);
    statusBar->addPermanentWidget(m_label);
    statusBar->addPermanentWidget(m_stopButton);
    m_label->hide();
    m_stopButton->hide();
    connect(m_stopButton, &QToolButton::clicked, this, [this] {
        // After clear() there is no job, so a click does nothing.
        if (m_job)
            m_job->requestStop();
    });
}

void AddProgressView::watch(AddJob *job)
{
    m_job = job;
    // The label is the context object, so clear() can remove just this connection.
    connect(job, &AddJob::progressed, m_label, [this](const AddJob::Progress &progress) {
        m_label->setText(progressText(progress));
    });
    // Fills the text at once, so the label is not blank until the first signal.
    m_label->setText(progressText(job->progress()));
    m_label->show();
    m_stopButton->show();
}

void AddProgressView::clear()
{
    if (m_job)
        disconnect(m_job, nullptr, m_label, nullptr);
    m_job = nullptr;
    m_label->hide();
    m_stopButton->hide();
    m_label->clear();
}
