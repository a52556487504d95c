/*
 * Checks that RegisterScreens installs the report handler and registers every listed main-command
 * key. Clear runs before and after the test, so registrations left by other tests neither make it
 * pass nor linger afterwards.
 */
#include "MainCommands.h"
#include "Startup.h"

#include <gtest/gtest.h>

TEST(RegisterScreens, WiresEveryScreenTheProgramHas)
{
    MainCommands::Clear();
    RegisterScreens();
    EXPECT_TRUE(MainCommands::HasShowReport());
    // The streamed key names whichever command failed to register.
    for (const char *key : {MainCommands::Reports, MainCommands::POSOperator, MainCommands::Printer, MainCommands::Config,
                            MainCommands::Security, MainCommands::PrintOption, MainCommands::TotalByOperator,
                            MainCommands::ItemView, MainCommands::AddItem, MainCommands::PrecosAlterados,
                            MainCommands::InvoiceView, MainCommands::ExpenseView, MainCommands::IBTOrderViewer,
                            MainCommands::ProformaView, MainCommands::Refresh, MainCommands::Export,
                            MainCommands::ImportSale, MainCommands::ExportItems, MainCommands::ExportSaft})
        EXPECT_TRUE(MainCommands::IsRegistered(QString::fromLatin1(key))) << key;
    MainCommands::Clear();
}
