/*
 * Drives program start-up. Main reads OfficeIP.txt, Route.rt and the receipt printer setting from
 * the program folder, then opens the start-up screen. Picking an entry on that screen connects to
 * its server, registers the office server, loads the configuration and enables the password box.
 * MainTest runs Main in a temporary program folder with no database, while StartUpTest and
 * ReindexTest use a test PostgreSQL database through DbTest. A TestUi records every message and
 * runs queued scripts on modal dialogs, and a fatal end surfaces as a ProgramEnded exception.
 */
#include "BasMain.h"
#include "FrmIP.h"
#include "FrmMain.h"
#include "FrmStartUp.h"
#include "Main.h"
#include "MainCommands.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "TestDatabase.h"
#include "Version.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Replaces the contents of a file in the current program folder. A failed ASSERT returns from this
// helper only, not from the calling test.
void writeProgramFile(const QString &name, const QByteArray &contents)
{
    QFile f(ProgramFile(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contents);
}

/// The start-up screens Main leaves open.
QList<FrmStartUp *> openStartUpScreens()
{
    // Main leaves its start-up screen as a top-level window, so tests find it there to inspect and
    // delete it.
    QList<FrmStartUp *> screens;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<FrmStartUp *>(w))
            screens << s;
    return screens;
}

} // namespace

/// Main without a database: the workstation files and settings.
class MainTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary program folder and an empty application context. The
    // receipt printer setting is blanked so a value saved by an earlier test does not carry over.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetProgramFolder(folder.path());
        AppContext.reset();
        Settings::SaveSetting(QString::fromLatin1(Settings::PosInvoice), QString::fromLatin1(Settings::DefPrinterName),
                              QString());
    }
    void TearDown() override
    {
        // Screens a test left open are deleted, and the folder and context are reset for the next
        // fixture.
        qDeleteAll(openStartUpScreens());
        SetProgramFolder({});
        AppContext.reset();
    }

    QTemporaryDir folder;
    TestUi ui;
};

TEST_F(MainTest, EndsWhenTheOfficeAddressIsMissingOrBlank)
{
    // The last value is a marker meaning no file at all: the file is removed each round and
    // written only for the other three values.
    for (const QByteArray &contents : {QByteArray(), QByteArray("   "), QByteArray("\r\n"), QByteArray("*missing*")}) {
        QFile::remove(ProgramFile(QStringLiteral("OfficeIP.txt")));
        if (contents != "*missing*")
            writeProgramFile(QStringLiteral("OfficeIP.txt"), contents);
        ui.messages.clear();
        // The office address is checked before the routes. No Route.rt exists here, yet the only
        // message is the office-address error and no screen stays open.
        EXPECT_THROW(Main(), ProgramEnded) << contents.toStdString();
        EXPECT_EQ(ui.messages, (QList<TestUi::Message>{
                                   {QStringLiteral("O Endreco de rscritorio noa esta definido"), Ui::Icon::Error, {}}}));
        EXPECT_TRUE(openStartUpScreens().isEmpty());
    }
}

