#include "app/pelmoraMain/form1.h"
#include "ui_form1.h"

#include "app/common/accessibility.h"
#include "app/common/application.h"
#include "app/common/messageboxes.h"
#include "app/common/windowfont.h"
#include "app/help/helpwindow.h"
#include "app/imageform/form2.h"
#include "app/imageform/imagecontrol.h"
#include "app/newfolder/newfolderdlg.h"
#include "app/pelmoraMain/addrunner.h"
#include "app/pelmoraMain/busycursor.h"
#include "app/pelmoraMain/selectdirdlg.h"
#include "app/pelmoraMain/sortedlistbox.h"
#include "app/pelmoraMain/sortednamemodel.h"
#include "app/pelmoraMain/sourcelistbox.h"
#include "app/pelmoraMain/themefilelistbox.h"
#include "app/verinfo/aboutbox.h"
#include "core/numberedname.h"
#include "core/picture/picture.h"
#include "core/picture/picturekind.h"
#include "platform/failure.h"
#include "platform/paths.h"
#include "resources/texts.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// A row of the cool bar: its caption and its edit. `spoken` names the edit
// (and the caption, which labels it) for assistive tools.
QLineEdit *addBand(QToolBar *band, const QString &text, const char *editName, const char *bandName,
                   const char *spoken)
{
    // A row of the cool bar stays where it is and cannot be hidden: no handle,
    // no tearing off, and no entry for it in any menu.
    band->setMovable(false);
    band->setFloatable(false);
    band->toggleViewAction()->setVisible(false);
    band->setAccessibleName(QString::fromUtf8(bandName));
    // The button that offers the items a narrow window cannot show.
    if (auto *more = band->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QString::fromUtf8(Texts::A11yMoreItems));
    auto *label = new QLabel(text, band);
    label->setMinimumWidth(76);
    label->setAccessibleName(QString::fromUtf8(spoken));
    band->addWidget(label);
    auto *edit = new QLineEdit(band);
    edit->setObjectName(QLatin1String(editName));
    edit->setText(QLatin1String(editName));
    edit->setMinimumHeight(20);
    edit->setAccessibleName(QString::fromUtf8(spoken));
    label->setBuddy(edit);
    band->addWidget(edit);
    return edit;
}

// The long hint of a text: its part after the first "|", or the whole text.
QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// Runs a command started by a control and shows an error that ends it in the
// error box, as the application's handler does. The error is caught here, before
// it leaves the handler: on its way through the toolkit's event delivery it would
// skip the toolkit's own clean-up (the copy of a mouse event is never freed, the
// pressed button is never released), which the toolkit does not allow for.
template<typename... Args>
auto command(TForm1 *form, void (TForm1::*handler)(Args...))
{
    return [form, handler](Args... args) {
        try {
            (form->*handler)(args...);
        } catch (const std::exception &error) {
            PelmoraApplication::handleException(error);
        }
    };
}

