/*
 * Builds the help window in code: a text browser under a row of tool buttons for the back, forward
 * and contents actions, plus an Esc action that closes the window. open() loads a guide file,
 * records it as the contents page and brings the window forward; showContents() returns to that
 * page. The static functions find the guide from the executable's folder.
 */
#include "app/help/helpwindow.h"
#include "app/common/accessibility.h"
#include "app/common/windowfont.h"
#include "resources/texts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The guide's file name, looked for in each candidate folder.
const QString GuideName = QStringLiteral("pelmora.html");

} // namespace

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QString::fromUtf8(Texts::HelpWindowTitle));
    resize(760, 640);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setAccessibleName(QString::fromUtf8(Texts::HelpBody));
    Accessibility::nameScrollBars(m_browser);
    m_browser->setFont(japaneseGothicFont(15));
    // Pages of the guide open here; http(s) and mail links leave the program
    // for the desktop's own handler (QDesktopServices).
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(true);

    // Disabled at first; the browser's backwardAvailable signal then keeps it enabled just while
    // the history has a page before the current one.
    auto *back = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), QString::fromUtf8(Texts::HelpBack), this);
    back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    back->setToolTip(QString::fromUtf8(Texts::HelpBackTip));
    back->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);

    auto *forward = new QAction(style()->standardIcon(QStyle::SP_ArrowForward), QString::fromUtf8(Texts::HelpForward), this);
    forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    forward->setToolTip(QString::fromUtf8(Texts::HelpForwardTip));
    forward->setEnabled(false);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    // Returns to the page that open() last loaded.
    auto *contents = new QAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QString::fromUtf8(Texts::HelpContents), this);
    contents->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    contents->setToolTip(QString::fromUtf8(Texts::HelpContentsTip));
    connect(contents, &QAction::triggered, this, &HelpWindow::showContents);

    auto *closeWindow = new QAction(QString::fromUtf8(Texts::HelpClose), this);
    closeWindow->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);

    // Actions of the window itself, so that their keys work wherever the
    // focus is inside it.
    addActions({back, forward, contents, closeWindow});
    for (QAction *action : {back, forward, contents, closeWindow})
        action->setShortcutContext(Qt::WindowShortcut);

    // Each button takes its action's icon, text, tooltip and enabled state, so disabling the
    // action greys the button too.
    m_backButton = addToolButton(back, QStringLiteral("HelpBack"), QString::fromUtf8(Texts::HelpBack));
    m_forwardButton = addToolButton(forward, QStringLiteral("HelpForward"), QString::fromUtf8(Texts::HelpForward));
    m_contentsButton = addToolButton(contents, QStringLiteral("HelpContents"), QString::fromUtf8(Texts::HelpContents));
    m_backButton->setAccessibleDescription(QString::fromUtf8(Texts::HelpBackHint));
    m_forwardButton->setAccessibleDescription(QString::fromUtf8(Texts::HelpForwardHint));
    m_contentsButton->setAccessibleDescription(QString::fromUtf8(Texts::HelpContentsHint));

    auto *buttons = new QHBoxLayout;
    // No bottom margin: the layout's spacing of 4 already separates the row from the browser.
    buttons->setContentsMargins(4, 4, 4, 0);
    buttons->addWidget(m_backButton);
    buttons->addWidget(m_forwardButton);
    buttons->addWidget(m_contentsButton);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);

    // The text first, then the buttons.
    setTabOrder(m_browser, m_backButton);
    setTabOrder(m_backButton, m_forwardButton);
    setTabOrder(m_forwardButton, m_contentsButton);
}

// Makes a tool button in this window showing its action's icon with the caption beside it, flat
// until hovered.
QToolButton *HelpWindow::addToolButton(QAction *action, const QString &objectName, const QString &accessibleName)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // Tab reaches the button, but a click does not take the focus from the browser.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(accessibleName);
    return button;
}

bool HelpWindow::open(const QString &htmlFile)
{
    const QFileInfo file(htmlFile);
    // A missing path or a folder gives false, leaving the page and m_contents as they were.
    if (!file.isFile())
        return false;

    // An absolute path makes the URL the same however the caller wrote it, e.g. a relative
    // help/pelmora.html and its absolute form, so the comparison below can match.
    m_contents = QUrl::fromLocalFile(file.absoluteFilePath());
    // The same page again is read anew (the file may have been replaced since);
    // another page, or another place in this one, goes into the history so
    // that "戻る" leads back to it.
    if (m_browser->source() == m_contents)
        m_browser->reload();
    else
        m_browser->setSource(m_contents);
    // Both scroll bars go to 0 so the page shows from its top in either case.
    m_browser->horizontalScrollBar()->setValue(0);
    m_browser->verticalScrollBar()->setValue(0);

    // The minimized flag is cleared first, as show() leaves an already visible minimized window as
    // it is.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    return true;
}

void HelpWindow::showContents()
{
    // Before the first successful open() there is no contents page and nothing happens.
    if (m_contents.isEmpty())
        return;
    // setSource adds a history entry, so Back returns to where the user was.
    m_browser->setSource(m_contents);
    m_browser->horizontalScrollBar()->setValue(0);
    m_browser->verticalScrollBar()->setValue(0);
}

QStringList HelpWindow::helpFileCandidates(const QString &executableDir)
{
    const QDir dir(executableDir);
    // For /opt/app/bin: /opt/app/bin/pelmora.html, /opt/app/bin/help/pelmora.html and, with
    // cleanPath removing the .., /opt/app/share/pelmora/help/pelmora.html.
    return {
        dir.filePath(GuideName),
        dir.filePath(QStringLiteral("help/") + GuideName),
        QDir::cleanPath(dir.filePath(QStringLiteral("../share/pelmora/help/") + GuideName)),
    };
}

QString HelpWindow::helpFileFor(const QString &executableDir)
{
    const QStringList candidates = helpFileCandidates(executableDir);
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return candidate;
    // The list always has three entries, so last() is the installed place.
    return candidates.last();
}

QString HelpWindow::installedHelpFile()
{
    return helpFileFor(QCoreApplication::applicationDirPath());
}