TEST_F(MainTest, ReadsTheWorkstationFilesAndShowsTheServers)
{
    writeProgramFile(QStringLiteral("OfficeIP.txt"), "  10.1.2.3\r\n");
    writeProgramFile(QStringLiteral("Route.rt"), "Loja 1:SRV01\\SQLEXPRESS\\BaseLoja\r\nLoja 2:srv-02:5433\\Tillbk\r\n");
    // A printer name of only blanks comes back as "_"; a real name is kept as saved, as the next
    // test shows.
    Settings::SaveSetting(QString::fromLatin1(Settings::PosInvoice), QString::fromLatin1(Settings::DefPrinterName),
                          QStringLiteral("  "));
    Main();
    EXPECT_EQ(AppContext.OfficeServer, QStringLiteral("10.1.2.3\r\n")) << "the line break stays";
    EXPECT_EQ(AppContext.DefaultPrinterName, QStringLiteral("_"));

    const QList<FrmStartUp *> screens = openStartUpScreens();
    ASSERT_EQ(screens.size(), 1);
    FrmStartUp *screen = screens.first();
    EXPECT_TRUE(screen->isVisible());
    ASSERT_EQ(screen->CboServer->count(), 2);
    EXPECT_EQ(screen->CboServer->itemText(0), QStringLiteral("Loja 1"));
    EXPECT_EQ(screen->CboServer->itemText(1), QStringLiteral("Loja 2"));
    // No entry is chosen at start, so nothing is connected and the password box stays disabled
    // until a pick.
    EXPECT_EQ(screen->CboServer->currentIndex(), -1) << "no entry preselected";
    EXPECT_EQ(screen->Entries().at(0).DataSource, QStringLiteral("SRV01\\SQLEXPRESS"));
    EXPECT_EQ(screen->Entries().at(1).DataSource, QStringLiteral("srv-02:5433"));
    EXPECT_FALSE(screen->txtPass->isEnabled());
    EXPECT_EQ(screen->LblVersion->text(), QStringLiteral(TILLBOOK_VERSION_TEXT));
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(MainTest, KeepsTheReceiptPrinterSetting)
{
    writeProgramFile(QStringLiteral("OfficeIP.txt"), "10.1.2.3");
    writeProgramFile(QStringLiteral("Route.rt"), "A:h\\d\n");
    Settings::SaveSetting(QString::fromLatin1(Settings::PosInvoice), QString::fromLatin1(Settings::DefPrinterName),
                          QStringLiteral("Caixa 1"));
    Main();
    EXPECT_EQ(AppContext.DefaultPrinterName, QStringLiteral("Caixa 1"));
}

TEST_F(MainTest, RouteFileFaultsEndTheProgram)
{
    writeProgramFile(QStringLiteral("OfficeIP.txt"), "10.1.2.3");
    EXPECT_THROW(Main(), ProgramEnded);
    // value(0) yields a default message when nothing was recorded, so an empty list fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(ui.messages.value(0), (TestUi::Message{QStringLiteral("Could not find routes file"), Ui::Icon::Error, {}}));
    qDeleteAll(openStartUpScreens());

    ui.messages.clear();
    writeProgramFile(QStringLiteral("Route.rt"), "\n");
    EXPECT_THROW(Main(), ProgramEnded);
    EXPECT_EQ(ui.messages.value(0),
              (TestUi::Message{QStringLiteral("Route.rt, line 1: the line is empty."), Ui::Icon::Error, {}}));
    qDeleteAll(openStartUpScreens());

    ui.messages.clear();
    writeProgramFile(QStringLiteral("Route.rt"), "A:h\\d\nLoja sem servidor\n");
    EXPECT_THROW(Main(), ProgramEnded);
    // A parse error names the file and line, and it is the only message shown.
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Route.rt, line 2: no \":\" after the display name.")});
}

/// The start-up screen against a real shop database.
class StartUpTest : public DbTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first because it provides the database these steps use. Commands
        // left by an earlier test are cleared.
        DbTest::SetUp();
        MainCommands::Clear();
        const TestCluster &cluster = TestCluster::get();
        // Route entries point at the test cluster as host:port, and the office address is set to
        // the same text.
        dataSource = QStringLiteral("%1:%2").arg(cluster.host).arg(cluster.port);
        AppContext.OfficeServer = dataSource;
    }
    void TearDown() override
    {
        // The screen and any main form it opened are destroyed before the base teardown.
        screen.reset();
        delete FrmMain::Instance();
        MainCommands::Clear();
        DbTest::TearDown();
    }

    /// Shows the screen with these route lines.
    void open(const QStringList &lines)
    {
        // Lines are joined and ended with LF, a form ParseRouteFile accepts. A new screen replaces
        // any earlier one.
        writeProgramFile(QStringLiteral("Route.rt"), lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        screen = std::make_unique<FrmStartUp>();
        screen->Showdialog();
    }
    QString line(const QString &name, const QString &catalog) const
    {
        return name + QLatin1Char(':') + dataSource + QLatin1Char('\\') + catalog;
    }
    /// Picks an entry as a click on it does.
    void choose(int index)
    {
        // setCurrentIndex alone does not emit activated, which Qt sends only for user picks. The
        // signal is therefore emitted by hand to run the screen's pick handling.
        screen->CboServer->setCurrentIndex(index);
        emit screen->CboServer->activated(index);
    }
    /// A RegOfficeSvr that counts its calls and fails the first `failures` of them.
    void failOfficeRegistration(int failures)
    {
        // The sequence counts calls. The replacement procedure raises while nextval is at most
        // `failures`: with 1, the first call fails and the second passes.
        exec("create sequence regofficesvr_calls");
        exec("drop procedure if exists RegOfficeSvr(text)");
        exec(Sql::text(QStringLiteral("create procedure RegOfficeSvr(address text) language plpgsql as $$"
                                           " begin if nextval('regofficesvr_calls') <= %1 then"
                                           " raise exception 'office unreachable'; end if; end $$")
                                .arg(failures)));
    }
    // With the default start and step of 1, last_value equals the number of nextval calls made.
    int officeRegistrationCalls() { return scalar("select last_value from regofficesvr_calls").toInt(); }

    QString dataSource;
    std::unique_ptr<FrmStartUp> screen;
};