// The last folder the chooser had open, as bytes; the process's current
// directory never moves.
QByteArray &lastBrowsedFolder()
{
    static QByteArray folder;
    return folder;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TForm1)
{
    ui->setupUi(this);
    setFont(japaneseGothicFont(12));
    resize(587, 447);

    // The "-" items of the file menu are separators: a line, no caption (a
    // separator's text would be drawn beside its line and read aloud).
    ui->N3->setSeparator(true);
    ui->N5->setSeparator(true);
    ui->Bevel1->setFixedHeight(2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->Rename2);

    CoolBar1 = new QToolBar(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    Edit1 = addBand(CoolBar1, QStringLiteral("Base Folder "), "Edit1", Texts::A11yBaseFolderBand, Texts::A11yBaseFolder);
    addToolBar(Qt::TopToolBarArea, CoolBar1);
    addToolBarBreak(Qt::TopToolBarArea);
    CoolBar1Band2 = new QToolBar(this);
    CoolBar1Band2->setObjectName(QStringLiteral("CoolBar1Band2"));
    Edit2 = addBand(CoolBar1Band2, QStringLiteral("SourceFolder"), "Edit2", Texts::A11ySourceFolderBand,
                    Texts::A11ySourceFolder);
    addToolBar(Qt::TopToolBarArea, CoolBar1Band2);

    StatusPanel0 = new QLabel(ui->StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    ui->StatusBar1->addWidget(StatusPanel0, 1);
    ui->StatusBar1->setSizeGripEnabled(true);
    m_addRunner = new AddRunner(ui->StatusBar1);

    ui->ListBox1->setFont(japaneseGothicFont(24));
    ui->ListBox1->setItemHeight(24);
    ui->ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->ListBox2->setItemHeight(12 + 2);
    ui->ListBox3->setItemHeight(12 + 2);
    for (SortedListBox *list : {ui->ListBox1, static_cast<SortedListBox *>(ui->ListBox2), static_cast<SortedListBox *>(ui->ListBox3)})
        list->setAttribute(Qt::WA_InputMethodEnabled, false);

    nameForAssistiveTools();

    // Tab runs down the window: the path edits at the top, the three lists
    // from left to right, then the buttons below the source file list.
    QWidget *const tabChain[] = {Edit1, Edit2, ui->ListBox1, ui->ListBox2, ui->ListBox3,
                                 ui->SpeedButton1, ui->SpeedButton2};
    for (size_t i = 1; i < std::size(tabChain); ++i)
        setTabOrder(tabChain[i - 1], tabChain[i]);

    chooseFolder = [this] { return runFolderChooser(); };
    wireHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

// Japanese names for assistive tools where a control shows no text of its
// own, or only an English caption; the buttons' hints become descriptions.
// (Menu items are named by their captions; the toolkit tells assistive tools
// nothing more of a menu item.)
void TForm1::nameForAssistiveTools()
{
    auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    ui->ListBox1->setAccessibleName(text(Texts::A11yThemeList));
    ui->ListBox2->setAccessibleName(text(Texts::A11yThemeFileList));
    ui->ListBox3->setAccessibleName(text(Texts::A11ySourceFileList));
    for (SortedListBox *list : {ui->ListBox1, static_cast<SortedListBox *>(ui->ListBox2), static_cast<SortedListBox *>(ui->ListBox3)})
        Accessibility::nameScrollBars(list);
    ui->SpeedButton2->setAccessibleName(text(Texts::A11yAddButton));
    ui->SpeedButton2->setAccessibleDescription(ui->SpeedButton2->toolTip());
    ui->SpeedButton1->setAccessibleName(text(Texts::A11ySourceFolderButton));
    ui->SpeedButton1->setAccessibleDescription(ui->SpeedButton1->toolTip());
    ui->MainMenu1->setAccessibleName(text(Texts::A11yMenuBar));
    ui->N1->setAccessibleName(text(Texts::A11yFileMenu));
    ui->A2->setAccessibleName(text(Texts::A11yToolsMenu));
    ui->Help1->setAccessibleName(text(Texts::A11yHelpMenu));
    PopupMenu1->setAccessibleName(text(Texts::A11yThemeMenu));
    ui->StatusBar1->setAccessibleName(text(Texts::A11yStatusBar));
    if (auto *grip = ui->StatusBar1->findChild<QSizeGrip *>())
        grip->setAccessibleName(text(Texts::A11ySizeGrip));
}

void TForm1::wireHandlers()
{
    // Every handler runs as a command: an error that ends it is shown in the
    // error box.
    connect(ui->Exit1, &QAction::triggered, this, command(this, &TForm1::Exit1Click));
    connect(ui->N2, &QAction::triggered, this, command(this, &TForm1::N2Click));
    connect(ui->N4, &QAction::triggered, this, command(this, &TForm1::N4Click));
    connect(ui->SpeedButton1, &QToolButton::clicked, this, command(this, &TForm1::SpeedButton1Click));
    connect(ui->ListBox1, &SortedListBox::userSelected, this, command(this, &TForm1::ListBox1Click));
    connect(ui->SpeedButton2, &QToolButton::clicked, this, command(this, &TForm1::SpeedButton2Click));
    connect(ui->A1, &QAction::triggered, this, command(this, &TForm1::A1Click));
    connect(ui->B1, &QAction::triggered, this, command(this, &TForm1::B1Click));
    connect(ui->ListBox2, &QAbstractItemView::doubleClicked, this, command(this, &TForm1::ListBox2DblClick));
    connect(ui->ListBox3, &QAbstractItemView::doubleClicked, this, command(this, &TForm1::ListBox3DblClick));
    // Enter on an entry of a file list previews it as a double click does.
    connect(ui->ListBox2, &SortedListBox::enterPressed, this, command(this, &TForm1::ListBox2DblClick));
    connect(ui->ListBox3, &SortedListBox::enterPressed, this, command(this, &TForm1::ListBox3DblClick));
    connect(ui->ListBox2, &ThemeFileListBox::dragOver, this, [this](QObject *source, bool &accept) {
        accept = ListBox2DragOver(source);
    });
    // Add runs once the drop has finished: its copies and message boxes must
    // not run inside the drag, which still holds the pointer.
    connect(ui->ListBox2, &ThemeFileListBox::dragDropped, this, command(this, &TForm1::ListBox2DragDrop), Qt::QueuedConnection);
    connect(ui->Contents1, &QAction::triggered, this, command(this, &TForm1::Contents1Click));
    connect(ui->Rename1, &QAction::triggered, this, command(this, &TForm1::Rename1Click));
    connect(ui->ListBox1, &SortedListBox::mouseDown, this, command(this, &TForm1::ListBox1MouseDown));
    connect(ui->Rename2, &QAction::triggered, this, command(this, &TForm1::Rename2Click));
    connect(ui->ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        if (PopupAutoPopup)
            PopupMenu1->popup(ui->ListBox1->viewport()->mapToGlobal(position));
    });
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Edit1 || watched == Edit2) && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            char key = 13;
            try {
                Edit1KeyPress(watched, key);
            } catch (const std::exception &error) {
                PelmoraApplication::handleException(error);
            }
            return key == 0;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The main window's own menu over its bars (a check item per tool bar) would
// let the user hide the cool bar's rows; the window has no such menu.
QMenu *TForm1::createPopupMenu()
{
    return nullptr;
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
        Edit1->setFocus(); // the window opens with the focus on the first of the Tab chain
    }
}

// ---- start-up and the main window ----

void TForm1::FormCreate()
{
    ui->Rename1->setEnabled(false);
    setSourceLabel(QByteArray());
    setEditFolder(Edit1, QByteArray());
    setEditFolder(Edit2, QByteArray());
    m_stock.setBaseFolder(Paths::currentDirectory());
    setEditFolder(Edit1, BaseFolder());
    setStatusLine(QFile::decodeName(BaseFolder()));
    RefreshThemeList();
    if (PelmoraApplication *app = pelmoraApp()) {
        connect(app, &PelmoraApplication::hintChanged, this, &TForm1::AppHint, Qt::UniqueConnection);
        connect(app, &PelmoraApplication::idle, this, &TForm1::AppIdle, Qt::UniqueConnection);
    }
    FolderShown = false;
}

void TForm1::FormShow()
{
    // The edits line up after their band captions.
    Edit1->move(80, Edit1->y());
    Edit2->move(80, Edit2->y());
}

void TForm1::setStatusLine(const QString &text)
{
    StatusPanel0->setText(text);
}

QString TForm1::statusText() const
{
    return StatusPanel0->text();
}

void TForm1::AppHint(const QString &hint)
{
    setStatusLine(longHint(hint));
    FolderShown = false;
}

void TForm1::AppIdle()
{
    if (!FolderShown) {
        FolderShown = true;
        setStatusLine(QFile::decodeName(BaseFolder()));
    }
}

void TForm1::ListBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &position)
{
    const QModelIndex index = ui->ListBox1->indexAt(position);
    ui->ListBox1->SetItemIndex(index.isValid() ? index.row() : -1);
    if (ui->ListBox1->ItemIndex() < 0) {
        PopupAutoPopup = false;
        return;
    }
    PopupAutoPopup = true;
    if (button == Qt::RightButton)
        ListBox1Click();
}

