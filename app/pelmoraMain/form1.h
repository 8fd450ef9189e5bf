#pragma once
#include "core/picturestock.h"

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
class QToolButton;
class SortedListBox;
class SourceListBox;
class ThemeFileListBox;
class TNewFolderDlg;
class TAboutBox;
class TForm2;
class HelpWindow;
class AddRunner;
namespace Ui { class TForm1; }

// The main window: the theme list, the theme file list and the source file
// list over the picture stock. Its handlers wire: a selection becomes the
// arguments of a stock operation, its outcome a list refresh or a message.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The dialogs and the preview window the handlers open; they live as long
    // as this window.
    void setWindows(TNewFolderDlg *newFolderDlg, TAboutBox *aboutBox, TForm2 *preview);

    // The stock and the current theme.
    const PictureStock &stock() const { return m_stock; }
    const QByteArray &BaseFolder() const { return m_stock.baseFolder(); }
    const QByteArray &SourceFolder() const { return m_stock.sourceFolder(); }
    const QByteArray &ThemeName() const { return m_themeName; }
    void setSourceFolder(const QByteArray &folder);

    // The controls by role; each carries its own objectName as well.
    SortedListBox *themeList() const;          // ListBox1
    ThemeFileListBox *themeFileList() const;   // ListBox2
    SourceListBox *sourceFileList() const;     // ListBox3
    QLineEdit *baseFolderEdit() const;         // Edit1
    QLineEdit *sourceFolderEdit() const;       // Edit2
    QLabel *sourceFolderLabel() const;         // Label1
    QToolButton *sourceFolderButton() const;   // SpeedButton1
    QToolButton *addButton() const;            // SpeedButton2
    QToolBar *baseFolderBand() const { return CoolBar1; }
    QToolBar *sourceFolderBand() const { return CoolBar1Band2; }
    QMenu *fileMenu() const;                   // N1
    QMenu *toolsMenu() const;                  // A2
    QMenu *helpMenu() const;                   // Help1
    QMenu *themePopupMenu() const { return PopupMenu1; }
    QAction *newFolderAction() const;          // N2
    QAction *sourceFolderAction() const;       // N4
    QAction *renameAction() const;             // Rename1
    QAction *popupRenameAction() const;        // Rename2
    QAction *exitAction() const;               // Exit1
    QAction *moveBaseAction() const;           // B1
    QAction *contentsAction() const;           // Contents1
    QAction *aboutAction() const;              // A1
    HelpWindow *helpWindow() const { return m_helpWindow; }
    AddRunner *addRunner() const { return m_addRunner; }
    QLabel *statusLine() const { return StatusPanel0; }
    QString statusText() const;

    bool folderShown() const { return FolderShown; }
    bool popupAutoPopup() const { return PopupAutoPopup; }

    // The folder chooser; replaced by tests. Returns the chosen folder, or
    // nothing on Cancel.
    std::function<std::optional<QByteArray>()> chooseFolder;

    // Lists again: the themes (which empties the theme file list and the
    // current theme), or the files of a folder by pattern into a list.
    void RefreshThemeList();
    void ListFiles(SortedListBox *target, const QByteArray &pattern);

public slots:
    void Exit1Click();
    void FormCreate();
    void N2Click();
    void N4Click();
    void SpeedButton1Click();
    void ListBox1Click();
    void SpeedButton2Click();
    void A1Click();
    void B1Click();
    void ListBox2DblClick();
    void ListBox3DblClick();
    void Contents1Click();
    void Rename1Click();
    void ListBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &position);
    void Rename2Click();
    void Edit1KeyPress(QObject *sender, char &key);
    void FormShow();

    // The application's hint and idle handlers, installed by FormCreate.
    void AppHint(const QString &hint);
    void AppIdle();

public:
    // The drag-and-drop handlers of the theme file list.
    bool ListBox2DragOver(QObject *source);
    void ListBox2DragDrop(QObject *source);

    // No menu over the menu bar and the cool bar: its rows cannot be hidden.
    QMenu *createPopupMenu() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setStatusLine(const QString &text);
    void wireHandlers();
    std::optional<QByteArray> runFolderChooser();
    void setEditFolder(QLineEdit *edit, const QByteArray &folder);
    void setSourceLabel(const QByteArray &folder);
    void nameForAssistiveTools();
    QByteArray editFolder(const QLineEdit *edit) const;
    void EditThemeFolder(const QByteArray &oldName);
    void previewEntry(SortedListBox *list, const QByteArray &folder);

    std::unique_ptr<Ui::TForm1> ui;
    PictureStock m_stock;
    QByteArray m_themeName;
    bool FolderShown = false;
    bool PopupAutoPopup = true; // the pop-up menu's AutoPopup flag
    bool m_shownOnce = false;

    // Built in code, not in the layout file.
    QMenu *PopupMenu1 = nullptr;
    QToolBar *CoolBar1 = nullptr;
    QToolBar *CoolBar1Band2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QByteArray m_edit1Bytes; // the folder behind Edit1's text
    QByteArray m_edit2Bytes; // the folder behind Edit2's text
    QLabel *StatusPanel0 = nullptr; // panel 0 of StatusBar1: the status line

    TNewFolderDlg *m_newFolderDlg = nullptr;
    TAboutBox *m_aboutBox = nullptr;
    TForm2 *m_preview = nullptr;
    HelpWindow *m_helpWindow = nullptr;
    AddRunner *m_addRunner = nullptr;
};
