/*
 * Checks the start-up configuration loader against the demo Config row: what it copies into
 * AppContext, and when it warns, announces an update, opens the configuration editor or ends the
 * program with ProgramEnded. SetUp makes the row match the running program's version and fills
 * every field, so each test changes only the column it is about. A counter registered as the
 * Config main command records whether loading asked for the editor, and TearDown clears that
 * registration.
 */
#include "AppContext.h"
#include "LoadConfig.h"
#include "MainCommands.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "TestDatabase.h"
#include "Version.h"

namespace {

class LoadConfigTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        Sql s;
        s << "update Config set Major = " << TILLBOOK_VERSION_MAJOR << ", Minor = " << TILLBOOK_VERSION_MINOR
          << ", Revision = " << TILLBOOK_VERSION_REVISION
          << ", Enabled = 1, UpdateRequired = 0, ExchangeRate = 135.5, CompanyName = 'Loja Central',"
             " Contribuinte = '5417000001', Address = 'Rua 1', Tel = '222', Fax = null, ApplyIVA = 1, ShowComplexInvoiceOption = null, Managed = 1";
        exec(s);
        MainCommands::Register(QString::fromLatin1(MainCommands::Config), [this] { ++editorOpened; });
    }
    void TearDown() override
    {
        MainCommands::Clear();
        DemoDbTest::TearDown();
    }
    // Raised by the Config command, which these tests see run only for a zero or missing exchange
    // rate.
    int editorOpened = 0;
};

TEST_F(LoadConfigTest, LoadsTheConfigRowIntoTheContextWithoutMessagesWhenAllIsWell)
{
    ASSERT_TRUE(LoadConfig());
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(AppContext.CompanyName, QStringLiteral("Loja Central"));
    EXPECT_EQ(AppContext.Contribuinte, QStringLiteral("5417000001"));
    // A NULL Fax reads as an empty string, and a NULL ShowComplexInvoiceOption as false.
    EXPECT_EQ(AppContext.Fax, QString());
    EXPECT_EQ(AppContext.DefAccountID, scalar("select defaccountid from Config").toInt());
    EXPECT_EQ(AppContext.DefWHID, scalar("select DefWHID from Config").toInt());
    EXPECT_NE(AppContext.DefWHID, 0);
    EXPECT_EQ(AppContext.ApplyIVA, 1);
    EXPECT_DOUBLE_EQ(AppContext.ExchangeRate, 135.5);
    EXPECT_FALSE(AppContext.ShowComplexInvoiceOption);
    EXPECT_TRUE(AppContext.Managed);
    EXPECT_EQ(AppContext.BusinessDate, QDate::currentDate()) << "SetDate ran first";
    // The reports path is the program folder plus /Reports/, and it is also saved under
    // REPORTS/PATH.
    EXPECT_EQ(AppContext.ReportsPath, ProgramFolder() + QStringLiteral("/Reports/"));
    EXPECT_EQ(Settings::GetSetting(QStringLiteral("REPORTS"), QStringLiteral("PATH")), AppContext.ReportsPath);
    EXPECT_EQ(editorOpened, 0);
}

TEST_F(LoadConfigTest, ANullColumnKeepsTheFieldAndAnExplicitlyDisabledSystemEnds)
{
    // The NOT NULL constraint is dropped so ApplyIVA can be set to NULL.
    exec("alter table Config alter column ApplyIVA drop not null");
    exec("update Config set ApplyIVA = null, Enabled = null, Managed = null");
    // Preset values show that a NULL column leaves the context field as it was rather than zeroing
    // it.
    AppContext.ApplyIVA = 5;
    AppContext.Managed = true;
    ASSERT_TRUE(LoadConfig()) << "Enabled Null does not block";
    EXPECT_EQ(AppContext.ApplyIVA, 5);
    EXPECT_TRUE(AppContext.Managed);

    exec("update Config set Enabled = 0");
    // Only an explicit 0 ends the program, after the warning.
    EXPECT_THROW(LoadConfig(), ProgramEnded);
    EXPECT_EQ(ui->messages.last(),
              (TestUi::Message{QStringLiteral("O Systema esta blockiado;\r\nPor favor contacta administrador de systema."),
                               Ui::Icon::Warning, QString()}));
}

TEST_F(LoadConfigTest, AnotherVersionIsAnnouncedOnceOrForcesTheUpdate)
{
    // Each version part is raised by one in turn, giving an information message while loading
    // still succeeds. It is lowered again before the next part, so only one part differs at a
    // time.
    for (const char *column : {"Major", "Minor", "Revision"}) {
        exec(Sql::text(QStringLiteral("update Config set %1 = %1 + 1").arg(QLatin1String(column))));
        ui->messages.clear();
        ASSERT_TRUE(LoadConfig()) << column;
        EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("New update released!")}) << column;
        EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Information);
        exec(Sql::text(QStringLiteral("update Config set %1 = %1 - 1").arg(QLatin1String(column))));
    }

    // With UpdateRequired set, a different version shows its message, launches the refitter
    // program and ends this one.
    exec("update Config set Revision = Revision + 1, UpdateRequired = 1");
    ui->messages.clear();
    EXPECT_THROW(LoadConfig(), ProgramEnded);
    EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Update required!\r\nPlease wait until the system update your files...")});
    EXPECT_EQ(ui->started, QStringList{ProgramFile(QStringLiteral("refitter"))});
}

TEST_F(LoadConfigTest, AZeroOrMissingExchangeRateOpensTheConfigurationEditor)
{
    // Both 0 and NULL count as no rate: a warning, the editor opened once, and loading still
    // returns true.
    for (const char *rate : {"0", "null"}) {
        exec(Sql::text(QStringLiteral("update Config set ExchangeRate = %1").arg(QLatin1String(rate))));
        ui->messages.clear();
        editorOpened = 0;
        ASSERT_TRUE(LoadConfig());
        EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("O camio esta zero!")}) << rate;
        EXPECT_EQ(editorOpened, 1) << rate;
    }
}

TEST_F(LoadConfigTest, AFailingSetDateIsReportedAndLoadingGoesOn)
{
    // Without the SetDate procedure, the error text naming it is shown as a warning after a fixed
    // first line, and the company details still load.
    exec("drop procedure SetDate");
    ASSERT_TRUE(LoadConfig());
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].text.startsWith(QStringLiteral("O data nao pode ser configurado.\r\n")));
    EXPECT_TRUE(ui->messages[0].text.contains(QStringLiteral("setdate"))) << ui->messages[0].text.toStdString();
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Warning);
    EXPECT_EQ(AppContext.CompanyName, QStringLiteral("Loja Central"));
}

TEST_F(LoadConfigTest, AnUnreadableConfigReturnsFalseAfterTheWarning)
{
    // Revoking read access on Config makes the loader return false.
    exec(Sql::text(QStringLiteral("revoke select on Config from \"%1\"").arg(Settings::databaseUser())));
    EXPECT_FALSE(LoadConfig());
    // OpenData's own error box, then LoadConfig's warning with the same text.
    ASSERT_EQ(ui->messages.size(), 2);
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Error);
    EXPECT_EQ(ui->messages[1].icon, Ui::Icon::Warning);
    EXPECT_EQ(ui->messages[0].text, ui->messages[1].text);
    EXPECT_TRUE(ui->messages[1].text.contains(QStringLiteral("config"))) << ui->messages[1].text.toStdString();
}

} // namespace
