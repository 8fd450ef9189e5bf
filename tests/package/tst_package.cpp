// The Debian package as a user's machine gets it: pelmora_<version>_<arch>.deb
// (made by `make deb`) is unpacked with dpkg-deb into a temporary root, and
// what is there is checked and started: every file the build installs, the
// references between them (desktop entry -> launcher -> program, icon,
// metadata), the dependencies, and the unpacked program itself, started in a
// base folder and through its launcher.
//
// Without a package the test is skipped; with PELMORA_REQUIRE_PACKAGE set
// (CI sets it after `make deb`) a missing package fails it instead.
// PELMORA_DEB names another package file.

#include "app/helpwindow/helpwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Runs a command to its end; its standard output, or a failure naming what it said.
QByteArray run(const QString &program, const QStringList &arguments, QString *error = nullptr,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(u' '),
                                                             QString::fromLocal8Bit(process.readAllStandardError()));
        return {};
    }
    if (error)
        error->clear();
    return process.readAllStandardOutput();
}

// The key=value lines of a desktop entry's main group.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

// The folder a running process is in, and the program it runs.
QString processFolder(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath();
}

QString processProgram(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void contents_data();
    void contents();
    void everythingInstalledIsPackaged();
    void icons_data();
    void icons();
    void entryLaunchesTheUnpackedProgram();
    void dependencies();
    void helpFoundFromTheInstalledProgram();

    void programStartsInItsFolder();
    void launcherStartsInPictures_data();
    void launcherStartsInPictures();
    void launcherPassesItsArguments();

private:
    QString at(const QString &relative) const { return m_root.filePath(relative); }
    // Starts a program of the unpacked package in `folder` with `home` as the
    // user's home; the process runs until the test ends or stops it.
    std::unique_ptr<QProcess> start(const QString &program, const QString &folder, const QString &home);
    // Waits until the process runs the unpacked program (a launcher has
    // replaced itself by it) and has stayed up for a while; its folder then.
    QString folderOfRunningProgram(QProcess &process);

    QString m_deb;
    QTemporaryDir m_unpacked;
    QDir m_root;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_unpacked.isValid());
    m_deb = qEnvironmentVariable("PELMORA_DEB");
    if (m_deb.isEmpty()) {
        QString error;
        const QString arch = QString::fromLatin1(run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, &error)).trimmed();
        if (!arch.isEmpty())
            m_deb = QStringLiteral(PELMORA_SOURCE_DIR "/pelmora_" PELMORA_VERSION "_%1.deb").arg(arch);
    }
    if (m_deb.isEmpty() || !QFileInfo(m_deb).isFile()) {
        const QString missing = QStringLiteral("no package %1: `make deb` builds it").arg(m_deb);
        if (qEnvironmentVariableIsSet("PELMORA_REQUIRE_PACKAGE"))
            QFAIL(qPrintable(missing));
        QSKIP(qPrintable(missing));
    }
    m_root = QDir(m_unpacked.path());
    QString error;
    run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root.path()}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    qInfo("unpacked %s", qPrintable(m_deb));
}

// What a user's desktop needs of the package, each where the desktop and the
// program look for it.
void TestPackage::contents_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");

    QTest::newRow("program") << "usr/bin/pelmora" << true;
    QTest::newRow("launcher") << "usr/libexec/pelmora/pelmora-launcher" << true;
    QTest::newRow("user's guide") << "usr/share/pelmora/help/pelmora.html" << false;
    QTest::newRow("desktop entry") << "usr/share/applications/pelmora.desktop" << false;
    QTest::newRow("metainfo") << "usr/share/metainfo/org.example.pelmora.metainfo.xml" << false;
    QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/pelmora.svg" << false;
    QTest::newRow("manual page") << "usr/share/man/man1/pelmora.1.gz" << false;
    QTest::newRow("Japanese manual page") << "usr/share/man/ja/man1/pelmora.1.gz" << false;
    QTest::newRow("copyright") << "usr/share/doc/pelmora/copyright" << false;
}

void TestPackage::contents()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(at(path));
    QVERIFY2(file.isFile(), qPrintable(path + QStringLiteral(" is not in the package")));
    QVERIFY(file.size() > 0);
    QCOMPARE(file.isExecutable(), executable);
}

// Every file the build installs (cmake --install of this build tree, under
// /usr) is in the package, as the package names it: manual pages compressed.
void TestPackage::everythingInstalledIsPackaged()
{
    QTemporaryDir staged;
    QVERIFY(staged.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), staged.path());
    QString error;
    run(QStringLiteral(PELMORA_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(PELMORA_BINARY_DIR), QStringLiteral("--prefix"), QStringLiteral("/usr")},
        &error, environment);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    int installed = 0;
    QStringList missing;
    QDirIterator it(staged.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString relative = QDir(staged.path()).relativeFilePath(it.next());
        if (relative.startsWith(QLatin1String("usr/share/man/")))
            relative += QLatin1String(".gz");
        ++installed;
        if (!QFileInfo(at(relative)).isFile())
            missing << relative;
    }
    QVERIFY(installed > 0);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("installed by the build, not in the package: ") + missing.join(u' ')));
}

