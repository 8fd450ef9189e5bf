#pragma once
#include "app/common/secondarywindows.h"
#include "core/themelisting.h"
#include "core/addjob.h"
#include "core/picturestock.h"
#include "core/filedmarks/sourceinsights.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QTimer;
class QToolButton;
class SortedListBox;
class SourceListBox;
class ThemeFileListBox;
class FolderNameDialog;
class AboutBox;
class PreviewWindow;
class HelpWindow;
class AddProgressView;
class BusyCursor;
namespace Ui { class MainWindow; }

// The main window: the theme list, the theme file list and the source file
// list over the picture stock. Its handlers wire: a selection becomes the
// arguments of a stock operation, its outcome a list refresh or a message.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // `windows` gives the dialogs and the preview window the handlers open,
    // each made when first asked for and living as long as this window.
    // `themes`, when started, is the theme list of the folder the window
    // starts in, listed while the window was being built.
    explicit MainWindow(SecondaryWindows &windows, ThemeListing themes = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The stock and the current theme.
    const PictureStock &stock() const { return m_stock; }
    const QByteArray &baseFolder() const { return m_stock.baseFolder(); }
    const QByteArray &sourceFolder() const { return m_stock.sourceFolder(); }
    const QByteArray &themeName() const { return m_themeName; }
    // How Add makes its copies (the stock's copy options): the defaults unless
    // a test or a benchmark stands for a slow card or a full disk.
    void setCopyOptions(FileCopy::CopyOptions options) { m_stock.setCopyOptions(std::move(options)); }
    // What a test or a benchmark watches of every Add started from here.
    void setAddObserver(std::shared_ptr<const AddJob::Observer> observer) { m_addObserver = std::move(observer); }
    void setSourceFolder(const QByteArray &folder);
    // The folder put into the source folder's line and taken as Enter there
    // takes it (the program started with a folder).
    void openSourceFolder(const QByteArray &folder);

    // The controls by role; each carries its own objectName as well.
    SortedListBox *themeList() const;          // ListBox1
    ThemeFileListBox *themeFileList() const;   // ListBox2
    SourceListBox *sourceFileList() const;     // ListBox3
    QLineEdit *baseFolderEdit() const;         // m_baseFolderEdit
    QLineEdit *sourceFolderEdit() const;       // m_sourceFolderEdit
    QLabel *sourceFolderLabel() const;         // Label1
    QToolButton *sourceFolderButton() const;   // SpeedButton1
    QToolButton *addButton() const;            // SpeedButton2
    QToolBar *baseFolderToolBar() const { return m_baseFolderToolBar; }
    QToolBar *sourceFolderToolBar() const { return m_sourceFolderToolBar; }
    QMenu *fileMenu() const;                   // N1
    QMenu *toolsMenu() const;                  // A2
    QMenu *helpMenu() const;                   // Help1
    QMenu *themePopupMenu() const { return m_themePopupMenu; }
    QAction *newThemeAction() const;          // N2
    QAction *sourceFolderAction() const;       // N4
    QAction *renameAction() const;             // Rename1
    QAction *popupRenameAction() const;        // Rename2
    QAction *exitAction() const;               // Exit1
    QAction *moveBaseAction() const;           // B1
    QAction *contentsAction() const;           // Contents1
    QAction *aboutAction() const;              // A1
    QAction *thumbnailsAction() const;         // Thumbnails1
    QAction *showFiledMarksAction() const;     // showFiledMarks
    QAction *selectNotFiledAction() const;     // selectNotFiled
    QAction *shotOrderAction() const;          // shotOrder
    // The source list's pop-up menu and its commands.
    QMenu *sourcePopupMenu() const { return m_sourcePopupMenu; }
    QAction *popupSelectNotFiledAction() const; // popupSelectNotFiled
    QAction *selectSameDayAction() const;       // selectSameDay
    // What is known of the source list's files beyond their names: which are
    // filed already, and when each was shot.
    SourceInsights &sourceInsights() { return m_insights; }
    HelpWindow *helpWindow() const { return m_helpWindow; }
    // The running Add, null when none runs (from its start until the window
    // has shown its end), and what the status bar shows of it.
    AddJob *addJob() const { return m_addJob; }
    bool isAddRunning() const { return m_addJob != nullptr; }
    AddProgressView *addProgressView() const { return m_addProgressView; }
    QLabel *statusLine() const { return m_statusLine; }
    QString statusText() const;

    bool folderShown() const { return m_folderShown; }
    bool popupAutoPopup() const { return m_popupAutoPopup; }

    // The folder chooser; replaced by tests. Returns the chosen folder, or
    // nothing on Cancel.
    std::function<std::optional<QByteArray>()> chooseFolder;

    // Lists again: the themes (which empties the theme file list and the
    // current theme), the current theme's pictures, or the source folder's files.
    void refreshThemeList();
    void listThemeFiles();
    void listSourceFiles();

public slots:
    void onExit();
    void startInCurrentFolder();
    void onNewTheme();
    void onChooseSourceFolder();
    void onThemeChosen();
    void onAddClicked();
    void onAbout();
    void onMoveBaseFolder();
    void onThemeFileActivated();
    void onSourceFileActivated();
    void onHelpContents();
    void onRenameTheme();
    void onThemeListPressed(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &position);
    // Enter in a path line: a folder typed there becomes the base or the
    // source folder; anything else puts the line back to the folder it names.
    void onBaseFolderEntered();
    void onSourceFolderEntered();

    // Selects every entry of the source list without the filed mark.
    void onSelectNotFiled();
    // Selects every entry of the source list shot on the same day as the
    // entry under the pop-up menu (once the shot times are known).
    void onSelectSameDay();
    // The source list's pop-up menu, for the entry at `position` (viewport
    // coordinates) or for none.
    void onSourceListMenu(const QPoint &position);

    // The application's hint and idle handlers, installed by startInCurrentFolder.
    void showHint(const QString &hint);
    void onIdle();

public:
    // No menu over the menu bar and the cool bar: its rows cannot be hidden.
    QMenu *createPopupMenu() override;

signals:
    // An Add is over and the window has shown its end (notices, errors, the
    // refreshed list); its commands are enabled again.
    void addEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showFiles(SortedListBox *target, const QByteArray &folder,
                   const std::function<std::vector<QByteArray>()> &list);
    void setStatusLine(const QString &text);
    void wireHandlers();
    std::optional<QByteArray> runFolderChooser();
    void setEditFolder(QLineEdit *edit, const QByteArray &folder);
    void setSourceLabel(const QByteArray &folder);
    void nameForAssistiveTools();
    QByteArray editFolder(const QLineEdit *edit) const;
    std::optional<QByteArray> enteredFolder(QLineEdit *edit, const QByteArray &current);
    void renameThemeFolder(const QByteArray &oldName);
    void previewEntry(SortedListBox *list, const QByteArray &folder);
    void wireSourceInsights();
    // The source list's names told to the insights, for the folders now shown.
    void tellSourceInsights();
    // The source list in shot order or in name order, as chosen.
    void orderSourceList();
    QString sourceHint(const QByteArray &name) const;
    void selectSameDayOf(const QByteArray &name);

    std::unique_ptr<Ui::MainWindow> ui;
    PictureStock m_stock;
    QByteArray m_themeName;
    bool m_folderShown = false;
    bool m_popupAutoPopup = true; // the pop-up menu's AutoPopup flag
    bool m_shownOnce = false;

    // Built in code, not in the layout file.
    QMenu *m_themePopupMenu = nullptr;
    QMenu *m_sourcePopupMenu = nullptr;
    QByteArray m_sourcePopupEntry; // the entry the source list's pop-up menu was opened on
    QByteArray m_sameDayWaiting;   // the entry whose day is selected once the shot times are known
    QToolBar *m_baseFolderToolBar = nullptr;
    QToolBar *m_sourceFolderToolBar = nullptr;
    QLineEdit *m_baseFolderEdit = nullptr;
    QLineEdit *m_sourceFolderEdit = nullptr;
    QByteArray m_baseFolderBytes; // the folder behind m_baseFolderEdit's text
    QByteArray m_sourceFolderBytes; // the folder behind m_sourceFolderEdit's text
    QLabel *m_statusLine = nullptr; // panel 0 of StatusBar1: the status line

    SecondaryWindows &m_windows;
    SourceInsights m_insights;
    QByteArray m_insightsBase;   // the base folder the insights were last told
    QTimer *m_orderTimer = nullptr; // gathers the shot times that arrive close together into one new order
    ThemeListing m_startThemes; // used up by the first showing of the theme list
    HelpWindow *m_helpWindow = nullptr;
    AddJob *m_addJob = nullptr;
    std::shared_ptr<const AddJob::Observer> m_addObserver;
    AddProgressView *m_addProgressView = nullptr;
    std::unique_ptr<BusyCursor> m_addBusyCursor;
    bool m_renameWasEnabled = false; // Rename1's state before the Add turned it off

    // The Add's end as the user learns of it, and the window given back.
    void onAddFinished();
    void showAddEnd(const AddJob &job);
    void endAdd();
    // The program is quitting: a running Add is stopped and waited for.
    void stopAddForQuit();
    void setStockCommandsEnabled(bool enabled);
    // While an Add runs the theme list keeps showing the theme it files into.
    void keepThemeSelection();
};
