/*
 * Tests a help window that shows an HTML guide in a text browser with back, forward and contents
 * buttons. Before each test the fixture builds a fresh window and a scratch tree, and drops both
 * afterwards, so no test inherits another's history or files. The helpers walk the document's
 * fragments to find links and anchors, then turn cursor rectangles into viewport points, so clicks
 * land where a reader's would. The tests cover refusing unopenable paths, opening at the contents,
 * the guide's encoding and wording, history by button and by Alt keys, links to the web going to
 * the desktop, and the order of places searched for the guide.
 */
#include "app/helpwindow/helpwindow.h"
#include "testsupport.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

#include <memory>

#ifndef PELMORA_HELP_SOURCE
#error "PELMORA_HELP_SOURCE names the guide in the source tree"
#endif

namespace {

// The real guide in the source tree. Tests that open it check its layout, and the last test
// compares it byte for byte with the copy the build makes.
const QString Guide = QStringLiteral(PELMORA_HELP_SOURCE);

// The text fragments of a document that link to `href`.
QList<QTextFragment> linksTo(const QTextDocument *document, const QString &href)
{
    // Collects per fragment, in document order. A link whose text is split into differently
    // formatted fragments appears once per fragment, so callers use first() for its start.
    QList<QTextFragment> links;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor() && it.fragment().charFormat().anchorHref() == href)
                links << it.fragment();
    return links;
}

// Every href and every anchor name of a document.
void linksAndAnchors(const QTextDocument *document, QStringList *hrefs, QStringList *names)
{
    // anchorNames() is empty for a fragment that names no anchor, so appending it adds nothing.
    // Names are gathered from every fragment without a check.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Only fragments that are links add an href; an empty href means the fragment links
            // nowhere.
            if (!format.anchorHref().isEmpty())
                *hrefs << format.anchorHref();
            *names << format.anchorNames();
        }
}

// Where the first link to `href` is shown, in the browser's viewport.
QPoint linkPoint(QTextBrowser *browser, const QString &href)
{
    const QList<QTextFragment> links = linksTo(browser->document(), href);
    // (-1, -1) lies outside any viewport, so clickLink's check fails and names the href instead of
    // clicking at a made-up point.
    if (links.isEmpty())
        return QPoint(-1, -1);
    QTextCursor cursor(browser->document());
    // Aims at the middle of the first fragment, not its edge: a fragment at position 120 of length
    // 6 puts the cursor at 123, inside the link text.
    cursor.setPosition(links.first().position() + links.first().length() / 2);
    // cursorRect is in viewport coordinates, the same widget the click is sent to.
    return browser->cursorRect(cursor).center();
}

// The top of the text that carries the anchor `name`, in viewport coordinates.
int anchorTop(QTextBrowser *browser, const QString &name)
{
    const QTextDocument *document = browser->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(name)) {
                QTextCursor cursor(browser->document());
                cursor.setPosition(it.fragment().position());
                // Relative to the viewport, so a heading scrolled above the view gives a negative
                // value. The tests check ranges such as 0 to 40.
                return browser->cursorRect(cursor).top();
            }
    // No fragment carries the name: INT_MIN fails every range check the tests make.
    return INT_MIN;
}

void clickLink(QTextBrowser *browser, const QString &href)
{
    const QPoint point = linkPoint(browser, href);
    // If the link is missing or scrolled out of view, the failure is recorded and this helper
    // returns without clicking.
    QVERIFY2(browser->viewport()->rect().contains(point), qPrintable(href + QStringLiteral(" is not in view")));
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, point);
}

// Takes the URLs the program hands to the desktop instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Every URL handed over, in the order the desktop service was asked to open them.
    QList<QUrl> urls;