void TestPackage::icons_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

// The hicolor theme's bitmap of each size is a picture of that size.
void TestPackage::icons()
{
    QFETCH(int, size);
    const QString path = at(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/pelmora.png").arg(size));
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + QStringLiteral(" is not in the package")));
    const QImage icon(path);
    QVERIFY2(!icon.isNull(), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
}

// The desktop entry starts the launcher of the package, shows its icon, and
// is the one the metainfo names.
void TestPackage::entryLaunchesTheUnpackedProgram()
{
    const QHash<QString, QString> entry = desktopEntry(at(QStringLiteral("usr/share/applications/pelmora.desktop")));
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The launcher, given the folder the desktop opens it with (a camera card).
    const QStringList execLine = entry.value(QStringLiteral("Exec")).split(u' ');
    QCOMPARE(execLine, (QStringList{QStringLiteral("/usr/libexec/pelmora/pelmora-launcher"), QStringLiteral("%f")}));
    const QString exec = execLine.first();
    QVERIFY2(QFileInfo(at(exec.mid(1))).isExecutable(), qPrintable(exec));
    // Offered when a camera card is inserted.
    QVERIFY(entry.value(QStringLiteral("MimeType")).split(u';').contains(QStringLiteral("x-content/image-dcf")));
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        QString error;
        const QByteArray said = run(QStringLiteral("desktop-file-validate"),
                                    {at(QStringLiteral("usr/share/applications/pelmora.desktop"))}, &error);
        QVERIFY2(error.isEmpty() && said.trimmed().isEmpty(), qPrintable(error + QString::fromUtf8(said)));
    }
    const QString icon = entry.value(QStringLiteral("Icon"));
    QVERIFY(QFileInfo(at(QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(icon))).isFile());

    QFile metainfo(at(QStringLiteral("usr/share/metainfo/org.example.pelmora.metainfo.xml")));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    const QByteArray xml = metainfo.readAll();
    QVERIFY(xml.contains("<id>org.example.pelmora</id>"));
    QVERIFY(xml.contains("<launchable type=\"desktop-id\">pelmora.desktop</launchable>"));
    QVERIFY(xml.contains(QByteArray("<icon type=\"stock\">") + icon.toUtf8() + "</icon>"));
}

// What the program needs beside the libraries it links: the font of its
// texts and the toolkit's Japanese texts; the libraries themselves, and those
// it loads only when first needed (libheif, LibRaw, libcrypto), which the package's
// own control file must name.
void TestPackage::dependencies()
{
    QString error;
    const QString depends = QString::fromUtf8(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")}, &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList names;
    for (const QString &item : depends.split(u',', Qt::SkipEmptyParts))
        names << item.trimmed().section(u' ', 0, 0);
    for (const char *needed : {"fonts-ipafont-gothic", "qt6-translations-l10n", "libqt6widgets6", "libjpeg62-turbo", "libexif12", "libheif1", "libraw20", "libssl3"})
        QVERIFY2(names.contains(QLatin1String(needed)), qPrintable(QStringLiteral("%1 not in Depends: %2").arg(QLatin1String(needed), depends)));

    // The toolkit's Japanese texts come from the translations package because
    // the package's own control file asks for it, not by the build host's
    // chance.
    QFile control(QStringLiteral(PELMORA_SOURCE_DIR "/debian/control"));
    QVERIFY(control.open(QIODevice::ReadOnly | QIODevice::Text));
    QString binaryDepends;
    bool inBinary = false, inDepends = false;
    while (!control.atEnd()) {
        const QString line = QString::fromUtf8(control.readLine()).chopped(1);
        if (line.startsWith(QLatin1String("Package:")))
            inBinary = line.section(u':', 1).trimmed() == QLatin1String("pelmora");
        if (!line.startsWith(u' '))
            inDepends = inBinary && line.startsWith(QLatin1String("Depends:"));
        if (inDepends)
            binaryDepends += line.startsWith(u' ') ? line : line.section(u':', 1);
    }
    QStringList controlNames;
    for (const QString &item : binaryDepends.split(u',', Qt::SkipEmptyParts))
        controlNames << item.trimmed().section(u' ', 0, 0);
    QVERIFY2(controlNames.contains(QLatin1String("qt6-translations-l10n")), qPrintable(binaryDepends));

    // Where that package is installed, it holds the file where the program
    // loads the toolkit's Japanese texts from.
    const QString listed = QString::fromUtf8(run(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("qt6-translations-l10n")}, &error));
    if (error.isEmpty()) {
        const QString loaded = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
        QVERIFY2(listed.split(u'\n').contains(loaded), qPrintable(loaded));
    }
}

// The program looks for its guide from its own folder: from the unpacked
// usr/bin it finds the unpacked guide.
void TestPackage::helpFoundFromTheInstalledProgram()
{
    const QString guide = HelpWindow::helpFileFor(at(QStringLiteral("usr/bin")));
    QVERIFY2(QFileInfo(guide).isFile(), qPrintable(guide));
    QCOMPARE(QFileInfo(guide).canonicalFilePath(), QFileInfo(at(QStringLiteral("usr/share/pelmora/help/pelmora.html"))).canonicalFilePath());
}

