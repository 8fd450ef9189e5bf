/*
 * Builds and runs the program's modal boxes. notice and error go through showWithOk, while
 * warningYesCancel builds its own two-button box; each first asks the interceptor, and while one
 * is set no box is made and the interceptor's answer stands for the box's. A box's parent is
 * whatever window is active at the time, and each is named for assistive tools by its text before
 * it is shown.
 */
#include "app/common/messageboxes.h"
#include "app/common/apptitle.h"
#include "resources/texts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace MessageBoxes {

namespace {

Interceptor &interceptor()
{
    // One interceptor for the whole program, empty until set; an empty std::function tests false,
    // so boxes are shown.
    static Interceptor instance;
    return instance;
}

QWidget *activeParent()
{
    return QApplication::activeWindow();
}

// Assistive tools name a box by what it says, not by its caption (for the
// notice and error boxes the program's file name); the caption becomes its
// description. The icon, where there is one, is named by its meaning.
void nameForAssistiveTools(QMessageBox &box, const char *iconName = nullptr)
{
    box.setAccessibleName(box.text());
    box.setAccessibleDescription(box.windowTitle());
    if (iconName)
        if (auto *icon = box.findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")))
            icon->setAccessibleName(QString::fromUtf8(iconName));
}

} // namespace

void setInterceptor(Interceptor i)
{
    interceptor() = std::move(i);
}

// A box with one OK button, captioned with the application title.
static void showWithOk(Kind kind, QMessageBox::Icon icon, const char *objectName, const QString &text,
                       const char *iconName = nullptr)
{
    const QString caption = AppTitle::current();
    if (interceptor()) {
        // The interceptor's answer is dropped: these boxes have only OK.
        interceptor()({kind, caption, text});
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, activeParent());
    box.setObjectName(QLatin1String(objectName));
    nameForAssistiveTools(box, iconName);
    QPushButton *ok = box.addButton(QString::fromUtf8(Texts::Ok), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

void notice(const QString &text)
{
    showWithOk(Kind::Notice, QMessageBox::NoIcon, "NoticeBox", text);
}

int warningYesCancel(const QString &text)
{
    const QString caption = QString::fromUtf8(Texts::WarningCaption);
    if (interceptor())
        return interceptor()({Kind::Warning, caption, text});
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, activeParent());
    box.setObjectName("WarningBox");
    nameForAssistiveTools(box, Texts::A11yWarningIcon);
    QPushButton *yes = box.addButton(QString::fromUtf8(Texts::WarningYes), QMessageBox::YesRole);
    QPushButton *cancel = box.addButton(QString::fromUtf8(Texts::Cancel), QMessageBox::RejectRole);
    yes->setObjectName("WarningYes");
    cancel->setObjectName("WarningCancel");
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    // Any way out but Yes, Esc and the close box included, counts as Cancel.
    return box.clickedButton() == yes ? DialogResult::Yes : DialogResult::Cancel;
}

QString withFullStop(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QChar last = text.back();
    // "Failed" becomes "Failed.", a text ending in "." or "!" is kept, and "?" or any non-ASCII
    // character gets a full stop.
    if (last.unicode() >= 0x80 || last > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void error(const QString &text)
{
    showWithOk(Kind::Error, QMessageBox::Critical, "ErrorBox", withFullStop(text), Texts::A11yErrorIcon);
}

} // namespace MessageBoxes
