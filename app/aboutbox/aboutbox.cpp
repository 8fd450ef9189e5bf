#include "app/aboutbox/aboutbox.h"
#include "ui_aboutbox.h"
#include "app/common/dialogresult.h"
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

AboutBox::AboutBox(QWidget *parent)
    : QDialog(parent), ui(new Ui::AboutBox)
{
    ui->setupUi(this);

    DialogSetup::makeFixed(this, QSize(298, 213));

    setFont(japaneseGothicFont(12));
    ui->productName->setFont(japaneseGothicFont(24));
    QFont comments = japaneseGothicFont(16);
    ui->comments->setFont(comments);
    QPalette black = ui->comments->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    ui->comments->setPalette(black);
    for (QLabel *label : {ui->productName, ui->version, ui->copyright, ui->comments})
        fitToText(label);

    // The icon shows no text: assistive tools get a name for it.
    ui->programIcon->setAccessibleName(QString::fromUtf8(Texts::A11yProgramIcon));

    ui->okButton->setDefault(true);
    connect(ui->okButton, &QPushButton::clicked, this, [this] { done(DialogResult::Ok); });
}

AboutBox::~AboutBox() = default;

QLabel *AboutBox::programIcon() const { return ui->programIcon; }
QLabel *AboutBox::productName() const { return ui->productName; }
QLabel *AboutBox::version() const { return ui->version; }
QLabel *AboutBox::copyright() const { return ui->copyright; }
QLabel *AboutBox::comments() const { return ui->comments; }
QPushButton *AboutBox::okButton() const { return ui->okButton; }

void AboutBox::setVisible(bool visible)
{
    if (visible)
        DialogSetup::centreOnFirstShowing(this, m_placed);
    QDialog::setVisible(visible);
}

void AboutBox::reject()
{
    done(DialogResult::Cancel);
}

void AboutBox::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc does nothing here.
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
