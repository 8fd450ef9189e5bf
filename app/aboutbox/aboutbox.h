#pragma once
#include <QDialog>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
namespace Ui { class AboutBox; }

// The about box: the program's icon, name, version and what it does. Modal;
// "OK" (and Enter) closes it with the result 1, the close box with 2 (Cancel);
// Esc does not close it. The first showing centres it on the screen, later
// ones leave it where it was.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);
    ~AboutBox() override;

    // The controls by role; each carries its own objectName as well.
    QLabel *programIcon() const;     // ProgramIcon
    QLabel *productName() const;     // ProductName
    QLabel *version() const;         // Version
    QLabel *copyright() const;       // Copyright
    QLabel *comments() const;        // Comments
    QPushButton *okButton() const;   // OKButton

    void setVisible(bool visible) override;
    // The close box: the result 2 (Cancel).
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<Ui::AboutBox> ui;
    bool m_placed = false;
};