void TForm1::Exit1Click()
{
    close();
}

// The user's guide at its contents, in the program's own help window.
void TForm1::Contents1Click()
{
    const QString guide = HelpWindow::installedHelpFile();
    if (!m_helpWindow) {
        m_helpWindow = new HelpWindow(this);
        m_helpWindow->setWindowFlag(Qt::Window);
    }
    if (!m_helpWindow->open(guide))
        MessageBoxes::notice(QString::fromUtf8(Texts::HelpFileMissing).arg(guide));
}

void TForm1::RefreshThemeList()
{
    themeList()->Clear();
    themeFileList()->Clear();
    m_themeName.clear();
    themeList()->Assign(m_stock.themeNames());
}

void TForm1::ListFiles(SortedListBox *target, const QByteArray &pattern)
{
    target->Clear();
    BusyCursor busy;
    target->Assign(PictureStock::listNames(pattern, 0));
}

void TForm1::ListBox1Click()
{
    m_themeName = themeList()->Item(themeList()->ItemIndex());
    ListFiles(themeFileList(), Paths::join(m_stock.themeFolder(m_themeName), m_themeName + "*.*"));
    ui->Rename1->setEnabled(true);
    ui->Rename1->setStatusTip(QString::fromUtf8(Texts::HintRename));
}

