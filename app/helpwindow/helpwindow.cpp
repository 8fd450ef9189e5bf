/*
 * Builds the help window on widgets from its layout file: setupUi makes the browser and the three
 * tool buttons, and the constructor adds the back, forward, contents and Esc actions and hands the
 * first three to the buttons. open() loads a guide and records it as the contents page,
 * showContents() returns there, and the static functions find the guide.
 */
#include "app/helpwindow/helpwindow.h"
#include "ui_helpwindow.h"
#include "app/common/accessibility.h"
#include "app/common/windowfont.h"
#include "resources/texts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>

namespace {

const QString GuideName = QStringLiteral("pelmora.html");

} // namespace

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::HelpWindow)
{
    ui->setupUi(this);
    // Plain pointers to widgets the window owns as its children, kept for the accessors and the
    // methods below.
    m_browser = ui->browser;
    m_backButton = ui->backButton;
    m_forwardButton = ui->forwardButton;
    m_contentsButton = ui->contentsButton;
    setWindowTitle(QString::fromUtf8(Texts::HelpWindowTitle));

    m_browser->setAccessibleName(QString::fromUtf8(Texts::HelpBody));
    Accessibility::nameScrollBars(m_browser);
    m_browser->setFont(japaneseGothicFont(15));

    auto *back = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), QString::fromUtf8(Texts::HelpBack), this);
    back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    back->setToolTip(QString::fromUtf8(Texts::HelpBackTip));
    // Enabled only while the browser's history has an earlier page, through backwardAvailable
    // below.
    back->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);

    auto *forward = new QAction(style()->standardIcon(QStyle::SP_ArrowForward), QString::fromUtf8(Texts::HelpForward), this);
    forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    forward->setToolTip(QString::fromUtf8(Texts::HelpForwardTip));
    // Enabled only while there is a page to go forward to.
    forward->setEnabled(false);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    auto *contents = new QAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QString::fromUtf8(Texts::HelpContents), this);
    contents->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    contents->setToolTip(QString::fromUtf8(Texts::HelpContentsTip));
    // Goes back to the page that open() last loaded.
    connect(contents, &QAction::triggered, this, &HelpWindow::showContents);

    auto *closeWindow = new QAction(QString::fromUtf8(Texts::HelpClose), this);
    closeWindow->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);

    // Actions of the window itself, so that their keys work wherever the
    // focus is inside it.
    addActions({back, forward, contents, closeWindow});
    for (QAction *action : {back, forward, contents, closeWindow})
        action->setShortcutContext(Qt::WindowShortcut);

    // Each button carries its action: caption, icon, hint and enabled state.
    m_backButton->setDefaultAction(back);
    m_forwardButton->setDefaultAction(forward);
    m_contentsButton->setDefaultAction(contents);
    // Named explicitly for assistive tools, beside the caption the action gives.
    m_backButton->setAccessibleName(QString::fromUtf8(Texts::HelpBack));
    m_forwardButton->setAccessibleName(QString::fromUtf8(Texts::HelpForward));
    m_contentsButton->setAccessibleName(QString::fromUtf8(Texts::HelpContents));
    m_backButton->setAccessibleDescription(QString::fromUtf8(Texts::HelpBackHint));
    m_forwardButton->setAccessibleDescription(QString::fromUtf8(Texts::HelpForwardHint));
    m_contentsButton->setAccessibleDescription(QString::fromUtf8(Texts::HelpContentsHint));
    // The Tab order, the text first and then the buttons, is the layout
    // file's.
}

// Defined here, where Ui::HelpWindow is a complete type, as unique_ptr must see it to delete it.
HelpWindow::~HelpWindow() = default;

bool HelpWindow::open(const QString &htmlFile)
{
    const QFileInfo file(htmlFile);
    // A missing path or a folder gives false, leaving page and contents as they were.
    if (!file.isFile())
        return false;

    // Absolute, so the same file given relatively or absolutely gives the same URL and the check
    // below matches.
    m_contents = QUrl::fromLocalFile(file.absoluteFilePath());
    // The same page again is read anew (the file may have been replaced since);
    // another page, or another place in this one, goes into the history so
    // that "戻る" leads back to it.
    if (m_browser->source() == m_contents)
        m_browser->reload();
    else
        m_browser->setSource(m_contents);
    // Both scroll bars go to 0 so the page shows from its top either way.
    m_browser->horizontalScrollBar()->setValue(0);
    m_browser->verticalScrollBar()->setValue(0);

    // A minimized window is restored before being shown, raised and activated.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    return true;
}

void HelpWindow::showContents()
{
    // Does nothing until an open() has succeeded.
    if (m_contents.isEmpty())
        return;
    // Unlike reload, setSource adds to the history, so Back leads back.
    m_browser->setSource(m_contents);
    m_browser->horizontalScrollBar()->setValue(0);
    m_browser->verticalScrollBar()->setValue(0);
}

QStringList HelpWindow::helpFileCandidates(const QString &executableDir)
{
    const QDir dir(executableDir);
    // For executableDir /usr/bin the third entry is /usr/share/pelmora/help/pelmora.html,
    // cleanPath having removed the ..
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
    // Three entries always, so last() gives the installed place.
    return candidates.last();
}

QString HelpWindow::installedHelpFile()
{
    return helpFileFor(QCoreApplication::applicationDirPath());
}
