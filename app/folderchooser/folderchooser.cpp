/*
 * A folder-picking dialog. openFolder settles on the nearest existing folder, rebuilds the tree as
 * the chain of folders from the root down to it with its subfolders as children, and fills the
 * greyed list with its plain files. Double-clicking a tree item, or pressing Enter in the tree,
 * passes the path stored on that item back to openFolder, so every step rebuilds both widgets. The
 * folder reached is kept in m_folder, and OK and Cancel only accept or reject.
 */
#include "app/folderchooser/folderchooser.h"
#include "ui_folderchooser.h"

#include "app/common/accessibility.h"
#include "app/common/windowfont.h"
#include "platform/collation.h"
#include "platform/findfile.h"
#include "platform/paths.h"
#include "resources/texts.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// Holds the item's full path as bytes, apart from the decoded display text, so that a path is
// reused exactly as the file system gave it.
constexpr int FolderRole = Qt::UserRole;

// The entries of a folder, by bytes and in the lists' order: its folders
// (links to folders included, so that they can be opened) or its plain files.
// Hidden and system entries are left out, as in every listing.
std::vector<QByteArray> entriesOf(const QByteArray &folder, bool folders)
{
    std::vector<QByteArray> names;
    // Whatever the listing returns, the check below keeps only entries of the wanted kind.
    for (const DirEntry &entry : FindFile::list(Paths::join(folder, "*.*"), folders ? std::uint32_t(FileAttr::Directory) : 0u)) {
        if (entry.name == "." || entry.name == "..")
            continue;
        if (bool(entry.attributes & FileAttr::Directory) == folders)
            names.push_back(entry.name);
    }
    // The same collation as the file lists, so folders and files appear in their order.
    NameCollation::instance().sort(names);
    return names;
}

// The folder's path from the root: "/", "/a", "/a/b".
std::vector<QByteArray> ancestry(const QByteArray &folder)
{
    // Always starts with the root, so a path of any kind yields at least one step.
    std::vector<QByteArray> chain{QByteArray("/")};
    qsizetype from = 1;
    while (from < folder.size()) {
        // For "/a/b": from 1 the slash at 2 gives "/a"; from 3 no slash is found, so the end at 4
        // gives "/a/b". Empty components such as in "//" are skipped by the check below.
        qsizetype slash = folder.indexOf('/', from);
        if (slash < 0)
            slash = folder.size();
        if (slash > from)
            chain.push_back(folder.left(slash));
        from = slash + 1;
    }
    return chain;
}

// The last component of a path, for display; the root shows as "/".
QString shownName(const QByteArray &path)
{
    // Handled apart, since the text after the root's only slash would be empty.
    if (path == "/")
        return QStringLiteral("/");
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

} // namespace

FolderChooser::FolderChooser(QWidget *parent)
    : QDialog(parent), ui(new Ui::FolderChooser)
{
    ui->setupUi(this);
    m_path = ui->pathLabel;
    m_tree = ui->folderTree;
    m_files = ui->fileList;
    m_ok = ui->okButton;
    m_cancel = ui->cancelButton;
    setWindowTitle(QString::fromUtf8(Texts::ChooseFolderCaption));
    setFont(japaneseGothicFont(12));

    m_tree->setAccessibleName(QString::fromUtf8(Texts::ChooserFoldersName));
    m_tree->setAccessibleDescription(QString::fromUtf8(Texts::ChooserFoldersHint));
    m_tree->setToolTip(QString::fromUtf8(Texts::ChooserFoldersHint));
    Accessibility::nameScrollBars(m_tree);
    m_tree->installEventFilter(this);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        openFolder(folderOf(item));
    });

    m_files->setAccessibleName(QString::fromUtf8(Texts::ChooserFilesName));
    Accessibility::nameScrollBars(m_files);

    m_ok->setText(QString::fromUtf8(Texts::Ok));
    m_cancel->setText(QString::fromUtf8(Texts::Cancel));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_tree->setFocus();
}

FolderChooser::~FolderChooser() = default;

QByteArray FolderChooser::folderOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, FolderRole).toByteArray() : QByteArray();
}

void FolderChooser::openFolder(const QByteArray &wanted)
{
    // An empty request means the root. The trailing separator is stripped so that the path has the
    // same form as the paths stored on the items.
    QByteArray folder = wanted.isEmpty() ? QByteArray("/") : Paths::stripTrailingSeparator(wanted);
    // Climbs to the nearest existing folder: "/a/gone/x" tries "/a/gone", then "/a". A name with
    // no slash, or with only a leading one, goes straight to the root.
    while (folder != "/" && !Paths::isDirectory(folder)) {
        const qsizetype slash = folder.lastIndexOf('/');
        folder = slash <= 0 ? QByteArray("/") : folder.left(slash);
    }
    m_folder = folder;
    m_path->setText(QFile::decodeName(folder));
    m_path->setAccessibleName(QString::fromUtf8(Texts::A11yOpenFolder).arg(m_path->text()));

    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    m_tree->clear();
    QTreeWidgetItem *parent = nullptr;
    for (const QByteArray &step : ancestry(folder)) {
        // The first step becomes the top-level item and each later step a child of the one before,
        // so the tree is a single chain.
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, shownName(step));
        item->setIcon(0, openIcon);
        item->setData(0, FolderRole, step);
        item->setExpanded(true);
        parent = item;
    }
    // Never null, since ancestry always yields at least the root.
    QTreeWidgetItem *open = parent;
    for (const QByteArray &name : entriesOf(folder, true)) {
        auto *item = new QTreeWidgetItem(open);
        item->setText(0, QFile::decodeName(name));
        item->setIcon(0, closedIcon);
        item->setData(0, FolderRole, Paths::join(folder == "/" ? QByteArray() : folder, name));
    }
    open->setExpanded(true);
    // Making the opened folder current, and scrolling to it, puts keyboard navigation and the view
    // at the folder just opened.
    m_tree->setCurrentItem(open);
    m_tree->scrollToItem(open);

    m_files->clear();
    for (const QByteArray &name : entriesOf(folder, false)) {
        auto *item = new QListWidgetItem(QFile::decodeName(name), m_files);
        // Files are shown for reference only; with no flags they can be neither selected nor
        // focused.
        item->setFlags(Qt::NoItemFlags); // greyed
    }
}

// Enter in the folder tree opens the highlighted folder; it does not confirm
// the dialog (the list would pass it on to the default button).
bool FolderChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QTreeWidgetItem *item = m_tree->currentItem())
                openFolder(folderOf(item));
            // The key is consumed even with no current item, so Enter in the tree never reaches
            // the default button.
            return true;
        }
    }
    // Every other event, and every other watched object, goes on to the dialog's own handling.
    return QDialog::eventFilter(watched, event);
}
