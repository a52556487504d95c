#include "Startup.h"

#include "BasReport.h"
#include "FrmReports.h"
#include "Main.h"
#include "MainCommands.h"

#include <QApplication>

void RegisterScreens()
{
    MainCommands::SetShowReport([](const QString &name, const QString &sql) { ShowReport(name, sql); });
    MainCommands::Register(QString::fromLatin1(MainCommands::Reports), [] {
        FrmReports library(QApplication::activeWindow());
        library.Run();
    });
}

int RunTillbook()
{
    RegisterScreens();
    Main();
    return QApplication::exec();
}
