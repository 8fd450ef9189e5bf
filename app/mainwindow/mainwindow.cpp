#include "app/mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/common/accessibility.h"
#include "app/common/application.h"
#include "core/pictureload.h"
#include "app/common/commandfailure.h"
#include "app/common/failuretext.h"
#include "app/common/messageboxes.h"
#include "app/common/windowfont.h"
#include "app/helpwindow/helpwindow.h"
#include "app/previewwindow/previewwindow.h"
#include "app/foldernamedialog/foldernamedialog.h"
#include "core/addjob.h"
#include "app/widgets/addprogressview.h"
#include "app/common/busycursor.h"
#include "app/folderchooser/folderchooser.h"
#include "app/common/filedmarktext.h"
#include "app/filelists/rememberedcheck.h"
#include "app/filelists/sortedlistbox.h"
#include "core/filedmarks/shotorder.h"
#include "app/filelists/sortednamemodel.h"
#include "app/filelists/sourcelistbox.h"
#include "app/filelists/themefilelistbox.h"
#include "app/filelists/thumbnailchoice.h"
#include "app/aboutbox/aboutbox.h"
#include "core/numberedname.h"
#include "core/picture/picturekind.h"
#include "platform/paths.h"
#include "resources/texts.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSizeGrip>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// A row of the cool bar: its caption and its edit. `spoken` names the edit
// (and the caption, which labels it) for assistive tools.
QLineEdit *addFolderRow(QToolBar *toolBar, const QString &text, const char *editName, const char *toolBarName,
                        const char *spoken)
{
    // A row of the cool bar stays where it is and cannot be hidden: no handle,
    // no tearing off, and no entry for it in any menu.
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->toggleViewAction()->setVisible(false);
    toolBar->setAccessibleName(QString::fromUtf8(toolBarName));
    // The button that offers the items a narrow window cannot show.
    if (auto *more = toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QString::fromUtf8(Texts::A11yMoreItems));
    auto *label = new QLabel(text, toolBar);
    label->setMinimumWidth(76);
    label->setAccessibleName(QString::fromUtf8(spoken));
    toolBar->addWidget(label);
    auto *edit = new QLineEdit(toolBar);
    edit->setObjectName(QLatin1String(editName));
    edit->setText(QLatin1String(editName));
    edit->setMinimumHeight(20);
    edit->setAccessibleName(QString::fromUtf8(spoken));
    label->setBuddy(edit);
    toolBar->addWidget(edit);
    return edit;
}

// The edits of the cool bar's rows start at one x, whatever the window's width:
// each row's caption (its first item) as wide as the widest, 76 at least.
void lineUpToolBarEdits(std::initializer_list<QToolBar *> toolBars)
{
    std::vector<QLabel *> captions;
    for (QToolBar *toolBar : toolBars)
        captions.push_back(qobject_cast<QLabel *>(toolBar->widgetForAction(toolBar->actions().value(0))));
    int width = 76;
    for (const QLabel *caption : captions)
        width = std::max(width, caption->sizeHint().width());
    for (QLabel *caption : captions)
        caption->setFixedWidth(width);
}

// The long hint of a text: its part after the first "|", or the whole text.
QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// The name of a list's entry, or the list-index error shown when the row
// names none (nothing selected).
std::optional<QByteArray> entryOrFailure(const SortedListBox *list, int row)
{
    if (row < 0 || row >= list->count()) {
        showFailure(ListIndexFailure(row));
        return std::nullopt;
    }
    return list->name(row);
}

// The last folder the chooser had open, as bytes; the process's current
// directory never moves.
QByteArray &lastBrowsedFolder()
{
    static QByteArray folder;
    return folder;
}

} // namespace

