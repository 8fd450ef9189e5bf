#include "app/common/toolkittranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void installToolkitTranslations(QCoreApplication &app)
{
    const QString name = QStringLiteral("PelmoraToolkitTranslator");
    if (app.findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return;

    // The program's own texts are Japanese, so the toolkit's are too: the
    // language is fixed, not taken from LANG (often C or English in a
    // container or on a desktop set up in another language).
    // Dates, sizes and day names the toolkit writes (the folder chooser's
    // columns) follow the default locale: Japanese as well.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto *translator = new QTranslator(&app);
    translator->setObjectName(name);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"), folder)
        && app.installTranslator(translator))
        return;
    delete translator;
}
