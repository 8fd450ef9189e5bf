#pragma once
#include <QByteArray>
#include <QDialog>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
namespace Ui { class FolderChooser; }

// The folder chooser ("ディレクトリの選択"): shows the open folder's path, the
// folders from the root down to the open folder followed by its sub-folders,
// and the open folder's files, greyed, for information only. A folder is
// opened by a double click or Enter in the folder tree; one that is merely
// highlighted is not the open one. OK gives the open folder.
//
// Folders are listed and kept by their bytes, so a folder whose name is not
// valid UTF-8 can be opened and chosen: the toolkit's own file dialog decodes
// names and cannot even list such a folder.
class FolderChooser : public QDialog
{
    Q_OBJECT
public:
    explicit FolderChooser(QWidget *parent = nullptr);
    ~FolderChooser() override;

    // Opens a folder (an absolute path); a folder that no longer exists opens
    // its nearest existing parent.
    void openFolder(const QByteArray &folder);
    // The open folder, as bytes.
    const QByteArray &folder() const { return m_folder; }

    QTreeWidget *folderTree() const { return m_tree; }   // DirTree
    QListWidget *fileList() const { return m_files; }    // FileList
    QLabel *pathLabel() const { return m_path; }         // DirLabel
    QPushButton *okButton() const { return m_ok; }       // OKBtn
    QPushButton *cancelButton() const { return m_cancel; } // CancelBtn

    // The folder an entry of the tree stands for.
    static QByteArray folderOf(const QTreeWidgetItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::FolderChooser> ui;
    QLabel *m_path;
    QTreeWidget *m_tree;
    QListWidget *m_files;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QByteArray m_folder;
};
