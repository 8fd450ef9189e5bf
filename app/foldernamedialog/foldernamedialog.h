#pragma once
#include <QByteArray>

#include <QDialog>

#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
namespace Ui { class FolderNameDialog; }

// The folder-name dialog: asks for the name of a theme folder and nothing
// else. Its one instance lives as long as the program, so the name accepted
// last survives from one showing to the next.
class FolderNameDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FolderNameDialog(QWidget *parent = nullptr);
    ~FolderNameDialog() override;

    QLineEdit *nameEdit() const;      // Edit1
    QLabel *promptLabel() const;      // Label1
    QPushButton *okButton() const;    // OKBtn
    QPushButton *cancelButton() const; // CancelBtn

    // Shows the dialog modally with `preset` in the edit (a name held from
    // before replaces it). On OK the name held now: the edit's text when it
    // was not empty, else the name held from before (possibly empty). Nothing
    // on Cancel.
    std::optional<QByteArray> askName(const QByteArray &preset);

    // The name accepted by the last OK with a non-empty edit, exactly as
    // typed. Empty at creation; held from one showing to the next until the
    // caller forgets it.
    const QByteArray &folderName() const { return m_folderName; }
    void setFolderName(const QByteArray &name) { m_folderName = name; }
    void forgetName() { m_folderName.clear(); }

    // Shows a name, given as bytes, in Edit1. As long as the edit is left as
    // it is, editName() gives those very bytes back, so a name that is not
    // valid UTF-8 survives the round trip through the edit.
    void setEditName(const QByteArray &name);
    // The text of Edit1 as a file name.
    QByteArray editName() const;

    // Runs on every showing: a held name replaces the preset, and the edit
    // takes the focus with its whole text selected.
    void prepareForShowing();

    void setVisible(bool visible) override;

public slots:
    void onOkClicked();
    // Cancel, Esc and the close box: result 2, nothing else changes.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::FolderNameDialog> ui;
    QByteArray m_folderName;
    QByteArray m_editBytes;
    bool m_placed = false;
};