MainWindow::MainWindow(SecondaryWindows &windows, ThemeListing themes, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), m_windows(windows), m_startThemes(std::move(themes))
{
    // The window's font before its controls: each control is made in it, and
    // none is first laid out in the toolkit's default font (which nothing
    // shown here uses) only to be laid out again.
    setFont(japaneseGothicFont(12));
    ui->setupUi(this);
    // The window's first size: 587 x 447 below the menu bar, which takes what
    // its font needs above that (the lists then come out as tall as the bars
    // leave them). The user may size it freely afterwards.
    const int menuHeight = menuBar()->heightForWidth(587);
    resize(587, 447 + std::max(0, menuHeight >= 0 ? menuHeight : menuBar()->sizeHint().height()));

    // The "-" items of the file menu are separators: a line, no caption (a
    // separator's text would be drawn beside its line and read aloud).
    ui->fileSeparator1->setSeparator(true);
    ui->fileSeparator2->setSeparator(true);
    ui->topRule->setFixedHeight(2);

    m_themePopupMenu = new QMenu(this);
    m_themePopupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_themePopupMenu->addAction(ui->popupRenameAction);
    m_sourcePopupMenu = new QMenu(this);
    m_sourcePopupMenu->setObjectName(QStringLiteral("sourcePopupMenu"));
    m_sourcePopupMenu->addAction(ui->popupSelectNotFiledAction);
    m_sourcePopupMenu->addAction(ui->selectSameDayAction);
    ui->sourceList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The "SourceFolder" button below the source file list is the menu's
    // "ソースフォルダ" command: one action, enabled and disabled as one.
    ui->sourceFolderButton->setDefaultAction(ui->sourceFolderAction);

    m_baseFolderToolBar = new QToolBar(this);
    m_baseFolderToolBar->setObjectName(QStringLiteral("CoolBar1"));
    m_baseFolderEdit = addFolderRow(m_baseFolderToolBar, QStringLiteral("Base Folder "), "Edit1", Texts::A11yBaseFolderBand, Texts::A11yBaseFolder);
    addToolBar(Qt::TopToolBarArea, m_baseFolderToolBar);
    addToolBarBreak(Qt::TopToolBarArea);
    m_sourceFolderToolBar = new QToolBar(this);
    m_sourceFolderToolBar->setObjectName(QStringLiteral("CoolBar1Band2"));
    m_sourceFolderEdit = addFolderRow(m_sourceFolderToolBar, QStringLiteral("SourceFolder"), "Edit2", Texts::A11ySourceFolderBand,
                    Texts::A11ySourceFolder);
    addToolBar(Qt::TopToolBarArea, m_sourceFolderToolBar);
    lineUpToolBarEdits({m_baseFolderToolBar, m_sourceFolderToolBar});

    m_statusLine = new QLabel(ui->statusBar);
    m_statusLine->setObjectName(QStringLiteral("StatusPanel0"));
    // A long base folder or hint is cut at the window's edge; it never widens
    // the window (nor does the progress of an Add beside it).
    m_statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui->statusBar->addWidget(m_statusLine, 1);
    ui->statusBar->setSizeGripEnabled(true);
    m_addProgressView = new AddProgressView(ui->statusBar);

    ui->themeList->setFont(japaneseGothicFont(24));
    ui->themeList->setItemHeight(24);
    ui->themeList->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->themeFileList->setItemHeight(12 + 2);
    ui->sourceList->setItemHeight(12 + 2);
    for (SortedListBox *list : {ui->themeList, static_cast<SortedListBox *>(ui->themeFileList), static_cast<SortedListBox *>(ui->sourceList)})
        list->setAttribute(Qt::WA_InputMethodEnabled, false);

    nameForAssistiveTools();

    // Tab runs down the window: the path edits at the top, the three lists
    // from left to right, then the buttons below the source file list.
    QWidget *const tabChain[] = {m_baseFolderEdit, m_sourceFolderEdit, ui->themeList, ui->themeFileList, ui->sourceList,
                                 ui->sourceFolderButton, ui->addButton};
    for (size_t i = 1; i < std::size(tabChain); ++i)
        setTabOrder(tabChain[i - 1], tabChain[i]);

    chooseFolder = [this] { return runFolderChooser(); };
    wireHandlers();
    ThumbnailView::install(ui->thumbnailsAction, ui->viewMenu, {ui->themeFileList, ui->sourceList});
    wireSourceInsights();
    startInCurrentFolder();
}

MainWindow::~MainWindow()
{
    // The list outlives the insights its notes read.
    disconnect(&m_insights, nullptr, this, nullptr);
    ui->sourceList->names()->setNotes({});
}

// Japanese names for assistive tools where a control shows no text of its
// own, or only an English caption; the buttons' hints become descriptions.
// (Menu items are named by their captions; the toolkit tells assistive tools
// nothing more of a menu item.)
void MainWindow::nameForAssistiveTools()
{
    auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    ui->themeList->setAccessibleName(text(Texts::A11yThemeList));
    ui->themeFileList->setAccessibleName(text(Texts::A11yThemeFileList));
    ui->sourceList->setAccessibleName(text(Texts::A11ySourceFileList));
    for (SortedListBox *list : {ui->themeList, static_cast<SortedListBox *>(ui->themeFileList), static_cast<SortedListBox *>(ui->sourceList)})
        Accessibility::nameScrollBars(list);
    ui->addButton->setAccessibleName(text(Texts::A11yAddButton));
    ui->addButton->setAccessibleDescription(ui->addButton->toolTip());
    ui->sourceFolderButton->setAccessibleName(text(Texts::A11ySourceFolderButton));
    ui->sourceFolderButton->setAccessibleDescription(ui->sourceFolderButton->toolTip());
    ui->menuBar->setAccessibleName(text(Texts::A11yMenuBar));
    ui->fileMenu->setAccessibleName(text(Texts::A11yFileMenu));
    ui->toolsMenu->setAccessibleName(text(Texts::A11yToolsMenu));
    ui->helpMenu->setAccessibleName(text(Texts::A11yHelpMenu));
    m_themePopupMenu->setAccessibleName(text(Texts::A11yThemeMenu));
    m_sourcePopupMenu->setAccessibleName(text(Texts::A11ySourceMenu));
    ui->statusBar->setAccessibleName(text(Texts::A11yStatusBar));
    if (auto *grip = ui->statusBar->findChild<QSizeGrip *>())
        grip->setAccessibleName(text(Texts::A11ySizeGrip));
}

