#pragma once
#include <QApplication>
#include <QString>

// The application object: shows errors that end a command in the error box
// (the default error handler), keeps the hint text and runs the idle pass.
class PelmoraApplication : public QApplication
{
    Q_OBJECT
public:
    PelmoraApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The title derived from the executable's name: cut at its first ".", every
    // character after the first lower-cased ("pelmora" for pelmora).
    static QString title();
    static QString titleFromExecutableName(const QString &fileName);


    // Shows an error that ended a command in the error box, worded by
    // failureText; the program goes on.
    static void handleException(const std::exception &error);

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

// Runs a command: an error that ends it is shown in the error box, and the
// program goes on. The one place that catches a command's failure; the
// application's event dispatch and the windows' handlers run through it.
template<typename Command>
void runCommand(Command &&command)
{
    try {
        command();
    } catch (const std::exception &error) {
        PelmoraApplication::handleException(error);
    }
}
