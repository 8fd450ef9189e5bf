#pragma once
// The lines that say where a source file already stands, for its entry's
// tooltip and accessible description.
#include "resources/texts.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace FiledMarkText {

// At most this many places are named; the rest are counted.
inline constexpr int PlacesNamed = 3;

// "整理済み: 旅行/旅行012.jpg", one line a place ("theme/name" as bytes,
// shown as file names are), then "ほか N 件" for those not named; empty when
// the file stands nowhere.
inline QString lines(const QList<QByteArray> &places)
{
    QStringList out;
    for (qsizetype i = 0; i < places.size() && i < PlacesNamed; ++i)
        out.append(QString::fromUtf8(Texts::FiledAt).arg(QFile::decodeName(places.at(i))));
    if (places.size() > PlacesNamed)
        out.append(QString::fromUtf8(Texts::FiledMore).arg(places.size() - PlacesNamed));
    return out.join(QLatin1Char('\n'));
}

} // namespace FiledMarkText