void MainWindow::wireHandlers()
{
    // Every handler runs as a command: an error that ends it is shown in the
    // error box.
    connect(ui->exitAction, &QAction::triggered, this, &MainWindow::onExit);
    connect(ui->newThemeAction, &QAction::triggered, this, &MainWindow::onNewTheme);
    connect(ui->sourceFolderAction, &QAction::triggered, this, &MainWindow::onChooseSourceFolder);
    connect(ui->themeList, &SortedListBox::userSelected, this, &MainWindow::onThemeChosen);
    connect(ui->addButton, &QToolButton::clicked, this, &MainWindow::onAddClicked);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindow::onAbout);
    connect(ui->moveBaseAction, &QAction::triggered, this, &MainWindow::onMoveBaseFolder);
    connect(ui->themeFileList, &QAbstractItemView::doubleClicked, this, &MainWindow::onThemeFileActivated);
    connect(ui->sourceList, &QAbstractItemView::doubleClicked, this, &MainWindow::onSourceFileActivated);
    // Enter on an entry of a file list previews it as a double click does.
    connect(ui->themeFileList, &SortedListBox::enterPressed, this, &MainWindow::onThemeFileActivated);
    connect(ui->sourceList, &SortedListBox::enterPressed, this, &MainWindow::onSourceFileActivated);
    // A drop of source files on the theme file list is an Add. It runs once
    // the drop has finished: its copies and message boxes must not run inside
    // the drag, which still holds the pointer.
    connect(ui->themeFileList, &ThemeFileListBox::dragDropped, this, &MainWindow::onAddClicked, Qt::QueuedConnection);
    connect(ui->contentsAction, &QAction::triggered, this, &MainWindow::onHelpContents);
    connect(ui->renameAction, &QAction::triggered, this, &MainWindow::onRenameTheme);
    connect(ui->themeList, &SortedListBox::mouseDown, this, &MainWindow::onThemeListPressed);
    connect(ui->popupRenameAction, &QAction::triggered, this, &MainWindow::onRenameTheme);
    connect(ui->themeList, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        if (m_popupAutoPopup)
            m_themePopupMenu->popup(ui->themeList->viewport()->mapToGlobal(position));
    });
    connect(m_baseFolderEdit, &QLineEdit::returnPressed, this, &MainWindow::onBaseFolderEntered);
    connect(m_sourceFolderEdit, &QLineEdit::returnPressed, this, &MainWindow::onSourceFolderEntered);

    // A running Add: Esc in this window stops it as the stop button does; a
    // quitting program stops it and waits for it (closeEvent, and here for a
    // quit that closes no window).
    auto *stopAdd = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stopAdd, &QShortcut::activated, this, [this] {
        if (m_addJob)
            m_addJob->requestStop();
    });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MainWindow::stopAddForQuit);
    connect(ui->themeList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::keepThemeSelection, Qt::QueuedConnection);
}

// The main window's own menu over its bars (a check item per tool bar) would
// let the user hide the cool bar's rows; the window has no such menu.
QMenu *MainWindow::createPopupMenu()
{
    return nullptr;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_baseFolderEdit->setFocus(); // the window opens with the focus on the first of the Tab chain
    }
}

// ---- start-up and the main window ----

void MainWindow::startInCurrentFolder()
{
    ui->renameAction->setEnabled(false);
    setSourceLabel(QByteArray());
    setEditFolder(m_baseFolderEdit, QByteArray());
    setEditFolder(m_sourceFolderEdit, QByteArray());
    m_stock.setBaseFolder(PictureStock::currentFolder());
    setEditFolder(m_baseFolderEdit, baseFolder());
    setStatusLine(QFile::decodeName(baseFolder()));
    // At the program's start the folder has been listed while the window was
    // being built; otherwise (or for another folder) it is listed now.
    // (Only the first call, from the constructor, finds it: the lists are
    // empty then, with nothing to clear.)
    if (std::optional<std::vector<QByteArray>> listed = m_startThemes.take(baseFolder()))
        themeList()->setSortedNames(std::move(*listed));
    else
        refreshThemeList();
    if (PelmoraApplication *app = pelmoraApp()) {
        connect(app, &PelmoraApplication::hintChanged, this, &MainWindow::showHint, Qt::UniqueConnection);
        connect(app, &PelmoraApplication::idle, this, &MainWindow::onIdle, Qt::UniqueConnection);
    }
    m_folderShown = false;
}

void MainWindow::setStatusLine(const QString &text)
{
    m_statusLine->setText(text);
}

QString MainWindow::statusText() const
{
    return m_statusLine->text();
}

void MainWindow::showHint(const QString &hint)
{
    setStatusLine(longHint(hint));
    m_folderShown = false;
}

void MainWindow::onIdle()
{
    if (!m_folderShown) {
        m_folderShown = true;
        setStatusLine(QFile::decodeName(baseFolder()));
    }
}

void MainWindow::onThemeListPressed(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &position)
{
    if (m_addJob)
        return; // the theme stays while an Add files into it
    const QModelIndex index = ui->themeList->indexAt(position);
    ui->themeList->setCurrentRow(index.isValid() ? index.row() : -1);
    if (ui->themeList->currentRow() < 0) {
        m_popupAutoPopup = false;
        return;
    }
    m_popupAutoPopup = true;
    if (button == Qt::RightButton)
        onThemeChosen();
}

