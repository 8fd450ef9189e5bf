#pragma once
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QAction;
class QTextBrowser;
class QToolButton;
namespace Ui { class HelpWindow; }

// The program's help window: the Japanese user's guide (an HTML file shipped
// with the program) in a text browser. Links inside the guide are followed in
// the window, with back and forward as in a web browser; links to web pages go
// to the desktop's browser. Esc closes the window.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    // Loads the guide at its top (the contents) and shows and raises the
    // window. False, with nothing changed, when the file does not exist: the
    // caller tells the user.
    bool open(const QString &htmlFile);

    // Where the guide is, for this program: `helpFileFor` its own folder.
    static QString installedHelpFile();
    // The first of `helpFileCandidates` that exists; the installed place when
    // none does, so that a message can name where it was looked for.
    static QString helpFileFor(const QString &executableDir);
    // In order: beside the executable, in the build tree's help folder beside
    // it, and in the installed data folder (<prefix>/share/pelmora/help).
    static QStringList helpFileCandidates(const QString &executableDir);

    QTextBrowser *browser() const { return m_browser; }
    QToolButton *backButton() const { return m_backButton; }
    QToolButton *forwardButton() const { return m_forwardButton; }
    QToolButton *contentsButton() const { return m_contentsButton; }

private:
    void showContents();

    std::unique_ptr<Ui::HelpWindow> ui;
    QTextBrowser *m_browser;
    QToolButton *m_backButton;
    QToolButton *m_forwardButton;
    QToolButton *m_contentsButton;
    QUrl m_contents;
};
