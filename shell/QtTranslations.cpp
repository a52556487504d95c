/*
 * Sets Portuguese of Angola as the default locale, then loads whichever of Qt's Portuguese
 * catalogues exist in Qt's translations folder. It returns how many were installed.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int InstallQtTranslations(QCoreApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Angola));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int installed = 0;
    // The catalogue installed last is asked first: European Portuguese before Brazilian.
    for (const char *name : {"qtbase_pt_BR", "qt_pt_BR", "qtbase_pt_PT", "qt_pt_PT", "qtbase_pt", "qt_pt"}) {
        // Each translator is parented to the application, so an installed one lives as long as the
        // application does; one that fails to load or install is deleted at once.
        auto *translator = new QTranslator(&app);
        if (translator->load(QString::fromLatin1(name), folder) && QCoreApplication::installTranslator(translator))
            ++installed;
        else
            delete translator;
    }
    return installed;
}