void MainWindow::onExit()
{
    close();
}

// The user's guide at its contents, in the program's own help window.
void MainWindow::onHelpContents()
{
    const QString guide = HelpWindow::installedHelpFile();
    if (!m_helpWindow) {
        m_helpWindow = new HelpWindow(this);
        m_helpWindow->setWindowFlag(Qt::Window);
    }
    if (!m_helpWindow->open(guide))
        MessageBoxes::notice(QString::fromUtf8(Texts::HelpFileMissing).arg(guide));
}

void MainWindow::refreshThemeList()
{
    themeList()->clearNames();
    themeFileList()->clearNames();
    m_themeName.clear();
    themeList()->setNames(m_stock.themeNames());
    // Themes created or renamed, or another base folder: the marks follow.
    if (m_insightsBase == baseFolder())
        m_insights.refreshMarks();
    else
        tellSourceInsights();
}

void MainWindow::listThemeFiles()
{
    showFiles(themeFileList(), m_stock.themeFolder(m_themeName), [this] { return m_stock.themeFiles(m_themeName); });
}

void MainWindow::listSourceFiles()
{
    showFiles(sourceFileList(), m_stock.sourceFolder(), [this] { return m_stock.sourceFiles(); });
    // Another listing: the shot times are read again only when shot order is on.
    m_sameDayWaiting.clear();
    if (!ui->shotOrderAction->isChecked())
        m_insights.setShotTimesWanted(false);
    tellSourceInsights();
}

void MainWindow::showFiles(SortedListBox *target, const QByteArray &folder,
                           const std::function<std::vector<QByteArray>()> &list)
{
    target->clearNames();
    target->setFolder(folder);
    BusyCursor busy;
    target->setNames(list());
}

void MainWindow::onThemeChosen()
{
    if (m_addJob) {
        keepThemeSelection();
        return;
    }
    const std::optional<QByteArray> theme = entryOrFailure(themeList(), themeList()->currentRow());
    if (!theme)
        return;
    m_themeName = *theme;
    listThemeFiles();
    ui->renameAction->setEnabled(true);
    ui->renameAction->setStatusTip(QString::fromUtf8(Texts::HintRename));
}

void MainWindow::setSourceFolder(const QByteArray &folder)
{
    m_stock.setSourceFolder(folder);
}

std::optional<QByteArray> MainWindow::runFolderChooser()
{
    QByteArray &start = lastBrowsedFolder();
    if (start.isEmpty())
        start = PictureStock::currentFolder();
    FolderChooser dialog(this);
    dialog.openFolder(start);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The next opening starts where this browse ended, confirmed or not.
    start = dialog.folder();
    if (!accepted)
        return std::nullopt;
    return dialog.folder();
}

// The path edits show a folder decoded, and keep its bytes behind the text:
// a folder whose name is not valid UTF-8 (it shows with replacement
// characters) is named by those bytes for as long as the shown text stands at
// the start of the edit, also with more typed after it.
void MainWindow::setEditFolder(QLineEdit *edit, const QByteArray &folder)
{
    (edit == m_baseFolderEdit ? m_baseFolderBytes : m_sourceFolderBytes) = folder;
    edit->setText(QFile::decodeName(folder));
}

QByteArray MainWindow::editFolder(const QLineEdit *edit) const
{
    const QByteArray &bytes = edit == m_baseFolderEdit ? m_baseFolderBytes : m_sourceFolderBytes;
    const QString shown = QFile::decodeName(bytes);
    const QString text = edit->text();
    if (!bytes.isEmpty() && text.startsWith(shown))
        return bytes + QFile::encodeName(text.mid(shown.size()));
    return QFile::encodeName(text);
}

// Label1 shows the source folder; assistive tools hear what it is for.
void MainWindow::setSourceLabel(const QByteArray &folder)
{
    const QString shown = QFile::decodeName(folder);
    ui->sourceFolderLabel->setText(shown);
    ui->sourceFolderLabel->setAccessibleName(folder.isEmpty() ? QString::fromUtf8(Texts::A11ySourceNotChosen)
                                                   : QString::fromUtf8(Texts::A11ySourceShown).arg(shown));
}

void MainWindow::onChooseSourceFolder()
{
    const std::optional<QByteArray> chosen = chooseFolder();
    if (!chosen)
        return;
    const QByteArray folder = Paths::stripTrailingSeparator(*chosen);
    setSourceLabel(folder);
    m_stock.setSourceFolder(folder);
    listSourceFiles();
    setEditFolder(m_sourceFolderEdit, folder);
}

void MainWindow::onMoveBaseFolder()
{
    ui->renameAction->setEnabled(false);
    ui->renameAction->setStatusTip(QString());
    const std::optional<QByteArray> chosen = chooseFolder();
    if (!chosen)
        return;
    m_stock.setBaseFolder(Paths::stripTrailingSeparator(*chosen));
    setEditFolder(m_baseFolderEdit, baseFolder());
    setStatusLine(QFile::decodeName(baseFolder()));
    refreshThemeList();
}

