#pragma once
#include <QByteArray>
#include <QFuture>

#include <optional>
#include <vector>

// The themes of a base folder, read and put in the lists' order on a worker
// thread. The program starts one for the folder it starts in before it
// builds anything, so that reading the folder (a stat per entry, for the
// read-only folders the theme list leaves out) and making the sort keys run
// while the windows are being built; the main window then shows what it
// gives instead of listing the folder itself. The names and their order are
// exactly those of PictureStock::themeNames() sorted by NameCollation, as the
// theme list lists them.
//
// The worker is a function run by QtConcurrent::run with a QPromise, as all
// the program's long work; nothing watches it, since the one who takes the
// names waits for them.
class ThemeListing
{
public:
    // No listing: the main window lists its folder itself.
    ThemeListing() = default;

    static ThemeListing start(const QByteArray &baseFolder);

    // The sorted themes of `baseFolder`, waiting for the worker to end; once
    // only. Nothing when this listed no folder, or another one.
    std::optional<std::vector<QByteArray>> take(const QByteArray &baseFolder);

private:
    QByteArray m_folder;
    std::optional<QFuture<std::vector<QByteArray>>> m_names;
};
