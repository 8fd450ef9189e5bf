/*
 * Runs PictureStock::themeNames for one base folder on Qt's global thread pool, sorts the names
 * with NameCollation, and hands them back once. The folder given to start is kept, so take can
 * refuse a listing made for another folder.
 */
#include "core/themelisting.h"

#include "core/picturestock.h"
#include "platform/collation.h"

#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

void listThemes(QPromise<std::vector<QByteArray>> &promise, const QByteArray &baseFolder)
{
    PictureStock stock;
    stock.setBaseFolder(baseFolder);
    std::vector<QByteArray> names = stock.themeNames();
    NameCollation::instance().sort(names);
    promise.addResult(std::move(names));
}

} // namespace

ThemeListing ThemeListing::start(const QByteArray &baseFolder)
{
    ThemeListing listing;
    listing.m_folder = baseFolder;
    listing.m_names = QtConcurrent::run(QThreadPool::globalInstance(), listThemes, baseFolder);
    return listing;
}

std::optional<std::vector<QByteArray>> ThemeListing::take(const QByteArray &baseFolder)
{
    if (!m_names)
        return std::nullopt;
    // The stored future is emptied before the folder check, so the listing is spent even when the
    // folder differs.
    QFuture<std::vector<QByteArray>> names = *std::exchange(m_names, std::nullopt);
    if (baseFolder != m_folder)
        return std::nullopt;
    return names.takeResult();
}
