#pragma once
// The moments of a start-up run, the same for the program's probe and for the
// baselines, each printed on the child's standard output as "<mark> <steady
// clock nanoseconds>" for the benchmark to read: "main" when main() begins
// (the libraries loaded and started), "shown" once the main window's show()
// has returned (the toolkit started, the windows built, the themes listed),
// and "exposed", the end of the run: the main window first exposed (shown on
// screen) and drawn, after which the child quits.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace ShownMark {

inline void printMark(const char *mark)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%s %lld\n", mark, static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
}

class ExposeWatch : public QObject
{
public:
    // `unfinished`, when given, tells at that moment what the window does not
    // show yet ("" when it shows all): the run then ends without the mark,
    // with exit status 3, after printing "unfinished <what>".
    ExposeWatch(QWindow *window, std::function<std::string()> unfinished)
        : QObject(window), m_window(window), m_unfinished(std::move(unfinished))
    {
    }

    // Queued, so that it runs once the expose event, and the drawing it
    // brings, has been handled.
    void checkLater()
    {
        QMetaObject::invokeMethod(this, [this] {
            if (m_done || !m_window->isExposed())
                return;
            m_done = true;
            if (m_unfinished) {
                const std::string missing = m_unfinished();
                if (!missing.empty()) {
                    std::printf("unfinished %s\n", missing.c_str());
                    std::fflush(stdout);
                    std::_Exit(3);
                }
            }
            printMark("exposed");
            QCoreApplication::quit();
        }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose)
            checkLater();
        return false;
    }

private:
    QWindow *m_window;
    std::function<std::string()> m_unfinished;
    bool m_done = false;
};

// Call right after window->show(); prints the "shown" mark.
inline void quitWhenExposed(QWidget *window, std::function<std::string()> unfinished = {})
{
    printMark("shown");
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    auto *watch = new ExposeWatch(handle, std::move(unfinished));
    handle->installEventFilter(watch);
    if (handle->isExposed()) // exposed already while it was being shown
        watch->checkLater();
}

} // namespace ShownMark
