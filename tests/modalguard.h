#pragma once
// Checks run inside a modal window's own event loop (a callback queued before
// exec()) cannot end the test: a failed QVERIFY there only returns from the
// callback, and the window, left open, holds the test until CTest's time
// limit. The callbacks run their checks through runWhileOpen(), which closes
// the window whenever it is still open afterwards (a failed check, or a step
// that did not close it, itself a failure); the command that opened the window
// then returns, and the test stops there (returnIfFailed()).
#include <QDialog>
#include <QTest>

#include <functional>

namespace ModalGuard {

// Runs the checks of a modal callback, then closes the dialog if they left it
// open.
inline void runWhileOpen(QDialog *dialog, const std::function<void()> &checks)
{
    checks();
    if (!dialog->isVisible())
        return;
    if (!QTest::currentTestFailed())
        QTest::qFail("the dialog was left open", __FILE__, __LINE__);
    dialog->done(QDialog::Rejected);
}

} // namespace ModalGuard

// Ends the test function at once when a check inside a modal callback failed.
#define RETURN_IF_FAILED()                                                                                            \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)