// The folder typed into a path line, when it is one; the line then names it
// without a trailing separator. Otherwise the line shows `current` again and
// there is nothing.
std::optional<QByteArray> MainWindow::enteredFolder(QLineEdit *edit, const QByteArray &current)
{
    const QByteArray text = editFolder(edit);
    if (!PictureStock::isFolder(text)) {
        setEditFolder(edit, current);
        return std::nullopt;
    }
    const QByteArray stripped = Paths::stripTrailingSeparator(text);
    if (stripped != text)
        setEditFolder(edit, stripped);
    else
        (edit == m_baseFolderEdit ? m_baseFolderBytes : m_sourceFolderBytes) = stripped;
    return stripped;
}

void MainWindow::onBaseFolderEntered()
{
    const std::optional<QByteArray> folder = enteredFolder(m_baseFolderEdit, baseFolder());
    if (!folder)
        return;
    m_stock.setBaseFolder(*folder);
    setStatusLine(QFile::decodeName(baseFolder()));
    refreshThemeList();
}

void MainWindow::openSourceFolder(const QByteArray &folder)
{
    setEditFolder(m_sourceFolderEdit, folder);
    onSourceFolderEntered();
}

void MainWindow::onSourceFolderEntered()
{
    const std::optional<QByteArray> folder = enteredFolder(m_sourceFolderEdit, sourceFolder());
    if (!folder)
        return;
    setSourceLabel(*folder);
    m_stock.setSourceFolder(*folder);
    listSourceFiles();
}

// ---- adding pictures to a theme ----

// Add: copies every selected entry of the source file list, in list order,
// into the current theme under the theme's next numbered names, never
// replacing a file. The names that could not be copied go to "MisCopy.txt".
// The copies run as a job on a worker thread: this starts it and returns, and
// the window watches it (the progress, Esc and the stop button) until
// onAddFinished shows its end.
void MainWindow::onAddClicked()
{
    // One Add at a time. Its commands are off while one runs; a request that
    // comes by any other way starts nothing either.
    if (m_addJob)
        return;
    if (m_themeName.isEmpty()) {
        MessageBoxes::notice(QString::fromUtf8(Texts::SelectFolder));
        return;
    }
    auto busy = std::make_unique<BusyCursor>(); // put back however Add ends, also by an error

    const int count = themeFileList()->count();
    const std::int64_t lastSerial =
        PictureStock::lastSerial(m_themeName, count, count > 0 ? themeFileList()->name(count - 1) : QByteArray());

    std::vector<QByteArray> selected;
    for (const int row : sourceFileList()->selectedRows())
        selected.push_back(sourceFileList()->name(row));
    if (selected.empty())
        return;

    m_addJob = new AddJob(m_stock, m_themeName, lastSerial, std::move(selected), this);
    m_addJob->setObserver(m_addObserver);
    m_addBusyCursor = std::move(busy);
    connect(m_addJob, &AddJob::finished, this, &MainWindow::onAddFinished);
    // Each copy marked in the source list as soon as it has its name.
    connect(m_addJob, &AddJob::copiesNamed, this, [this, theme = m_addJob->theme()](const auto &files) {
        for (const PictureStock::AddedFile &file : files)
            m_insights.noteFiled(file.source, theme + '/' + file.copiedAs);
    });
    setStockCommandsEnabled(false);
    m_addProgressView->watch(m_addJob);
    m_addJob->start();
}

// The worker is over. A report that cannot be written ends the Add with its
// error (the copies made stay; no notice, no refresh); otherwise the notice of
// failed copies, the theme's files listed again, and the notice of a stop.
// The busy cursor stays and the commands stay off until the notices are
// closed.
void MainWindow::onAddFinished()
{
    AddJob *job = m_addJob;
    if (!job)
        return;
    m_addProgressView->clear();
    // The window is back as before the Add once its end is shown, or, when it
    // ends with an error, before the error box shows. The program may have
    // quit while a notice was up; that ended the Add already.
    const auto backAsBefore = qScopeGuard([this, job] {
        if (m_addJob == job)
            endAdd();
    });
    showAddEnd(*job);
}

void MainWindow::showAddEnd(const AddJob &job)
{
    if (const std::optional<WorkFailure> failure = job.failure()) {
        showFailure(*failure);
        return;
    }
    const PictureStock::AddResult result = job.result();
    if (!result.report.ok()) {
        showFailure(result.report);
        return;
    }
    if (!result.failures().empty())
        MessageBoxes::notice(QString::fromUtf8(Texts::MisCopyNotice));
    listThemeFiles();
    // Stopped by the user: the copies made stay, and the user learns how many.
    if (result.cancelled)
        MessageBoxes::notice(QString::fromUtf8(Texts::AddStopped).arg(result.copiedCount()));
}

// The window back as it was before the Add: the cursor, the commands.
void MainWindow::endAdd()
{
    AddJob *job = m_addJob;
    m_addJob = nullptr;
    m_addProgressView->clear();
    setStockCommandsEnabled(true);
    m_addBusyCursor.reset();
    // Not deleted here: this may run inside the job's own signal.
    disconnect(job, nullptr, this, nullptr);
    job->deleteLater();
    emit addEnded();
}

