/*
 * Runs one Add for the caller and returns only when it is over. A worker thread copies, while a
 * nested QEventLoop keeps the windows painting. A timer refreshes the status-bar label every 100
 * ms, and an application-wide event filter holds back user input. The worker quits the loop by a
 * queued call once done. run() then joins the worker, removes the filter, hides the widgets,
 * clears the pointers that mark a run, and rethrows any error the worker caught.
 */
#include "app/pelmoraMain/addrunner.h"

#include "resources/texts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <exception>
#include <thread>

namespace {

// The event types held back during an Add; Close is among them, so closing a window has to wait as
// well.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

QString megabytes(qint64 bytes)
{
    // Bytes as mebibytes with one decimal: 1572864 bytes gives "1.5".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

AddRunner::AddRunner(QStatusBar *statusBar)
    : QObject(statusBar)
    , m_label(new QLabel(statusBar))
    , m_stopButton(new QToolButton(statusBar))
    , m_timer(new QTimer(this))
{
    m_label->setObjectName(QStringLiteral("AddProgress"));
    m_label->setAccessibleName(QString::fromUtf8(Texts::AddProgressName));
    m_stopButton->setObjectName(QStringLiteral("AddStop"));
    m_stopButton->setText(QString::fromUtf8(Texts::AddStop));
    m_stopButton->setAccessibleName(QString::fromUtf8(Texts::AddStop));
    m_stopButton->setToolTip(QString::fromUtf8(Texts::AddStopHint));
    m_stopButton->setAutoRaise(true);
    statusBar->addPermanentWidget(m_label);
    statusBar->addPermanentWidget(m_stopButton);
    m_label->hide();
    m_stopButton->hide();
    connect(m_stopButton, &QToolButton::clicked, this, &AddRunner::requestStop);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &AddRunner::showProgress);
}

void AddRunner::requestStop()
{
    // Outside a run m_progress is null, so Esc or the stop button then does nothing.
    if (m_progress)
        m_progress->stop = true;
}

PictureStock::AddResult AddRunner::run(const PictureStock &stock, const QByteArray &theme, std::int64_t lastSerial,
                                       const std::vector<QByteArray> &sourceNames)
{
    // The worker captures progress, result, error and the loop by reference from this frame, so
    // run() must not return before worker.join().
    PictureStock::AddProgress progress;
    m_progress = &progress;
    m_fileCount = int(sourceNames.size());
    QElapsedTimer clock;
    clock.start();

    QEventLoop loop;
    PictureStock::AddResult result;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            result = stock.add(theme, lastSerial, sourceNames, &progress);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    // Until the worker is done the event loop runs here: repaints, the
    // progress, Esc and the stop button; the rest of the input waits.
    QCoreApplication::instance()->installEventFilter(this);
    // Shown once before the loop starts, so the label has text during the first 100 ms.
    m_elapsed = &clock;
    showProgress();
    m_label->show();
    m_stopButton->show();
    m_timer->start();
    loop.exec();
    worker.join();
    m_timer->stop();
    QCoreApplication::instance()->removeEventFilter(this);
    m_label->hide();
    m_stopButton->hide();
    m_label->clear();
    // A null m_progress means no Add runs; isRunning(), requestStop(), showProgress() and
    // eventFilter() all test it.
    m_progress = nullptr;
    m_elapsed = nullptr;

    if (error)
        std::rethrow_exception(error);
    return result;
}

void AddRunner::showProgress()
{
    if (!m_progress)
        return;
    const qint64 done = m_progress->bytesDone.load();
    const qint64 ms = m_elapsed ? m_elapsed->elapsed() : 0;
    // Rate per second: 52428800 bytes after 2000 ms gives 26214400 bytes per second, shown as
    // "25.0"; at 0 ms the division is skipped.
    const QString rate = ms > 0 ? megabytes(done * 1000 / ms) : QStringLiteral("0.0");
    m_label->setText(QString::fromUtf8(Texts::AddProgress)
                         .arg(m_progress->filesDone.load())
                         .arg(m_fileCount)
                         .arg(megabytes(done), megabytes(m_progress->bytesTotal.load()), rate));
}

bool AddRunner::eventFilter(QObject *watched, QEvent *event)
{
    // Outside a run, and for anything that is not input, events pass on as usual.
    if (!m_progress || !isUserInput(event->type()))
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        requestStop();
        return true;
    }
    // The stop button takes its clicks; everything else waits for the Add.
    if (watched == m_stopButton && event->type() != QEvent::Close)
        return false;
    // Closing is refused as well as filtered, so the window stays open.
    if (event->type() == QEvent::Close)
        event->ignore();
    return true;
}