TEST_F(StartUpTest, ChoosingAServerPreparesItAndLoadsTheConfiguration)
{
    open({line(QStringLiteral("Loja 1"), databaseName)});
    AppContext.ServerName.clear();
    AppContext.DatabaseName.clear();
    choose(0);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(AppContext.ServerName, dataSource);
    EXPECT_EQ(AppContext.DatabaseName, databaseName);
    EXPECT_TRUE(screen->txtPass->isEnabled());
    // A valid business date shows the configuration was loaded, and the single sp_reindex row
    // shows the procedure was created once. The wait cursor must also be gone.
    EXPECT_TRUE(AppContext.BusinessDate.isValid()) << "LoadConfig ran";
    EXPECT_EQ(scalar("select count(*) from pg_proc where proname = 'sp_reindex'").toInt(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(StartUpTest, AnUnreachableServerDisablesThePasswordBox)
{
    open({line(QStringLiteral("Loja 1"), databaseName), line(QStringLiteral("Fechada"), QStringLiteral("no_such_db"))});
    choose(0);
    ASSERT_TRUE(screen->txtPass->isEnabled());
    choose(1);
    // A failed pick gives two messages: the data layer's own error box, then a warning that
    // repeats its text after a fixed CR LF-ended line.
    ASSERT_EQ(ui->messages.size(), 2) << ui->texts().join(QLatin1Char('|')).toStdString();
    const TestUi::Message providerError = ui->messages[0];
    EXPECT_EQ(providerError.icon, Ui::Icon::Error) << "OpenData's own box";
    EXPECT_TRUE(providerError.text.contains(QLatin1String("no_such_db")));
    EXPECT_EQ(ui->messages[1],
              (TestUi::Message{QStringLiteral("The access to the server is not available.\r\n") + providerError.text,
                               Ui::Icon::Warning, {}}));
    EXPECT_FALSE(screen->txtPass->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ui->messages.clear();
    // A failure leaves the screen usable: picking the good entry again reconnects and re-enables
    // the password box.
    choose(0); // another pick works again
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_TRUE(screen->txtPass->isEnabled());
}

TEST_F(StartUpTest, TheOfficeServerRegistrationIsTriedTwice)
{
    failOfficeRegistration(1);
    open({line(QStringLiteral("Loja 1"), databaseName)});
    choose(0);
    // One failure followed by one success makes two calls and shows no message.
    EXPECT_EQ(officeRegistrationCalls(), 2);
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_TRUE(screen->txtPass->isEnabled());
}

TEST_F(StartUpTest, ATwiceFailedRegistrationIsReportedAndTheConnectionGoesOn)
{
    failOfficeRegistration(99);
    open({line(QStringLiteral("Loja 1"), databaseName)});
    choose(0);
    // Registration stops after the second failure and only warns; the connection still completes.
    EXPECT_EQ(officeRegistrationCalls(), 2);
    EXPECT_EQ(ui->messages,
              (QList<TestUi::Message>{{QStringLiteral("Can not register office server."), Ui::Icon::Warning, {}}}));
    EXPECT_TRUE(screen->txtPass->isEnabled());
}

TEST_F(StartUpTest, AnUnreadableConfigurationEndsTheProgram)
{
    exec("alter table Config rename to Config_gone");
    open({line(QStringLiteral("Loja 1"), databaseName)});
    // A missing Config table ends the program from inside the pick, before the password box is
    // enabled.
    EXPECT_THROW(choose(0), ProgramEnded);
    EXPECT_FALSE(screen->txtPass->isEnabled());
}

TEST_F(StartUpTest, TheOfficeAddressReachesTheServerAsABoundValue)
{
    exec("create table reg_log (address text)");
    exec("drop procedure if exists RegOfficeSvr(text)");
    exec("create procedure RegOfficeSvr(address text) language sql as $$ insert into reg_log values (address) $$");
    // The address holds a quote, a second statement and a comment marker. The logged value can
    // equal it only if it is passed as a bound value and not spliced into the SQL text.
    AppContext.OfficeServer = QStringLiteral("10.0.0.9'); drop table Config; --\n");
    open({line(QStringLiteral("Loja 1"), databaseName)});
    choose(0);
    EXPECT_EQ(scalar("select address from reg_log").toString(), AppContext.OfficeServer);
    EXPECT_TRUE(screen->txtPass->isEnabled());
}

TEST_F(StartUpTest, EscapeEndsTheProgram)
{
    open({line(QStringLiteral("Loja 1"), databaseName)});
    EXPECT_THROW(QTest::keyClick(screen->CboServer, Qt::Key_Escape), ProgramEnded);
}

TEST_F(StartUpTest, TheServerAddressDialogRefusesBlanksAndReconnects)
{
    open({line(QStringLiteral("Loja 1"), databaseName)});
    choose(0);
    // The queued script runs when the next modal dialog opens, here the server address dialog.
    ui->modalScripts.push_back([&](QDialog &d) {
        auto &ip = static_cast<FrmIP &>(d);
        EXPECT_EQ(ip.windowTitle(), QStringLiteral("SERVER DEFINITION"));
        EXPECT_FALSE(screen->txtPass->isEnabled()) << "disabled while the dialog is open";
        // A blank address is refused: the dialog stays open, an error box appears and ServerIP is
        // untouched.
        ip.TxtSvrIP->setText(QStringLiteral("   "));
        ip.CmdOK->click();
        EXPECT_TRUE(ip.isVisible()) << "the dialog stays";
        EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Invalid IP.")});
        EXPECT_EQ(AppContext.ServerIP, QString());
        // The accepted address is trimmed and stored in the context and the SERVER/IP setting, and
        // the selected entry reconnects.
        ip.TxtSvrIP->setText(QStringLiteral(" 192.168.1.20 "));
        ip.CmdOK->click();
        EXPECT_FALSE(ip.isVisible());
    });
    QTest::mouseDClick(screen->LblSvrIP, Qt::LeftButton);
    // The first recorded message is the error box from the refused blank address.
    EXPECT_EQ(ui->messages.value(0).icon, Ui::Icon::Error);
    EXPECT_EQ(AppContext.ServerIP, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(Settings::GetSetting(QStringLiteral("SERVER"), QStringLiteral("IP")), QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(screen->txtPass->isEnabled()) << "connected again";
}

TEST_F(StartUpTest, EscapeOnlyClosesTheServerAddressDialogAndCancelEndsTheProgram)
{
    open({line(QStringLiteral("Loja 1"), databaseName)});
    choose(0);
    AppContext.ServerIP = QStringLiteral("10.0.0.1");
    ui->modalScripts.push_back([](QDialog &d) {
        auto &ip = static_cast<FrmIP &>(d);
        EXPECT_EQ(ip.TxtSvrIP->text(), QStringLiteral("10.0.0.1"));
        ip.TxtSvrIP->setText(QStringLiteral("10.9.9.9"));
        // Escape closes the dialog and drops the edited text, so ServerIP stays 10.0.0.1. The
        // selected entry then reconnects quietly.
        QTest::keyClick(ip.TxtSvrIP, Qt::Key_Escape);
        EXPECT_FALSE(ip.isVisible());
    });
    screen->EditServerAddress();
    EXPECT_EQ(AppContext.ServerIP, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(screen->txtPass->isEnabled()) << "the selected entry is connected again";
    EXPECT_TRUE(ui->messages.isEmpty());

    ui->modalScripts.push_back([](QDialog &d) { static_cast<FrmIP &>(d).CmdCancel->click(); });
    EXPECT_THROW(screen->EditServerAddress(), ProgramEnded);
}

TEST_F(StartUpTest, TheServerAddressDialogWithoutAnEntryReportsIt)
{
    open({line(QStringLiteral("Loja 1"), databaseName)});
    // With no entry picked, closing the dialog only warns, and nothing gets connected.
    ui->modalScripts.push_back([](QDialog &d) { d.reject(); });
    screen->EditServerAddress();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("No server is selected."), Ui::Icon::Warning, {}}}));
    EXPECT_FALSE(screen->txtPass->isEnabled());
}

/// sp_reindex on its own.
class ReindexTest : public DbTest {};

TEST_F(ReindexTest, RefreshesStatisticsOfTheNamedDatabaseOnly)
{
    // The workstations' login owns no table: the procedure provisioning made runs with the
    // owner's rights when the program calls it.
    exec("create table fresh (id integer)");
    exec("insert into fresh select generate_series(1, 10)");
    // reltuples stays negative until PostgreSQL first gathers statistics for a table, so 0 or more
    // means it was analysed.
    const auto analysed = [&] {
        return scalar("select reltuples from pg_class where relname = 'fresh'").toDouble() >= 0;
    };
    ASSERT_FALSE(analysed());
    // Given another database's name the procedure leaves these statistics alone. Given this one's,
    // it analyses the table, whose ten rows then show in reltuples.
    adapter().execute("call sp_reindex('Tillbk')");
    EXPECT_FALSE(analysed()) << "another database's name does nothing here";
    adapter().execute(Sql() << "call sp_reindex(" << databaseName << ")");
    EXPECT_TRUE(analysed());
    EXPECT_EQ(scalar("select reltuples from pg_class where relname = 'fresh'").toInt(), 10);
}

TEST_F(ReindexTest, DoesNotWaitForPostingsInProgress)
{
    exec("create table postings (id integer)");
    // Another workstation is in the middle of a posting on the table.
    ConnectionParams p = adapter().connectionParams();
    // The second connection keeps an open transaction holding an uncommitted insert on the table.
    PgConnection other(p);
    other.exec("begin");
    other.exec("insert into postings values (1)");
    PgConnection self(p);
    // The five-second statement timeout turns any wait on that transaction's lock into an error
    // instead of a hang.
    self.exec("set statement_timeout = 5000");
    EXPECT_NO_THROW(self.exec(Sql() << "call sp_reindex(" << databaseName << ")"));
    // ... and postings go on while statistics are refreshed.
    self.exec("begin");
    // Even inside an open transaction, the procedure must not block the other connection's next
    // insert.
    self.exec(Sql() << "call sp_reindex(" << databaseName << ")");
    other.exec("set statement_timeout = 5000");
    EXPECT_NO_THROW(other.exec("insert into postings values (2)"));
    other.exec("commit");
    self.exec("commit");
}

TEST(ReindexProcedureText, IsOneStatementWithCrLfLineBreaks)
{
    // The text must be one statement. It starts with the procedure header, has no trailing break,
    // and every LF belongs to a CR LF pair.
    const QString text = ReindexProcedureText();
    EXPECT_TRUE(text.startsWith(QLatin1String("create procedure sp_reindex(DatabaseName text)\r\n")));
    EXPECT_FALSE(text.endsWith(QLatin1String("\r\n")));
    EXPECT_FALSE(text.contains(QLatin1String("reindex "), Qt::CaseInsensitive)) << "statistics only";
    EXPECT_EQ(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));
}