std::unique_ptr<QProcess> TestPackage::start(const QString &program, const QString &folder, const QString &home)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(at(program), {});
    return process;
}

QString TestPackage::folderOfRunningProgram(QProcess &process)
{
    if (!process.waitForStarted(10000))
        return QStringLiteral("(not started: %1)").arg(process.errorString());
    const QString program = QFileInfo(at(QStringLiteral("usr/bin/pelmora"))).canonicalFilePath();
    // A launcher is a shell until it replaces itself by the program.
    if (!QTest::qWaitFor([&] { return processProgram(process.processId()) == program; }, 10000))
        return QStringLiteral("(runs %1, not the unpacked program)").arg(processProgram(process.processId()));
    // Up for two seconds: past loading its libraries and building its windows.
    if (process.waitForFinished(2000))
        return QStringLiteral("(ended with %1: %2)").arg(process.exitCode()).arg(QString::fromLocal8Bit(process.readAll()));
    return processFolder(process.processId());
}

// Started in a base folder, the unpacked program takes it for its base
// folder: it reads the folder's entries for its theme list (seen through
// inotify; nothing else reads the folder while the program starts).
void TestPackage::programStartsInItsFolder()
{
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("base/旅行")));
    const QString base = QFileInfo(home.filePath(QStringLiteral("base"))).canonicalFilePath();
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(base).constData(), IN_ACCESS | IN_ONLYDIR) >= 0);
    std::unique_ptr<QProcess> program = start(QStringLiteral("usr/bin/pelmora"), base, home.path());
    const QString folder = folderOfRunningProgram(*program);
    QVERIFY2(!folder.startsWith(u'('), qPrintable(folder));
    // An entry read from the folder itself (no name: not one of its entries).
    bool listed = false;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            listed = listed || ((event->mask & IN_ACCESS) && event->len == 0);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    QVERIFY2(listed, "the program never read its base folder's entries");
    program->terminate();
    QVERIFY(program->waitForFinished(10000));
}

// Started from the menu (by the launcher, from an unrelated folder), the
// program runs in the user's Pictures folder, or in the home folder where
// there is none.
void TestPackage::launcherStartsInPictures_data()
{
    QTest::addColumn<QByteArray>("userDirs"); // ~/.config/user-dirs.dirs; none when empty
    QTest::addColumn<bool>("picturesExists");
    QTest::addColumn<QString>("expected");  // relative to the home folder

    QTest::newRow("Pictures folder") << QByteArray("XDG_PICTURES_DIR=\"$HOME/写真\"\n") << true << QStringLiteral("写真");
    QTest::newRow("no Pictures folder named") << QByteArray() << false << QString();
    QTest::newRow("named Pictures folder missing") << QByteArray("XDG_PICTURES_DIR=\"$HOME/写真\"\n") << false << QString();
}

void TestPackage::launcherStartsInPictures()
{
    QFETCH(QByteArray, userDirs);
    QFETCH(bool, picturesExists);
    QFETCH(QString, expected);
    if (!expected.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir")).isEmpty()) {
        // Under CI and `make test` (the switch the accessibility walk reads)
        // the tool must be there.
        const char *missing = "xdg-user-dir (package xdg-user-dirs) is not installed";
        if (qEnvironmentVariable("CI").toLower() == QLatin1String("true")
            || qEnvironmentVariable("PELMORA_REQUIRE_A11Y") == QLatin1String("1"))
            QFAIL(missing);
        QSKIP(missing);
    }

    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QDir homeDir(home.path());
    if (!userDirs.isEmpty()) {
        QVERIFY(homeDir.mkpath(QStringLiteral(".config")));
        QFile dirs(homeDir.filePath(QStringLiteral(".config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(userDirs);
    }
    if (picturesExists)
        QVERIFY(homeDir.mkpath(QStringLiteral("写真")));

    std::unique_ptr<QProcess> program = start(QStringLiteral("usr/libexec/pelmora/pelmora-launcher"), elsewhere.path(), home.path());
    QCOMPARE(folderOfRunningProgram(*program), QFileInfo(homeDir.filePath(expected)).canonicalFilePath());
    program->terminate();
    QVERIFY(program->waitForFinished(10000));
}

// The folder the desktop gives the launcher reaches the program: a folder
// that is not there is told by the program itself, which then ends with no
// window; so is --version.
void TestPackage::launcherPassesItsArguments()
{
    QTemporaryDir home;
    const QString missing = home.filePath(QStringLiteral("カード/DCIM"));
    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    launcher.setProcessEnvironment(environment);
    launcher.start(at(QStringLiteral("usr/libexec/pelmora/pelmora-launcher")), {missing});
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 1);
    QVERIFY2(QString::fromUtf8(launcher.readAllStandardError()).contains(missing), qPrintable(missing));

    launcher.start(at(QStringLiteral("usr/libexec/pelmora/pelmora-launcher")), {QStringLiteral("--version")});
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitCode(), 0);
    QCOMPARE(launcher.readAllStandardOutput(), QByteArray("pelmora (ペルモラ) " PELMORA_VERSION "\n"));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
