#include "app/newfolder/newfolderdlg.h"
#include "ui_newfolderdlg.h"
#include "app/common/dialogsetup.h"
#include "app/common/windowfont.h"
#include "resources/texts.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

TNewFolderDlg::TNewFolderDlg(QWidget *parent)
    : QDialog(parent), ui(new Ui::TNewFolderDlg)
{
    ui->setupUi(this);

    DialogSetup::makeFixed(this, QSize(313, 164));

    setFont(japaneseGothicFont(12));
    QFont labelFont = japaneseGothicFont(21, QStringLiteral("MS UI Gothic"));
    labelFont.setBold(true);
    ui->Label1->setFont(labelFont);
    ui->Label1->adjustSize(); // the label grows with its text, as the prompt must show whole

    // Japanese can be typed at once: the edit takes input from the input
    // method, with no hint that would restrict it to Latin text. Whether the
    // input method starts in Japanese mode is the input method's own setting.
    ui->Edit1->setAttribute(Qt::WA_InputMethodEnabled, true);
    ui->Edit1->setInputMethodHints(Qt::ImhNone);

    // For assistive tools: the dialog's English caption gets a Japanese name,
    // and the prompt labels the edit.
    setAccessibleName(QString::fromUtf8(Texts::A11yFolderNameWindow));
    ui->Edit1->setAccessibleName(QString::fromUtf8(Texts::A11yFolderName));
    ui->Label1->setBuddy(ui->Edit1);

    // Enter presses the default button unless another button has the focus.
    ui->OKBtn->setDefault(true);
    connect(ui->OKBtn, &QPushButton::clicked, this, &TNewFolderDlg::OKBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &TNewFolderDlg::reject);
}

TNewFolderDlg::~TNewFolderDlg() = default;

QLineEdit *TNewFolderDlg::nameEdit() const { return ui->Edit1; }
QLabel *TNewFolderDlg::promptLabel() const { return ui->Label1; }
QPushButton *TNewFolderDlg::okButton() const { return ui->OKBtn; }
QPushButton *TNewFolderDlg::cancelButton() const { return ui->CancelBtn; }

std::optional<QByteArray> TNewFolderDlg::askName(const QByteArray &preset)
{
    setEditName(preset);
    if (exec() != ResultOk)
        return std::nullopt;
    return m_folderName;
}

void TNewFolderDlg::setEditName(const QByteArray &name)
{
    m_editBytes = name;
    ui->Edit1->setText(QFile::decodeName(name));
}

QByteArray TNewFolderDlg::editName() const
{
    const QString text = ui->Edit1->text();
    if (text == QFile::decodeName(m_editBytes))
        return m_editBytes;
    return QFile::encodeName(text);
}

void TNewFolderDlg::FormShow()
{
    if (!m_folderName.isEmpty())
        setEditName(m_folderName);
    ui->Edit1->setFocus(Qt::OtherFocusReason);
    ui->Edit1->selectAll();
}

void TNewFolderDlg::OKBtnClick()
{
    if (!ui->Edit1->text().isEmpty())
        m_folderName = editName();
    done(ResultOk);
}

void TNewFolderDlg::reject()
{
    done(ResultCancel);
}

void TNewFolderDlg::setVisible(bool visible)
{
    if (visible)
        DialogSetup::centreOnFirstShowing(this, m_placed);
    QDialog::setVisible(visible);
}

void TNewFolderDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}
