/*
 * Orders sources by shot time, and picks out the entries shot on a given local day.
 */
#include "core/filedmarks/shotorder.h"

#include "platform/collation.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <numeric>

namespace ShotOrder {

std::vector<std::uint32_t> sortedOrder(const std::vector<QByteArray> &names,
                                       const std::vector<std::optional<qint64>> &times)
{
    // The name order first, then a stable sort by time keeps it among equals.
    std::vector<std::uint32_t> order = NameCollation::instance().sortedOrder(names);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::optional<qint64> &ta = a < times.size() ? times[a] : std::nullopt;
        const std::optional<qint64> &tb = b < times.size() ? times[b] : std::nullopt;
        // A known time comes before an unknown one and two unknowns compare equal, so the stable
        // sort leaves the unknowns in name order.
        if (!ta || !tb)
            return ta.has_value() && !tb.has_value();
        return *ta < *tb;
    });
    return order;
}

QDate dayOf(qint64 shotNs)
{
    // Rounded down to the millisecond, also before 1970.
    const qint64 ms = shotNs >= 0 ? shotNs / 1000000 : -((-shotNs + 999999) / 1000000);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date();
}

std::vector<std::uint32_t> sameDay(const std::vector<std::optional<qint64>> &times, size_t index)
{
    std::vector<std::uint32_t> positions;
    if (index >= times.size() || !times[index])
        return positions;
    // The day's bounds once, then a comparison an entry.
    const QDate day = dayOf(*times[index]);
    // The bounds are the local midnights that start this day and the next, in nanoseconds, so a
    // day with a clock change spans its real length rather than 24 hours.
    const qint64 start = QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000000;
    const qint64 end = QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000000;
    // Entries without a time are never included.
    for (size_t i = 0; i < times.size(); ++i)
        if (times[i] && *times[i] >= start && *times[i] < end)
            positions.push_back(std::uint32_t(i));
    return positions;
}

} // namespace ShotOrder
