// The start-up baseline: a bare Qt program that shows what the program's main
// window shows of a base folder, and nothing more. A main window holding one
// list view (uniform item sizes) of the base folder's sub-folders, read with
// readdir and sorted with QCollator's Japanese numeric, case-blind collation
// (through sort keys), in the program's list font; it ends once the window is
// first exposed and drawn (see shownmark.h). The base folder is the current
// directory, as for the program.
#include "shownmark.h"

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QFont>
#include <QListView>
#include <QMainWindow>
#include <QStringListModel>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

QStringList sortedFolderNames(const char *base)
{
    std::vector<QString> names;
    if (DIR *dir = ::opendir(base)) {
        while (const dirent *d = ::readdir(dir)) {
            if (d->d_name[0] == '.')
                continue;
            bool folder = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
                struct stat st;
                folder = ::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (folder)
                names.push_back(QFile::decodeName(d->d_name));
        }
        ::closedir(dir);
    }
    QCollator collator(QLocale(QLocale::Japanese, QLocale::Japan));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const QString &name : names)
        keys.push_back(collator.sortKey(name));
    std::vector<size_t> order(names.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : names[a] < names[b];
    });
    QStringList sorted;
    sorted.reserve(qsizetype(names.size()));
    for (const size_t i : order)
        sorted.append(names[i]);
    return sorted;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringListModel model(sortedFolderNames("."));
    QMainWindow window;
    auto *list = new QListView(&window);
    list->setUniformItemSizes(true);
    // The program's list font: designFont(24) of app/designfont.h.
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    font.setPixelSize(24);
    list->setFont(font);
    list->setModel(&model);
    window.setCentralWidget(list);
    window.resize(587, 447);
    window.show();
    ShownMark::quitWhenExposed(&window);
    return app.exec();
}
