#pragma once
#include "app/foldernamedialog/foldernamedialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QTimer>

namespace Filing {

// Answers the folder-name dialog at its next showing: OK with the edit as it
// is shown, or with the given text typed in its place.
class DialogAnswer : public QObject
{
public:
    explicit DialogAnswer(FolderNameDialog *dialog, const QString &typed = QString())
        : m_dialog(dialog), m_typed(typed)
    {
        dialog->installEventFilter(this);
    }
    ~DialogAnswer() override { m_dialog->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show) {
            ++shown;
            QTimer::singleShot(0, this, [this] {
                if (!m_typed.isNull())
                    m_dialog->nameEdit()->setText(m_typed);
                m_dialog->onOkClicked();
            });
        }
        return false;
    }

private:
    FolderNameDialog *m_dialog;
    QString m_typed;
};

} // namespace Filing