public slots:
    // A slot, because QDesktopServices invokes the handler by its method name "open".
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestHelpWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void missingFileIsRefused_data();
    void missingFileIsRefused();
    void guideOpensAtItsContents();
    void guideIsUtf8();
    void guideMentions_data();
    void guideMentions();
    void everyContentsLinkHasItsSection();
    void contentsLinkMovesToSectionAndBackReturns();
    void linkActivatedByKeyboard();
    void keysGoBackForwardAndToContents();
    void openingAgainShowsTheContents();
    void escapeCloses();
    void toolButtons_data();
    void toolButtons();
    void pageLinksStayInsideWebLinksGoToTheDesktop();
    void helpFileIsFound_data();
    void helpFileIsFound();
    void guideIsCopiedBesideTheBuiltProgram();

private:
    // The window's own browser, so every check reads what the window shows.
    QTextBrowser *browser() const { return window->browser(); }
    // The vertical scroll bar's value: 0 is the top of the document, and any section link below
    // the first screen makes it positive.
    int scrollTop() const { return browser()->verticalScrollBar()->value(); }
    void openGuide();

    std::unique_ptr<HelpWindow> window;
    std::unique_ptr<TempTree> tree;
};

void TestHelpWindow::init()
{
    // A new window for every test function, because init runs before each one. History therefore
    // always starts empty.
    window = std::make_unique<HelpWindow>();
    // Small enough that the sections lie below the first screen.
    window->resize(640, 420);
    tree = std::make_unique<TempTree>();
}

void TestHelpWindow::cleanup()
{
    window.reset();
    tree.reset();
}

