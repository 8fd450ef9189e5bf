/*
 * Checks that, after installToolkitTranslations runs once in initTestCase, Qt's built-in texts
 * come out in Japanese: direct translate lookups, a line edit's context menu, the non-native
 * folder dialog's labels and name column, and the default locale's date texts. Each text check
 * goes through isJapanese, which accepts a string holding at least one hiragana, katakana or Han
 * character. installedOnce calls the installer twice more and expects exactly one QTranslator
 * child of the application, so repeated installs must not add translators. All tests share the
 * application state that initTestCase leaves behind.
 */
#include "app/common/toolkittranslations.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QDate>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// True when the text holds kana or kanji.
bool isJapanese(const QString &text)
{
    // Returns at the first matching character, so Japanese text mixed with ASCII shortcut markers
    // still counts, and an empty string yields false.
    for (const QChar c : text) {
        const QChar::Script script = c.script();
        if (script == QChar::Script_Hiragana || script == QChar::Script_Katakana || script == QChar::Script_Han)
            return true;
    }
    return false;
}

} // namespace

// Qt's own texts in Japanese, whatever the locale (CTest runs this under
// C.UTF-8). The catalogue comes with the package qt6-translations-l10n, which
// the Makefile installs: without it these tests fail.
class TestToolkitTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void catalogueIsThere();
    void toolkitTexts_data();
    void toolkitTexts();
    void editContextMenu();
    void folderChooserLabels_data();
    void folderChooserLabels();
    void folderChooserColumns();
    void installedOnce();
    void datesInJapanese();
};

void TestToolkitTranslations::initTestCase()
{
    // Every later test reads the translator this single call leaves on the application object.
    installToolkitTranslations(*QCoreApplication::instance());
}

void TestToolkitTranslations::catalogueIsThere()
{
    // Looks in the folder Qt itself reads catalogues from, so a failure here points to the missing
    // package rather than to the installer.
    const QString catalogue = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    QVERIFY2(QFileInfo(catalogue).isFile(), qPrintable(catalogue + QStringLiteral(" is missing (package qt6-translations-l10n)")));
}

void TestToolkitTranslations::toolkitTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::newRow("scroll bar: scroll here") << "QScrollBar" << "Scroll here";
    QTest::newRow("scroll bar: top") << "QScrollBar" << "Top";
    QTest::newRow("scroll bar: page down") << "QScrollBar" << "Page down";
    QTest::newRow("folder chooser: look in") << "QFileDialog" << "Look in:";
    QTest::newRow("folder chooser: directory") << "QFileDialog" << "Directory:";
    QTest::newRow("folder chooser: files of type") << "QFileDialog" << "Files of type:";
    QTest::newRow("folder chooser: missing folder") << "QFileDialog"
                                                    << "%1\nDirectory not found.\nPlease verify the correct directory name was given.";
    QTest::newRow("folder chooser: back") << "QFileDialog" << "Back";
    QTest::newRow("file list: name") << "QFileSystemModel" << "Name";
    QTest::newRow("file list: date modified") << "QFileSystemModel" << "Date Modified";
}

void TestToolkitTranslations::toolkitTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    // With no matching translation, translate returns the source unchanged, so an untranslated
    // text stays English and fails isJapanese; toLatin1 is enough because every source in the
    // table is ASCII.
    const QString translated = QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData());
    QVERIFY2(isJapanese(translated), qPrintable(context + QStringLiteral(": ") + translated));
}

// The menu of a right click on an edit (the folder edits, the folder-name
// dialog): every entry reads in Japanese, none in English.
void TestToolkitTranslations::editContextMenu()
{
    QLineEdit edit;
    edit.setText(QStringLiteral("テーマ"));
    // The caller owns the menu createStandardContextMenu returns, so the unique_ptr deletes it
    // when the test ends.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    const QStringList english = {QStringLiteral("&Undo"), QStringLiteral("&Redo"), QStringLiteral("Cu&t"),
                                 QStringLiteral("&Copy"), QStringLiteral("&Paste"), QStringLiteral("Delete"),
                                 QStringLiteral("Select All")};
    int entries = 0;
    for (const QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        ++entries;
        QVERIFY2(!english.contains(item->text()), qPrintable(item->text()));
        QVERIFY2(isJapanese(item->text()), qPrintable(item->text()));
    }
    // Counting non-separator entries keeps an empty menu from passing the loop by default, and
    // ties the count to the seven English entries.
    QCOMPARE(entries, int(english.size()));
}

void TestToolkitTranslations::folderChooserLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("look in") << QStringLiteral("lookInLabel");
    QTest::newRow("directory") << QStringLiteral("fileNameLabel");
    QTest::newRow("files of type") << QStringLiteral("fileTypeLabel");
}

// The folder chooser as the program opens it: the toolkit's own dialog, for
// folders.
void TestToolkitTranslations::folderChooserLabels()
{
    QFETCH(QString, label);
    QFileDialog dialog;
    // Forces Qt's widget-based dialog, whose child QLabels carry the object names searched for
    // below.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    QLabel *found = nullptr;
    // The last label with the name wins; null stays only if no child has it.
    for (QLabel *candidate : dialog.findChildren<QLabel *>())
        if (candidate->objectName() == label)
            found = candidate;
    QVERIFY2(found, qPrintable(label));
    QVERIFY2(isJapanese(found->text()), qPrintable(found->text()));
}

void TestToolkitTranslations::folderChooserColumns()
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    // The first QFileSystemModel under the dialog is taken, and its section 0 header is the name
    // column.
    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model);
    const QString name = model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
    QVERIFY2(isJapanese(name), qPrintable(name));
}

void TestToolkitTranslations::installedOnce()
{
    installToolkitTranslations(*QCoreApplication::instance());
    installToolkitTranslations(*QCoreApplication::instance());
    // FindDirectChildrenOnly counts only translators parented directly to the application, so an
    // extra translator from the repeated calls would make the size exceed one.
    const QList<QTranslator *> translators
        = QCoreApplication::instance()->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(translators.size(), 1);
}

// The folder chooser's dates follow the default locale.
void TestToolkitTranslations::datesInJapanese()
{
    const QString date = QLocale().toString(QDate(2026, 12, 12), QLocale::ShortFormat);
    // startsWith tolerates anything the short format appends after the date.
    QVERIFY2(date.startsWith(QStringLiteral("2026/12/12")), qPrintable(date));
    // Qt numbers days from 1 for Monday, so 6 asks for Saturday.
    QCOMPARE(QLocale().dayName(6), QStringLiteral("土曜日"));
}

// QTEST_MAIN creates a QApplication, which the widgets built in these tests require.
QTEST_MAIN(TestToolkitTranslations)
#include "tst_toolkittranslations.moc"