// Closing the main window ends the program, also while an Add runs: the Add
// stops as the stop button stops it (the file being copied leaves nothing;
// the copies made stay and are flushed by the worker), the window waits for
// the worker and closes, asking nothing and showing no notice.
void MainWindow::closeEvent(QCloseEvent *event)
{
    stopAddForQuit();
    QMainWindow::closeEvent(event);
}

void MainWindow::stopAddForQuit()
{
    if (!m_addJob)
        return;
    m_addJob->requestStop();
    m_addJob->waitForWorker();
    endAdd();
}

// The commands that would start another Add, or change the folders the
// worker reads and writes, are off while an Add runs. Off, none of them can
// be reached: not by the mouse, keys, shortcuts or an input method, nor by an
// assistive tool's "press". The previews, the about box, help, scrolling and
// Exit stay on.
void MainWindow::setStockCommandsEnabled(bool enabled)
{
    if (!enabled)
        m_renameWasEnabled = ui->renameAction->isEnabled();
    ui->addButton->setEnabled(enabled);
    ui->newThemeAction->setEnabled(enabled);
    ui->renameAction->setEnabled(enabled && m_renameWasEnabled);
    ui->popupRenameAction->setEnabled(enabled);
    ui->moveBaseAction->setEnabled(enabled);
    ui->sourceFolderAction->setEnabled(enabled);
    ui->sourceFolderButton->setEnabled(enabled);
    m_baseFolderEdit->setEnabled(enabled);
    m_sourceFolderEdit->setEnabled(enabled);
    ui->themeFileList->setAcceptDrops(enabled);
    ui->themeFileList->viewport()->setAcceptDrops(enabled);
}

// A click, a key or an assistive tool may move the theme list's selection
// while an Add runs; it goes back to the theme being filed into, which stays
// the current theme.
void MainWindow::keepThemeSelection()
{
    if (!m_addJob)
        return;
    const std::vector<QByteArray> &names = themeList()->names()->names();
    const auto found = std::find(names.begin(), names.end(), m_addJob->theme());
    const int row = found == names.end() ? -1 : int(found - names.begin());
    if (themeList()->currentRow() != row)
        themeList()->setCurrentRow(row);
}

// ---- creating and renaming themes ----

namespace {

// The theme list's entry for a name just created or moved to. The entry with
// exactly these bytes comes first: on a file system that tells letter case
// apart, "trip" may stand beside "Trip", and the new theme must be the one
// selected. Otherwise the entry equal to the name with letter case ignored
// (a file system that stores the name in another case); -1 when none.
int themeIndexOf(const SortedListBox *list, const QByteArray &name)
{
    const std::vector<QByteArray> &names = list->names()->names();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return list->indexOfName(name);
}

} // namespace

void MainWindow::onNewTheme()
{
    renameThemeFolder(QByteArray());
}

void MainWindow::onRenameTheme()
{
    if (m_themeName.isEmpty()) {
        MessageBoxes::notice(QString::fromUtf8(Texts::SelectFolder));
        return;
    }
    // A copy: the refresh at the end of the request empties the current theme.
    const QByteArray oldName = m_themeName;
    renameThemeFolder(oldName);
}

void MainWindow::renameThemeFolder(const QByteArray &oldName)
{
    FolderNameDialog *dialog = m_windows.folderNameDialog();
    const std::optional<QByteArray> asked = dialog->askName(oldName);
    if (!asked) {
        dialog->forgetName();
        return;
    }
    // OK on an empty edit with no name held from before: nothing to do.
    if (asked->isEmpty())
        return;

    const QByteArray name = *asked;
    StockOutcome outcome;
    {
        BusyCursor busy;
        outcome = oldName.isEmpty() ? m_stock.createTheme(name) : m_stock.renameTheme(oldName, name);
    }
    switch (outcome.result) {
    case StockOutcome::Result::NameNotUsable:
        MessageBoxes::notice(QFile::decodeName(name) + QString::fromUtf8(Texts::NameNotUsableSuffix));
        dialog->forgetName();
        return;
    case StockOutcome::Result::NameTaken:
        // The dialog keeps the taken name, which the next showing offers again.
        if (MessageBoxes::warningYesCancel(QFile::decodeName(name) + QString::fromUtf8(Texts::NameTakenSuffix))
            == DialogResult::Yes)
            onRenameTheme();
        return;
    case StockOutcome::Result::Done:
    case StockOutcome::Result::NotCreated:
    case StockOutcome::Result::NotWritten:
    case StockOutcome::Result::Failed:
        break;
    }

    refreshThemeList();
    // Forgotten before the selection, so that the dialog holds no name even
    // when the selection fails.
    dialog->forgetName();
    // A create or move that failed left no theme of the name to select; the
    // command ends with the failure.
    if (!outcome.ok()) {
        showFailure(outcome);
        return;
    }
    themeList()->setCurrentRow(themeIndexOf(themeList(), name));
    onThemeChosen();
    // The rename went on past the pictures it could not renumber; the user
    // learns which kept their old names.
    if (!outcome.keptNames.empty())
        MessageBoxes::notice(keptNamesText(outcome.keptNames));
}

