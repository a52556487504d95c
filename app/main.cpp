/*
 * Starts the Qt application, sets the organization and display names, installs Qt translations,
 * then runs Tillbook and returns its exit code.
 */
#include "QtTranslations.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tillbk"));
    QCoreApplication::setApplicationName(QStringLiteral("Tillbk")); // settings live under this name
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tillbook"));
    InstallQtTranslations(app);
    return RunTillbook();
}