void TForm1::setSourceFolder(const QByteArray &folder)
{
    m_stock.setSourceFolder(folder);
}

std::optional<QByteArray> TForm1::runFolderChooser()
{
    QByteArray &start = lastBrowsedFolder();
    if (start.isEmpty())
        start = Paths::currentDirectory();
    TSelectDirDlg dialog(this);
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
void TForm1::setEditFolder(QLineEdit *edit, const QByteArray &folder)
{
    (edit == Edit1 ? m_edit1Bytes : m_edit2Bytes) = folder;
    edit->setText(QFile::decodeName(folder));
}

QByteArray TForm1::editFolder(const QLineEdit *edit) const
{
    const QByteArray &bytes = edit == Edit1 ? m_edit1Bytes : m_edit2Bytes;
    const QString shown = QFile::decodeName(bytes);
    const QString text = edit->text();
    if (!bytes.isEmpty() && text.startsWith(shown))
        return bytes + QFile::encodeName(text.mid(shown.size()));
    return QFile::encodeName(text);
}

// Label1 shows the source folder; assistive tools hear what it is for.
void TForm1::setSourceLabel(const QByteArray &folder)
{
    const QString shown = QFile::decodeName(folder);
    ui->Label1->setText(shown);
    ui->Label1->adjustSize();
    ui->Label1->setAccessibleName(folder.isEmpty() ? QString::fromUtf8(Texts::A11ySourceNotChosen)
                                                   : QString::fromUtf8(Texts::A11ySourceShown).arg(shown));
}

void TForm1::N4Click()
{
    const std::optional<QByteArray> chosen = chooseFolder();
    if (!chosen)
        return;
    const QByteArray folder = Paths::stripTrailingSeparator(*chosen);
    setSourceLabel(folder);
    m_stock.setSourceFolder(folder);
    ListFiles(ui->ListBox3, Paths::join(folder, "*.*"));
    setEditFolder(Edit2, folder);
}

void TForm1::SpeedButton1Click()
{
    N4Click();
}

void TForm1::B1Click()
{
    ui->Rename1->setEnabled(false);
    ui->Rename1->setStatusTip(QString());
    const std::optional<QByteArray> chosen = chooseFolder();
    if (!chosen)
        return;
    m_stock.setBaseFolder(Paths::stripTrailingSeparator(*chosen));
    setEditFolder(Edit1, BaseFolder());
    setStatusLine(QFile::decodeName(BaseFolder()));
    RefreshThemeList();
}

void TForm1::Edit1KeyPress(QObject *sender, char &key)
{
    if (key != 13)
        return;
    auto *edit = qobject_cast<QLineEdit *>(sender);
    if (!edit)
        return;
    QByteArray text = editFolder(edit);
    if (Paths::isDirectory(text)) {
        const QByteArray stripped = Paths::stripTrailingSeparator(text);
        if (stripped != text) {
            text = stripped;
            setEditFolder(edit, text);
        } else {
            (edit == Edit1 ? m_edit1Bytes : m_edit2Bytes) = text;
        }
        if (edit == Edit1) {
            m_stock.setBaseFolder(text);
            setStatusLine(QFile::decodeName(BaseFolder()));
            RefreshThemeList();
        } else {
            setSourceLabel(text);
            m_stock.setSourceFolder(text);
            ListFiles(ui->ListBox3, Paths::join(text, "*.*"));
        }
    } else {
        setEditFolder(edit, edit == Edit1 ? BaseFolder() : SourceFolder());
    }
    key = 0;
}

// ---- adding pictures to a theme ----

// Add: copies every selected entry of the source file list, in list order,
// into the current theme under the theme's next numbered names, never
// replacing a file. The names that could not be copied go to "MisCopy.txt".
void TForm1::SpeedButton2Click()
{
    if (m_themeName.isEmpty()) {
        MessageBoxes::notice(QString::fromUtf8(Texts::SelectFolder));
        return;
    }
    BusyCursor busy; // put back however Add ends, also by an error

    const int count = themeFileList()->Count();
    const std::int64_t lastSerial =
        PictureStock::lastSerial(m_themeName, count, count > 0 ? themeFileList()->Item(count - 1) : QByteArray());

    std::vector<QByteArray> selected;
    for (const int row : sourceFileList()->SelectedRows())
        selected.push_back(sourceFileList()->Item(row));
    if (selected.empty())
        return;

    // The copies run on a worker thread; this returns when they are over.
    const PictureStock::AddResult result = m_addRunner->run(m_stock, m_themeName, lastSerial, selected);
    // A report that cannot be written ends the command with its error, before
    // the notice and the refresh.
    switch (result.report.kind) {
    case FileOutcome::Kind::Done:
        break;
    case FileOutcome::Kind::NotWritten:
        throw Failure::streamWrite(result.report.systemError);
    default:
        throw Failure::fileCreate(result.reportPath, result.report.systemError);
    }
    if (!result.failures().empty())
        MessageBoxes::notice(QString::fromUtf8(Texts::MisCopyNotice));
    ListFiles(themeFileList(), Paths::join(m_stock.themeFolder(m_themeName), m_themeName + "*.*"));
    // Stopped by the user: the copies made stay, and the user learns how many.
    if (result.cancelled)
        MessageBoxes::notice(QString::fromUtf8(Texts::AddStopped).arg(result.copiedCount()));
}

// Every drag that reaches the theme file list is one of ours (the list lets no
// other through), and every one is welcome.
bool TForm1::ListBox2DragOver(QObject *)
{
    return true;
}

void TForm1::ListBox2DragDrop(QObject *)
{
    SpeedButton2Click();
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
    return list->IndexOfExact(name);
}

} // namespace

