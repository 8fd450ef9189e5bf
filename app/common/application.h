#pragma once
#include <QApplication>
#include <QIcon>
#include <QString>

// The application object: keeps the hint text and runs the idle pass.
class PelmoraApplication : public QApplication
{
    Q_OBJECT
public:
    PelmoraApplication(int &argc, char **argv);

    // Hints: a status tip becomes the hint text.
    bool notify(QObject *receiver, QEvent *event) override;

    // The title derived from the executable's name: cut at its first ".", every
    // character after the first lower-cased ("pelmora" for pelmora).
    static QString title();
    static QString titleFromExecutableName(const QString &fileName);

    // The program's icon, its pictures read when first asked for.
    static QIcon programIcon();
    // Makes it the icon of every window once this one, just shown, has been
    // first drawn: on X, where the window manager takes every size of it
    // from the program, decoding and sending them would otherwise hold back
    // the window's first drawing by several milliseconds (the title bar
    // shows the icon a moment later).
    void giveIconOnceShown(QWidget *window);

    const QString &hint() const { return m_hint; }
    void setHint(const QString &hint);

    // The moment the event loop is about to wait: the idle pass. Public so
    // that tests can run one without waiting on the event loop.
    void idlePass();

signals:
    void hintChanged(const QString &hint);
    void idle();

private:
    QString m_hint;
};

inline PelmoraApplication *pelmoraApp()
{
    return qobject_cast<PelmoraApplication *>(QCoreApplication::instance());
}