// ---- picture preview and the about box ----

// The double click on a file list: shows the entry's picture in the preview
// window, `folder` being the folder the list's files are in.
void MainWindow::previewEntry(SortedListBox *list, const QByteArray &folder)
{
    // Hidden first, whatever follows: a double click on an entry that is no
    // picture, or on one that fails to load, leaves the preview hidden.
    PreviewWindow *preview = m_windows.previewWindow();
    if (preview->isVisible())
        preview->hide();

    // The selected entry (for the source list, the one with the focus: the one
    // double-clicked). An index naming no entry shows the list-index error.
    const std::optional<QByteArray> entry = entryOrFailure(list, list->currentRow());
    if (!entry || !PictureKinds::isPictureExtension(Paths::extension(*entry)))
        return;

    // Loaded into a holder of its own, and decoded before it is shown: a
    // failure leaves the preview as it was, and hidden.
    const PictureLoad load = PictureLoad::of(Paths::join(folder, *entry), preview->depth());
    if (!load.ok()) {
        showFailure(load);
        return;
    }
    preview->showPicture(load.picture, QFile::decodeName(*entry));
}

void MainWindow::onThemeFileActivated()
{
    previewEntry(themeFileList(), m_stock.themeFolder(m_themeName));
}

void MainWindow::onSourceFileActivated()
{
    previewEntry(sourceFileList(), sourceFolder());
}

// The about box, modal; its result is not used.
void MainWindow::onAbout()
{
    m_windows.aboutBox()->exec();
}

// ---- the windows and controls ----

SortedListBox *MainWindow::themeList() const { return ui->themeList; }
ThemeFileListBox *MainWindow::themeFileList() const { return ui->themeFileList; }
SourceListBox *MainWindow::sourceFileList() const { return ui->sourceList; }
QLineEdit *MainWindow::baseFolderEdit() const { return m_baseFolderEdit; }
QLineEdit *MainWindow::sourceFolderEdit() const { return m_sourceFolderEdit; }
QLabel *MainWindow::sourceFolderLabel() const { return ui->sourceFolderLabel; }
QToolButton *MainWindow::sourceFolderButton() const { return ui->sourceFolderButton; }
QToolButton *MainWindow::addButton() const { return ui->addButton; }
QMenu *MainWindow::fileMenu() const { return ui->fileMenu; }
QMenu *MainWindow::toolsMenu() const { return ui->toolsMenu; }
QMenu *MainWindow::helpMenu() const { return ui->helpMenu; }
QAction *MainWindow::newThemeAction() const { return ui->newThemeAction; }
QAction *MainWindow::sourceFolderAction() const { return ui->sourceFolderAction; }
QAction *MainWindow::renameAction() const { return ui->renameAction; }
QAction *MainWindow::popupRenameAction() const { return ui->popupRenameAction; }
QAction *MainWindow::exitAction() const { return ui->exitAction; }
QAction *MainWindow::moveBaseAction() const { return ui->moveBaseAction; }
QAction *MainWindow::contentsAction() const { return ui->contentsAction; }
QAction *MainWindow::aboutAction() const { return ui->aboutAction; }
QAction *MainWindow::thumbnailsAction() const { return ui->thumbnailsAction; }
QAction *MainWindow::showFiledMarksAction() const { return ui->showFiledMarksAction; }
QAction *MainWindow::selectNotFiledAction() const { return ui->selectNotFiledAction; }
QAction *MainWindow::shotOrderAction() const { return ui->shotOrderAction; }
QAction *MainWindow::popupSelectNotFiledAction() const { return ui->popupSelectNotFiledAction; }
QAction *MainWindow::selectSameDayAction() const { return ui->selectSameDayAction; }

// ---- filed marks and shot order of the source list ----

namespace {

const QString FiledMarksKey = QStringLiteral("view/filedMarks");
const QString ShotOrderKey = QStringLiteral("view/shotOrder");

// The rows as one selection, neighbours joined into ranges.
QItemSelection selectionOf(const QAbstractItemModel *model, const std::vector<int> &rows)
{
    QItemSelection selection;
    for (size_t i = 0; i < rows.size();) {
        size_t last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
            ++last;
        selection.select(model->index(rows[i], 0), model->index(rows[last], 0));
        i = last + 1;
    }
    return selection;
}

// Selects exactly `rows` (ascending) of the list; the focus goes to the first.
void selectRows(SortedListBox *list, const std::vector<int> &rows)
{
    QItemSelectionModel *selection = list->selectionModel();
    selection->select(selectionOf(list->model(), rows), QItemSelectionModel::ClearAndSelect);
    if (!rows.empty()) {
        const QModelIndex first = list->model()->index(rows.front(), 0);
        selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        list->scrollTo(first);
    }
}

} // namespace

