#include "app/verinfo/aboutbox.h"
#include "ui_aboutbox.h"
#include "app/common/dialogsetup.h"
#include "app/common/windowfont.h"
#include "resources/texts.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {

// A label sized to its text from its top-left corner in the layout, so that a
// substituted font a little wider than the layout's does not cut it.
void fitToText(QLabel *label)
{
    const QSize text = label->sizeHint();
    label->resize(qMax(label->width(), text.width()), qMax(label->height(), text.height()));
}


} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent), ui(new Ui::TAboutBox)
{
    ui->setupUi(this);

    DialogSetup::makeFixed(this, QSize(298, 213));

    setFont(japaneseGothicFont(12));
    ui->ProductName->setFont(japaneseGothicFont(24));
    QFont comments = japaneseGothicFont(16);
    ui->Comments->setFont(comments);
    QPalette black = ui->Comments->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    ui->Comments->setPalette(black);
    for (QLabel *label : {ui->ProductName, ui->Version, ui->Copyright, ui->Comments})
        fitToText(label);

    // The icon shows no text: assistive tools get a name for it.
    ui->ProgramIcon->setAccessibleName(QString::fromUtf8(Texts::A11yProgramIcon));

    ui->OKButton->setDefault(true);
    connect(ui->OKButton, &QPushButton::clicked, this, [this] { done(DialogResult::Ok); });
}

TAboutBox::~TAboutBox() = default;

QLabel *TAboutBox::programIcon() const { return ui->ProgramIcon; }
QLabel *TAboutBox::productName() const { return ui->ProductName; }
QLabel *TAboutBox::version() const { return ui->Version; }
QLabel *TAboutBox::copyright() const { return ui->Copyright; }
QLabel *TAboutBox::comments() const { return ui->Comments; }
QPushButton *TAboutBox::okButton() const { return ui->OKButton; }

void TAboutBox::setVisible(bool visible)
{
    if (visible)
        DialogSetup::centreOnFirstShowing(this, m_placed);
    QDialog::setVisible(visible);
}

void TAboutBox::reject()
{
    done(DialogResult::Cancel);
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc does nothing here.
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
