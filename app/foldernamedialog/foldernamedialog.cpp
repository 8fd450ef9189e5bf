#include "app/foldernamedialog/foldernamedialog.h"
#include "ui_foldernamedialog.h"
#include "app/common/dialogresult.h"
#include "app/common/dialogsetup.h"
#include "app/common/windowfont.h"
#include "resources/texts.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

FolderNameDialog::FolderNameDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::FolderNameDialog)
{
    ui->setupUi(this);

    DialogSetup::makeFixed(this, QSize(313, 164));

    setFont(japaneseGothicFont(12));
    QFont labelFont = japaneseGothicFont(21, QStringLiteral("MS UI Gothic"));
    labelFont.setBold(true);
    ui->promptLabel->setFont(labelFont);
    ui->promptLabel->adjustSize(); // the label grows with its text, as the prompt must show whole

    // Japanese can be typed at once: the edit takes input from the input
    // method, with no hint that would restrict it to Latin text. Whether the
    // input method starts in Japanese mode is the input method's own setting.
    ui->nameEdit->setAttribute(Qt::WA_InputMethodEnabled, true);
    ui->nameEdit->setInputMethodHints(Qt::ImhNone);

    // For assistive tools: the dialog's English caption gets a Japanese name,
    // and the prompt labels the edit.
    setAccessibleName(QString::fromUtf8(Texts::A11yFolderNameWindow));
    ui->nameEdit->setAccessibleName(QString::fromUtf8(Texts::A11yFolderName));
    ui->promptLabel->setBuddy(ui->nameEdit);

    // Enter presses the default button unless another button has the focus.
    ui->okButton->setDefault(true);
    connect(ui->okButton, &QPushButton::clicked, this, &FolderNameDialog::onOkClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &FolderNameDialog::reject);
}

FolderNameDialog::~FolderNameDialog() = default;

QLineEdit *FolderNameDialog::nameEdit() const { return ui->nameEdit; }
QLabel *FolderNameDialog::promptLabel() const { return ui->promptLabel; }
QPushButton *FolderNameDialog::okButton() const { return ui->okButton; }
QPushButton *FolderNameDialog::cancelButton() const { return ui->cancelButton; }

std::optional<QByteArray> FolderNameDialog::askName(const QByteArray &preset)
{
    setEditName(preset);
    if (exec() != DialogResult::Ok)
        return std::nullopt;
    return m_folderName;
}

void FolderNameDialog::setEditName(const QByteArray &name)
{
    m_editBytes = name;
    ui->nameEdit->setText(QFile::decodeName(name));
}

QByteArray FolderNameDialog::editName() const
{
    const QString text = ui->nameEdit->text();
    if (text == QFile::decodeName(m_editBytes))
        return m_editBytes;
    return QFile::encodeName(text);
}

void FolderNameDialog::prepareForShowing()
{
    if (!m_folderName.isEmpty())
        setEditName(m_folderName);
    ui->nameEdit->setFocus(Qt::OtherFocusReason);
    ui->nameEdit->selectAll();
}

void FolderNameDialog::onOkClicked()
{
    if (!ui->nameEdit->text().isEmpty())
        m_folderName = editName();
    done(DialogResult::Ok);
}

void FolderNameDialog::reject()
{
    done(DialogResult::Cancel);
}

void FolderNameDialog::setVisible(bool visible)
{
    if (visible)
        DialogSetup::centreOnFirstShowing(this, m_placed);
    QDialog::setVisible(visible);
}

void FolderNameDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        prepareForShowing();
}