void TestHelpWindow::openGuide()
{
    // Reports the guide's path if it will not open. Waiting for exposure lets layout finish before
    // any cursor rectangle is measured or clicked.
    QVERIFY2(window->open(Guide), qPrintable(Guide));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestHelpWindow::missingFileIsRefused_data()
{
    QTest::addColumn<QString>("relative");
    // Three paths that cannot be shown: a missing file, a file in a missing folder, and a folder.
    QTest::newRow("no such file") << QStringLiteral("none.html");
    QTest::newRow("in a missing folder") << QStringLiteral("gone/pelmora.html");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void TestHelpWindow::missingFileIsRefused()
{
    QFETCH(QString, relative);
    // Made for every row so that the "folder" row names a real directory; the other rows ignore
    // it.
    tree->dir("folder");
    const QString path = QFile::decodeName(tree->path()) + QLatin1Char('/') + relative;
    // A refused path leaves the window hidden and the browser with no source and no text.
    QVERIFY(!window->open(path));
    QVERIFY(!window->isVisible());
    QVERIFY(browser()->source().isEmpty());
    QVERIFY(browser()->document()->isEmpty());
}

void TestHelpWindow::guideOpensAtItsContents()
{
    openGuide();
    QVERIFY(window->isVisible());
    QCOMPARE(window->objectName(), QStringLiteral("HelpWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("ペルモラ ヘルプ"));
    QCOMPARE(browser()->objectName(), QStringLiteral("HelpBrowser"));
    QCOMPARE(browser()->accessibleName(), QStringLiteral("ヘルプ本文"));
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(QFileInfo(Guide).absoluteFilePath()));
    QCOMPARE(scrollTop(), 0);
    // The contents are on the first screen, with a link to every section.
    const int contentsTop = anchorTop(browser(), QStringLiteral("contents"));
    // The contents anchor must be on the first screen. A scroll maximum above 0 shows the guide is
    // longer than the view, so later scroll checks mean something.
    QVERIFY(contentsTop >= 0 && contentsTop < browser()->viewport()->height());
    QVERIFY(browser()->verticalScrollBar()->maximum() > 0);
    // Nothing has been visited before the first page, so both history buttons are off.
    QVERIFY(!window->backButton()->isEnabled());
    QVERIFY(!window->forwardButton()->isEnabled());
}

void TestHelpWindow::guideIsUtf8()
{
    QFile file(Guide);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Stateless decoding of the whole file. hasError then reports any invalid sequence anywhere in
    // it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    QVERIFY(!decoder.hasError());
    // The guide must not start with a UTF-8 byte order mark, and it must declare its charset in
    // the markup.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(text.contains(QStringLiteral("charset=utf-8"), Qt::CaseInsensitive));
}

void TestHelpWindow::guideMentions_data()
{
    QTest::addColumn<QString>("text");
    // Words the guide must contain, one row each, named by the words themselves.
    for (const char *text : {"MisCopy.txt", "ファイル", "新規フォルダ", "ソースフォルダ", "名前の変更", "補助",
                             "ベースフォルダ移動", "目次", "Base Folder", "SourceFolder", "Add",
                             "フォルダを選択してください。", "は設定済みです。", "はフォルダ名に使えません。"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

void TestHelpWindow::guideMentions()
{
    QFETCH(QString, text);
    openGuide();
    // Plain text, so a phrase is found even when markup splits it across formats.
    QVERIFY2(browser()->toPlainText().contains(text), qPrintable(text));
}

void TestHelpWindow::everyContentsLinkHasItsSection()
{
    openGuide();
    QStringList hrefs;
    QStringList names;
    linksAndAnchors(browser()->document(), &hrefs, &names);
    QStringList sections;
    for (const QString &href : std::as_const(hrefs)) {
        // Every link is an anchor within the page, and its name without the '#' must exist:
        // "#miscopy" needs an anchor named "miscopy".
        QVERIFY2(href.startsWith(QLatin1Char('#')), qPrintable(href));
        QVERIFY2(names.contains(href.mid(1)), qPrintable(href + QStringLiteral(" leads nowhere")));
        // Each href is kept once, so the check below asks only that every listed section has at
        // least one link.
        if (!sections.contains(href))
            sections << href;
    }
    for (const char *section : {"#contents", "#screen", "#folders", "#add", "#miscopy", "#themes", "#preview",
                                "#keys", "#limits"})
        QVERIFY2(sections.contains(QLatin1String(section)), section);
}

void TestHelpWindow::contentsLinkMovesToSectionAndBackReturns()
{
    openGuide();
    clickLink(browser(), QStringLiteral("#miscopy"));
    QCOMPARE(browser()->source().fragment(), QStringLiteral("miscopy"));
    QVERIFY(scrollTop() > 0);
    // The section's heading is at the top of the view.
    const int top = anchorTop(browser(), QStringLiteral("miscopy"));
    // The section heading must be within 40 pixels of the view's top.
    QVERIFY2(top >= 0 && top < 40, qPrintable(QString::number(top)));
    QVERIFY(window->backButton()->isEnabled());
    QVERIFY(!window->forwardButton()->isEnabled());

    // Back returns to the page with no fragment, scrolled to the top, and makes forward available.
    QTest::mouseClick(window->backButton(), Qt::LeftButton);
    QVERIFY(browser()->source().fragment().isEmpty());
    QCOMPARE(scrollTop(), 0);
    QVERIFY(!window->backButton()->isEnabled());
    QVERIFY(window->forwardButton()->isEnabled());

    QTest::mouseClick(window->forwardButton(), Qt::LeftButton);
    QCOMPARE(browser()->source().fragment(), QStringLiteral("miscopy"));
    QVERIFY(scrollTop() > 0);

    // From a section, its link back to the contents.
    const int sectionScroll = scrollTop();
    const QList<QTextFragment> backLinks = linksTo(browser()->document(), QStringLiteral("#contents"));
    // Sections carry links back to the contents; at least eight must exist.
    QVERIFY(backLinks.size() >= 8);
    // The contents button scrolls to the top and is itself a history step, so back restores the
    // section's exact scroll.
    QTest::mouseClick(window->contentsButton(), Qt::LeftButton);
    QCOMPARE(scrollTop(), 0);
    QTest::mouseClick(window->backButton(), Qt::LeftButton);
    QCOMPARE(scrollTop(), sectionScroll);
}

void TestHelpWindow::linkActivatedByKeyboard()
{
    openGuide();
    browser()->setFocus();
    // Tab moves through the links, the first one being the contents' first
    // entry; Enter follows it.
    QTest::keyClick(browser(), Qt::Key_Tab);
    QCOMPARE(browser()->textCursor().charFormat().anchorHref(), QStringLiteral("#screen"));
    QTest::keyClick(browser(), Qt::Key_Return);
    QCOMPARE(browser()->source().fragment(), QStringLiteral("screen"));
    QVERIFY(scrollTop() > 0);
}

void TestHelpWindow::keysGoBackForwardAndToContents()
{
    openGuide();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    clickLink(browser(), QStringLiteral("#folders"));
    QCOMPARE(browser()->source().fragment(), QStringLiteral("folders"));

    // Alt+Left, Alt+Right and Alt+Home do what the back, forward and contents buttons do.
    QTest::keyClick(browser(), Qt::Key_Left, Qt::AltModifier);
    QVERIFY(browser()->source().fragment().isEmpty());
    QCOMPARE(scrollTop(), 0);
    QTest::keyClick(browser(), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(browser()->source().fragment(), QStringLiteral("folders"));
    QVERIFY(scrollTop() > 0);
    QTest::keyClick(browser(), Qt::Key_Home, Qt::AltModifier);
    QCOMPARE(scrollTop(), 0);
}

void TestHelpWindow::openingAgainShowsTheContents()
{
    openGuide();
    clickLink(browser(), QStringLiteral("#add"));
    QVERIFY(scrollTop() > 0);
    window->close();
    QVERIFY(!window->isVisible());

    // Reopening the same guide shows the contents again rather than where the reader left off, yet
    // keeps the history.
    QVERIFY(window->open(Guide));
    QVERIFY(window->isVisible());
    QCOMPARE(scrollTop(), 0);
    QVERIFY(browser()->source().fragment().isEmpty());
    // Where the reader was is one step back.
    QTest::mouseClick(window->backButton(), Qt::LeftButton);
    QCOMPARE(browser()->source().fragment(), QStringLiteral("add"));

    // Already at the contents: opening again stays there.
    QVERIFY(window->open(Guide));
    QVERIFY(window->open(Guide));
    QCOMPARE(scrollTop(), 0);
    QVERIFY(browser()->toPlainText().contains(QStringLiteral("MisCopy.txt")));
}

void TestHelpWindow::escapeCloses()
{
    openGuide();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(browser(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
}

void TestHelpWindow::toolButtons_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("back") << QStringLiteral("HelpBack") << QStringLiteral("戻る") << QKeySequence(Qt::ALT | Qt::Key_Left);
    QTest::newRow("forward") << QStringLiteral("HelpForward") << QStringLiteral("進む") << QKeySequence(Qt::ALT | Qt::Key_Right);
    QTest::newRow("contents") << QStringLiteral("HelpContents") << QStringLiteral("目次") << QKeySequence(Qt::ALT | Qt::Key_Home);
}

void TestHelpWindow::toolButtons()
{
    QFETCH(QString, objectName);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    // Buttons are found by object name, so these names are part of what the window must keep.
    auto *button = window->findChild<QToolButton *>(objectName);
    QVERIFY(button);
    QCOMPARE(button->text(), text);
    QCOMPARE(button->accessibleName(), text);
    QVERIFY(!button->accessibleDescription().isEmpty());
    QVERIFY(button->defaultAction());
    QCOMPARE(button->defaultAction()->shortcut(), shortcut);
    // The tooltip must mention the Alt shortcut.
    QVERIFY(button->toolTip().contains(QStringLiteral("Alt+")));
}

void TestHelpWindow::pageLinksStayInsideWebLinksGoToTheDesktop()
{
    // Page a links to page b's "end" anchor and to a web address. Page b has 200 lines, so its
    // anchor lies below the first screen.
    tree->file("guide/a.html", "<html><head><meta charset=\"utf-8\"></head><body>"
                               "<p><a href=\"b.html#end\">次のページ</a></p>"
                               "<p><a href=\"https://example.org/pelmora\">ウェブ</a></p></body></html>");
    QByteArray longPage = "<html><head><meta charset=\"utf-8\"></head><body>";
    for (int i = 0; i < 200; ++i)
        longPage += "<p>行 " + QByteArray::number(i) + "</p>";
    longPage += "<h2><a name=\"end\">終わり</a></h2></body></html>";
    tree->file("guide/b.html", longPage);

    UrlRecorder recorder;
    // The https handler is removed right after the click, so the recorder is not used after this
    // scope ends.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    const QString first = QFile::decodeName(tree->at("guide/a.html"));
    QVERIFY(window->open(first));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    clickLink(browser(), QStringLiteral("https://example.org/pelmora"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/pelmora"))});
    // A web link goes to the desktop only; the browser stays on page a.
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(first));
    QVERIFY(browser()->toPlainText().contains(QStringLiteral("次のページ")));

    clickLink(browser(), QStringLiteral("b.html#end"));
    QUrl second = QUrl::fromLocalFile(QFile::decodeName(tree->at("guide/b.html")));
    second.setFragment(QStringLiteral("end"));
    QCOMPARE(browser()->source(), second);
    QVERIFY(browser()->toPlainText().contains(QStringLiteral("終わり")));
    QVERIFY(scrollTop() > 0);
    QTest::mouseClick(window->backButton(), Qt::LeftButton);
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(first));
    // The contents button leads to the page that was opened, not to the last one.
    QTest::mouseClick(window->forwardButton(), Qt::LeftButton);
    QTest::mouseClick(window->contentsButton(), Qt::LeftButton);
    QCOMPARE(browser()->source(), QUrl::fromLocalFile(first));
}

void TestHelpWindow::helpFileIsFound_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");
    // Places relative to a program folder named bin, listed in the order they are preferred.
    const QString beside = QStringLiteral("bin/pelmora.html");
    const QString buildTree = QStringLiteral("bin/help/pelmora.html");
    const QString installed = QStringLiteral("share/pelmora/help/pelmora.html");
    QTest::newRow("beside the program first") << QStringList{beside, buildTree, installed} << beside;
    QTest::newRow("then the build tree") << QStringList{buildTree, installed} << buildTree;
    QTest::newRow("then the installed guide") << QStringList{installed} << installed;
    // With none present, the installed place is still returned, so the caller gets a path even
    // though nothing is there.
    QTest::newRow("none: the installed place") << QStringList{} << installed;
    QTest::newRow("a folder of the name does not count") << QStringList{QStringLiteral("bin/pelmora.html/")} << installed;
}

void TestHelpWindow::helpFileIsFound()
{
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    tree->dir("bin");
    for (const QString &relative : std::as_const(present)) {
        // A trailing '/' marks a folder to create, as in the last row's folder named like the
        // guide.
        if (relative.endsWith(QLatin1Char('/')))
            tree->dir(QFile::encodeName(relative.chopped(1)));
        else
            tree->file(QFile::encodeName(relative), "<html></html>");
    }
    const QString root = QFile::decodeName(tree->path());
    // The installed place is found from the program folder: root/bin leads to
    // root/share/pelmora/help.
    QCOMPARE(HelpWindow::helpFileFor(root + QStringLiteral("/bin")), root + QLatin1Char('/') + expected);
}

void TestHelpWindow::guideIsCopiedBesideTheBuiltProgram()
{
    // The test programs are built beside the program's folder (build/tests and
    // build/app); the build copies the guide to build/app/help.
    const QString programDir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../app"));
    const QString found = HelpWindow::helpFileFor(programDir);
    QCOMPARE(found, programDir + QStringLiteral("/help/pelmora.html"));
    // The copy the build made must match the source guide byte for byte.
    QCOMPARE(TempTree::read(QFile::encodeName(found)), TempTree::read(QFile::encodeName(Guide)));
}

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