void TForm1::N2Click()
{
    EditThemeFolder(QByteArray());
}

void TForm1::Rename1Click()
{
    if (m_themeName.isEmpty()) {
        MessageBoxes::notice(QString::fromUtf8(Texts::SelectFolder));
        return;
    }
    // A copy: the refresh at the end of the request empties the current theme.
    const QByteArray oldName = m_themeName;
    EditThemeFolder(oldName);
}

void TForm1::Rename2Click()
{
    Rename1Click();
}

void TForm1::EditThemeFolder(const QByteArray &oldName)
{
    TNewFolderDlg *dialog = m_newFolderDlg;
    const std::optional<QByteArray> asked = dialog->askName(oldName);
    if (!asked) {
        dialog->forgetName();
        return;
    }
    // OK on an empty edit with no name held from before: nothing to do.
    if (asked->isEmpty())
        return;

    const QByteArray name = *asked;
    PictureStock::ThemeOutcome outcome;
    {
        BusyCursor busy;
        outcome = oldName.isEmpty() ? m_stock.createTheme(name) : m_stock.renameTheme(oldName, name);
    }
    switch (outcome.change) {
    case PictureStock::ThemeChange::NameNotUsable:
        MessageBoxes::notice(QFile::decodeName(name) + QString::fromUtf8(Texts::NameNotUsableSuffix));
        dialog->forgetName();
        return;
    case PictureStock::ThemeChange::NameTaken:
        // The dialog keeps the taken name, which the next showing offers again.
        if (MessageBoxes::warningYesCancel(QFile::decodeName(name) + QString::fromUtf8(Texts::NameTakenSuffix))
            == MessageBoxes::IdYes)
            Rename1Click();
        return;
    case PictureStock::ThemeChange::Done:
    case PictureStock::ThemeChange::Failed:
        break;
    }

    RefreshThemeList();
    const int index = themeIndexOf(themeList(), name);
    // Forgotten before the selection, so that the dialog holds no name even
    // when the selection fails.
    dialog->forgetName();
    // A create or move that failed left no theme of the name: the index is -1
    // and selecting it raises the list-index error on purpose. That error is
    // how the user learns that the folder could not be made.
    themeList()->SetItemIndex(index);
    ListBox1Click();
}