void MainWindow::wireSourceInsights()
{
    SortedNameModel *names = ui->sourceList->names();
    names->setNotes({
        [this](const QByteArray &name) { return m_insights.isFiled(name); },
        [this](const QByteArray &name) { return FiledMarkText::lines(m_insights.placesOf(name)); },
        [this](const QByteArray &name) { return sourceHint(name); },
    });
    connect(&m_insights, &SourceInsights::marksFound, this,
            [names](const QByteArray &name, const QList<QByteArray> &) { names->noteChanged(name); });
    connect(&m_insights, &SourceInsights::marksCleared, this, [names] { names->allNotesChanged(); });

    m_orderTimer = new QTimer(this);
    m_orderTimer->setSingleShot(true);
    m_orderTimer->setInterval(150);
    connect(m_orderTimer, &QTimer::timeout, this, &MainWindow::orderSourceList);
    connect(&m_insights, &SourceInsights::shotTimeFound, this, [this, names](const QByteArray &name, qint64) {
        if (!ui->shotOrderAction->isChecked())
            return;
        names->noteChanged(name);
        if (!m_orderTimer->isActive())
            m_orderTimer->start();
    });
    connect(&m_insights, &SourceInsights::shotTimesDone, this, [this] {
        m_orderTimer->stop();
        orderSourceList();
        if (!m_sameDayWaiting.isEmpty())
            selectSameDayOf(std::exchange(m_sameDayWaiting, QByteArray()));
    });

    connect(ui->selectNotFiledAction, &QAction::triggered, this, &MainWindow::onSelectNotFiled);
    connect(ui->popupSelectNotFiledAction, &QAction::triggered, this, &MainWindow::onSelectNotFiled);
    connect(ui->selectSameDayAction, &QAction::triggered, this, &MainWindow::onSelectSameDay);
    connect(ui->sourceList, &QWidget::customContextMenuRequested, this, &MainWindow::onSourceListMenu);

    RememberedCheck::install(ui->showFiledMarksAction, FiledMarksKey, true,
                             [this](bool on) { m_insights.setMarksShown(on); });
    RememberedCheck::install(ui->shotOrderAction, ShotOrderKey, false, [this, names](bool on) {
        if (on || m_sameDayWaiting.isEmpty())
            m_insights.setShotTimesWanted(on);
        orderSourceList();
        names->allNotesChanged();
    });
}

void MainWindow::tellSourceInsights()
{
    m_insightsBase = baseFolder();
    m_insights.setFolders(baseFolder(), sourceFolder(), sourceFileList()->names()->names());
}

void MainWindow::orderSourceList()
{
    SortedNameModel *model = sourceFileList()->names();
    const std::vector<QByteArray> &names = model->names();
    std::vector<std::optional<qint64>> times(names.size());
    if (ui->shotOrderAction->isChecked())
        for (size_t i = 0; i < names.size(); ++i)
            times[i] = m_insights.shotTimeOf(names[i]);
    model->rearrange(ShotOrder::sortedOrder(names, times));
}

QString MainWindow::sourceHint(const QByteArray &name) const
{
    QString hint = FiledMarkText::lines(m_insights.placesOf(name));
    if (ui->shotOrderAction->isChecked()) {
        if (const std::optional<qint64> shot = m_insights.shotTimeOf(name)) {
            const QDateTime when = QDateTime::fromMSecsSinceEpoch(*shot / 1000000).toLocalTime();
            if (!hint.isEmpty())
                hint += QLatin1Char('\n');
            hint += QString::fromUtf8(Texts::ShotAt).arg(when.toString(QString::fromUtf8(Texts::ShotAtFormat)));
        }
    }
    return hint;
}

void MainWindow::onSelectNotFiled()
{
    SourceListBox *list = sourceFileList();
    const std::vector<QByteArray> &names = list->names()->names();
    std::vector<int> rows;
    for (size_t i = 0; i < names.size(); ++i)
        if (!m_insights.isFiled(names[i]))
            rows.push_back(int(i));
    selectRows(list, rows);
}

void MainWindow::onSourceListMenu(const QPoint &position)
{
    const QModelIndex index = ui->sourceList->indexAt(position);
    m_sourcePopupEntry = index.isValid() ? ui->sourceList->name(index.row()) : QByteArray();
    ui->selectSameDayAction->setEnabled(index.isValid());
    m_sourcePopupMenu->popup(ui->sourceList->viewport()->mapToGlobal(position));
}

void MainWindow::onSelectSameDay()
{
    if (m_sourcePopupEntry.isEmpty())
        return;
    // The days are known once every shot time of the list is; until then the
    // selection waits for them, and the window does not.
    if (!m_insights.shotTimesWanted() || m_insights.shotTimesBusy()) {
        m_sameDayWaiting = m_sourcePopupEntry;
        m_insights.setShotTimesWanted(true);
        return;
    }
    selectSameDayOf(m_sourcePopupEntry);
}

void MainWindow::selectSameDayOf(const QByteArray &name)
{
    SourceListBox *list = sourceFileList();
    const std::vector<QByteArray> &names = list->names()->names();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return;
    std::vector<std::optional<qint64>> times(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        times[i] = m_insights.shotTimeOf(names[i]);
    std::vector<int> rows;
    for (const std::uint32_t row : ShotOrder::sameDay(times, size_t(found - names.begin())))
        rows.push_back(int(row));
    selectRows(list, rows);
}
