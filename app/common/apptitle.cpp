/*
 * Derives the title from the executable's file name; current reads that name from the running
 * application's path.
 */
#include "app/common/apptitle.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace AppTitle {

QString fromExecutableName(const QString &fileName)
{
    QString name = fileName;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // A one-character name stays as it is; "PELMORA.bin" gives "Pelmora".
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString current()
{
    return fromExecutableName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

} // namespace AppTitle
