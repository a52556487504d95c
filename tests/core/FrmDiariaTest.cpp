/*
 * Tests the day-closing screen FrmDiaria against the test database. Each test queues a script in
 * ui->modalScripts and then shows the dialog; the script receives the open dialog, clicks its
 * controls, and checks what ui recorded. ui->answers supplies the yes/no replies to its questions.
 * After the dialog returns, each test checks Config.PreventTransactions and AppContext. The tests
 * cover the checkbox showing the stored state, who may close or reopen the day, declining, writing
 * again, and a failing update.
 */
#include "FrmDiaria.h"
#include "MainCommands.h"
#include "TestDatabase.h"

#include <QCheckBox>
#include <QPushButton>

class FrmDiariaTest : public DbTest {
protected:
    /// Opens the screen and runs `script` on it while it is open.
    void run(std::function<void(FrmDiaria &)> script)
    {
        // The script has to be queued before Showdialog, because Showdialog only returns once the
        // dialog has closed.
        ui->modalScripts.push_back([script](QDialog &d) { script(static_cast<FrmDiaria &>(d)); });
        FrmDiaria diaria;
        diaria.Showdialog();
    }
    // coalesce turns a NULL PreventTransactions into -1, so a test can tell "never set" apart from
    // an explicit 0.
    int prevent() { return scalar("select coalesce(PreventTransactions, -1) from Config").toInt(); }
};

TEST_F(FrmDiariaTest, ShowsTheDaysState)
{
    const struct {
        const char *value;
        bool ticked;
    } cases[] = {{"null", false}, {"0", false}, {"1", true}};
    for (const auto &c : cases) {
        exec(Sql::text(QStringLiteral("update Config set PreventTransactions = %1").arg(QLatin1String(c.value))));
        // AppContext starts at the opposite of the expected value, so the check after the dialog
        // closes proves that opening the screen copies the stored state into AppContext.
        AppContext.PreventTransactions = !c.ticked;
        run([&](FrmDiaria &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("DIARIA"));
            EXPECT_EQ(d.ChkDiariaFechada->text(), QStringLiteral("Diaria Fechada"));
            EXPECT_EQ(d.ChkDiariaFechada->isChecked(), c.ticked) << c.value;
            d.CmdClose->click();
        });
        EXPECT_EQ(AppContext.PreventTransactions, c.ticked) << c.value;
        EXPECT_TRUE(ui->messages.isEmpty());
    }
}

TEST_F(FrmDiariaTest, AnOrdinaryOperatorClosesTheDayButCannotReopenIt)
{
    QStringList shown;
    // Each report request is recorded as "name|statement"; "FECHO|" therefore means the FECHO
    // report was requested with an empty statement.
    MainCommands::SetShowReport([&](const QString &name, const Sql &sql) { shown << name + QLatin1Char('|') + sql.statement(); });
    run([&](FrmDiaria &d) {
        // A non-admin unticking the box means reopening the day: the screen refuses with an error,
        // asks nothing, and stays open.
        d.ChkDiariaFechada->setChecked(false);
        d.CmdOK->click();
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Permission denied."), Ui::Icon::Error, {}}}));
        EXPECT_TRUE(ui->questions.isEmpty());
        EXPECT_TRUE(d.isVisible());

        ui->messages.clear();
        d.ChkDiariaFechada->setChecked(true);
        ui->answers = {true};
        d.CmdOK->click();
        EXPECT_EQ(ui->questions, (QList<TestUi::Message>{{QStringLiteral("Fechar diaria ?"), Ui::Icon::Question, {}}}));
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Diaria fechou."), Ui::Icon::Information, {}}}));
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(prevent(), 1);
    // This screen leaves DataUpToDate alone, unlike the main window's close button.
    EXPECT_EQ(scalar("select DataUpToDate from Config").toInt(), 1) << "only the main window's button clears it";
    EXPECT_TRUE(AppContext.PreventTransactions);
    EXPECT_EQ(shown, QStringList{QStringLiteral("FECHO|")}) << "the day's summary, on its own query, once";
    // The hook captures the local `shown` by reference, so it must be cleared before that list
    // goes out of scope.
    MainCommands::Clear();
}

TEST_F(FrmDiariaTest, AnAdministratorReopensTheDay)
{
    exec("update Config set PreventTransactions = 1");
    AppContext.IsAdmin = true;
    run([&](FrmDiaria &d) {
        d.ChkDiariaFechada->setChecked(false);
        ui->answers = {true};
        d.CmdOK->click();
        EXPECT_EQ(ui->questions.value(0).text, QStringLiteral("Abrir diaria ?"));
        EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Diaria aberta...\r\npode fazer transicaoes")});
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(prevent(), 0);
    EXPECT_FALSE(AppContext.PreventTransactions);
}

TEST_F(FrmDiariaTest, NoToEitherQuestionChangesNothing)
{
    AppContext.IsAdmin = true;
    exec("update Config set PreventTransactions = null");
    run([&](FrmDiaria &d) {
        d.ChkDiariaFechada->setChecked(true);
        // Both questions are declined here: the first when closing, the second when reopening as
        // admin. Neither writes, shows a message, or closes the screen, so NULL survives as -1.
        ui->answers = {false};
        d.CmdOK->click();
        EXPECT_TRUE(d.isVisible());
        d.ChkDiariaFechada->setChecked(false);
        ui->answers = {false};
        d.CmdOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ui->questions.size(), 2);
        EXPECT_TRUE(ui->messages.isEmpty());
        d.CmdClose->click();
    });
    EXPECT_EQ(prevent(), -1) << "still Null";
    EXPECT_FALSE(AppContext.PreventTransactions);
}

TEST_F(FrmDiariaTest, SavingAClosedDayAsksAndWritesAgain)
{
    exec("update Config set PreventTransactions = 1");
    run([&](FrmDiaria &d) {
        // The box still shows the ticked state it had at opening. OK therefore asks once more and
        // stores 1 again, overwriting the 0 written behind its back.
        exec("update Config set PreventTransactions = 0"); // reopened elsewhere meanwhile
        ui->answers = {true};
        d.CmdOK->click();
        EXPECT_EQ(ui->questions.size(), 1);
    });
    EXPECT_EQ(prevent(), 1);
}

TEST_F(FrmDiariaTest, AFailedUpdateKeepsTheScreenOpen)
{
    AppContext.IsAdmin = true;
    AppContext.PreventTransactions = false;
    run([&](FrmDiaria &d) {
        // Renaming the table makes every Config update fail while the dialog is open. Closing and
        // then reopening each show their own warning and keep the screen up, and AppContext keeps
        // its previous value.
        exec("alter table Config rename to Config_gone");
        d.ChkDiariaFechada->setChecked(true);
        ui->answers = {true, true};
        d.CmdOK->click();
        EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Fechar diaria falhou.")});
        EXPECT_EQ(ui->messages.value(0).icon, Ui::Icon::Warning);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(AppContext.PreventTransactions);
        d.ChkDiariaFechada->setChecked(false);
        d.CmdOK->click();
        EXPECT_EQ(ui->texts().value(1), QStringLiteral("Abrir diaria falhou."));
        EXPECT_TRUE(d.isVisible());
        d.CmdClose->click();
    });
}
