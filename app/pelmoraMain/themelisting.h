#pragma once
#include "core/picturestock.h"
#include "platform/collation.h"

#include <QByteArray>

#include <future>
#include <optional>
#include <utility>
#include <vector>

// The themes of a base folder, read and put in the lists' order on a thread
// of their own. The program starts one for the folder it starts in before it
// builds anything, so that reading the folder (a stat per entry, for the
// read-only folders the theme list leaves out) and making the sort keys run
// while the windows are being built; the main window then shows what it
// gives instead of listing the folder itself. The names and their order are
// exactly those of PictureStock::themeNames() sorted by NameCollation, as the
// theme list lists them.
class ThemeListing
{
public:
    // No listing: the main window lists its folder itself.
    ThemeListing() = default;

    static ThemeListing start(const QByteArray &baseFolder)
    {
        ThemeListing listing;
        listing.m_folder = baseFolder;
        listing.m_names = std::async(std::launch::async, [baseFolder] {
            PictureStock stock;
            stock.setBaseFolder(baseFolder);
            std::vector<QByteArray> names = stock.themeNames();
            NameCollation::instance().sort(names);
            return names;
        });
        return listing;
    }

    // The sorted themes of `baseFolder`, waiting for the thread to end; once
    // only. Nothing when this listed no folder, or another one.
    std::optional<std::vector<QByteArray>> take(const QByteArray &baseFolder)
    {
        if (!m_names.valid())
            return std::nullopt;
        std::vector<QByteArray> names = m_names.get();
        if (baseFolder != m_folder)
            return std::nullopt;
        return std::optional<std::vector<QByteArray>>(std::move(names));
    }

private:
    QByteArray m_folder;
    std::future<std::vector<QByteArray>> m_names;
};