// ---- picture preview and the about box ----

// The double click on a file list: shows the entry's picture in the preview
// window, `folder` being the folder the list's files are in.
void TForm1::previewEntry(SortedListBox *list, const QByteArray &folder)
{
    // Hidden first, whatever follows: a double click on an entry that is no
    // picture, or on one that fails to load, leaves the preview hidden.
    if (m_preview->isVisible())
        m_preview->hide();

    // The selected entry (for the source list, the one with the focus: the one
    // double-clicked). An index naming no entry throws the list-index error.
    const QByteArray entry = list->Item(list->ItemIndex());
    if (!PictureKinds::IsPictureExt(NumberedNames::ExtractFileExt(entry)))
        return;

    // Loaded into a holder of its own: a failure leaves Image1 as it was.
    Picture picture;
    picture.LoadFromFile(Paths::join(folder, entry));
    m_preview->Image1->setPicture(picture);
    m_preview->Image1->setAccessibleName(QFile::decodeName(entry));

    m_preview->resize(m_preview->Image1->size());
    m_preview->show(); // runs FormShow first: the window was hidden
    m_preview->raise();
    m_preview->activateWindow();
}

void TForm1::ListBox2DblClick()
{
    previewEntry(themeFileList(), m_stock.themeFolder(m_themeName));
}

void TForm1::ListBox3DblClick()
{
    previewEntry(sourceFileList(), SourceFolder());
}

// The about box, modal; its result is not used.
void TForm1::A1Click()
{
    m_aboutBox->exec();
}

// ---- the windows and controls ----

void TForm1::setWindows(TNewFolderDlg *newFolderDlg, TAboutBox *aboutBox, TForm2 *preview)
{
    m_newFolderDlg = newFolderDlg;
    m_aboutBox = aboutBox;
    m_preview = preview;
}

SortedListBox *TForm1::themeList() const { return ui->ListBox1; }
ThemeFileListBox *TForm1::themeFileList() const { return ui->ListBox2; }
SourceListBox *TForm1::sourceFileList() const { return ui->ListBox3; }
QLineEdit *TForm1::baseFolderEdit() const { return Edit1; }
QLineEdit *TForm1::sourceFolderEdit() const { return Edit2; }
QLabel *TForm1::sourceFolderLabel() const { return ui->Label1; }
QToolButton *TForm1::sourceFolderButton() const { return ui->SpeedButton1; }
QToolButton *TForm1::addButton() const { return ui->SpeedButton2; }
QMenu *TForm1::fileMenu() const { return ui->N1; }
QMenu *TForm1::toolsMenu() const { return ui->A2; }
QMenu *TForm1::helpMenu() const { return ui->Help1; }
QAction *TForm1::newFolderAction() const { return ui->N2; }
QAction *TForm1::sourceFolderAction() const { return ui->N4; }
QAction *TForm1::renameAction() const { return ui->Rename1; }
QAction *TForm1::popupRenameAction() const { return ui->Rename2; }
QAction *TForm1::exitAction() const { return ui->Exit1; }
QAction *TForm1::moveBaseAction() const { return ui->B1; }
QAction *TForm1::contentsAction() const { return ui->Contents1; }
QAction *TForm1::aboutAction() const { return ui->A1; }
