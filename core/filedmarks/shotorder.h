#pragma once
#include <QByteArray>
#include <QDate>

#include <cstdint>
#include <optional>
#include <vector>

// The source list in the order its pictures were shot, and the pictures of
// one day.
namespace ShotOrder {

// The positions of the names in shot order: earliest first; equal times in
// the program's name order; names whose time is not known yet after all
// others, in name order. `times` runs beside `names`.
std::vector<std::uint32_t> sortedOrder(const std::vector<QByteArray> &names,
                                       const std::vector<std::optional<qint64>> &times);

// The calendar day, in this computer's local time, of a shot time.
QDate dayOf(qint64 shotNs);

// The positions (ascending) of the entries shot on the same local day as
// entry `index`; empty when its time is not known.
std::vector<std::uint32_t> sameDay(const std::vector<std::optional<qint64>> &times, size_t index);

} // namespace ShotOrder
