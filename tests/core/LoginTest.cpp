/*
 * Tests password encoding, the operator login with its throttle, and the start-up screen that runs
 * the login. EncodePassword turns a password into a salted Argon2id string, or an empty string
 * when the password is blank, and VerifyPassword accepts only such a string holding the same exact
 * password. LogIn finds the operator by a lookup key derived from the password, or for rows
 * without a key by checking stored hashes, and then stores a key and a fresh hash. It copies the
 * operator's identity and rights into AppContext or shows one of three refusals. The start-up
 * tests write a route file for the test server, fix the workstation clock and drive the screen by
 * keystrokes; LoginThrottle counts failed attempts across screens.
 */
#include "BasSecurity.h"
#include "LoginThrottle.h"
#include "Settings.h"
#include "FrmMain.h"
#include "FrmStartUp.h"
#include "MainCommands.h"
#include "ProgramFolder.h"
#include "TestDatabase.h"
#include "WorkstationClock.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QTest>
#include <sodium.h>

TEST(EncodePassword, BlankPasswordsGiveTheEmptyCode)
{
    // A blank password, even all spaces, gives the empty code, and the empty code verifies
    // nothing, not even a blank entry.
    EXPECT_EQ(EncodePassword(QString()), QString());
    EXPECT_EQ(EncodePassword(QStringLiteral("   ")), QString());
    EXPECT_FALSE(VerifyPassword(QString(), QString()));
    EXPECT_FALSE(VerifyPassword(QString(), QStringLiteral("  ")));
}

TEST(EncodePassword, GivesASaltedArgon2idHashThatOnlyItsPasswordMatches)
{
    // Two encodings of one password differ because each gets its own salt, yet both verify.
    const QString a = EncodePassword(QStringLiteral("segredo"));
    const QString b = EncodePassword(QStringLiteral("segredo"));
    EXPECT_TRUE(a.startsWith(QLatin1String("$argon2id$"))) << a.toStdString();
    EXPECT_TRUE(a.contains(QLatin1String("$m=19456,t=2,"))) << a.toStdString(); // 19 MiB, two passes
    EXPECT_NE(a, b) << "salted";
    EXPECT_TRUE(VerifyPassword(a, QStringLiteral("segredo")));
    EXPECT_TRUE(VerifyPassword(b, QStringLiteral("segredo")));
    // Case and leading or trailing blanks all matter: verification applies no trimming or case
    // folding.
    EXPECT_FALSE(VerifyPassword(a, QStringLiteral("Segredo")));
    EXPECT_FALSE(VerifyPassword(a, QStringLiteral(" segredo")));
    EXPECT_FALSE(VerifyPassword(a, QStringLiteral("segredo ")));
    EXPECT_TRUE(VerifyPassword(EncodePassword(QStringLiteral(" a b ")), QStringLiteral(" a b "))) << "blanks count";
    EXPECT_TRUE(VerifyPassword(EncodePassword(QStringLiteral("ção")), QStringLiteral("ção")));
}

TEST(EncodePassword, NothingButAnArgon2idHashEverMatches)
{
    // Plain text, an empty code, another Argon2 variant's prefix and a malformed argon2id string
    // are all rejected.
    for (const char *code : {"", "segredo", "111.222.333", "$argon2i$v=19$m=2048,t=3,p=1$xx$yy", "$argon2id$garbage"})
        EXPECT_FALSE(VerifyPassword(QString::fromLatin1(code), QStringLiteral("segredo"))) << code;
}

namespace {

// One row of the user table. The defaults make an enabled operator who is neither admin nor
// cashier, has no rights and whose password has a lookup key; isAdmin, enabled and isCaixer are
// QVariants so a row can hold NULL there.
struct Operator {
    int id;
    const char *name;
    const char *pass;
    QVariant isAdmin = 0;
    QVariant enabled = 1;
    QVariant isCaixer = 0;
    int canMakeInvoice = 0;
    int allowMultiWh = 0;
    bool keyed = true; ///< set with its lookup key, as "Reset password" sets it; false: from before
};

// Puts AppContext back to nobody logged in, so each case shows what that login alone sets.
void resetOperator()
{
    AppContext.UserID = 0;
    AppContext.UserName.clear();
    AppContext.IsCaixer = false;
    AppContext.DefaultWhID = 0;
    AppContext.AllowMultiWh = 0;
    AppContext.IsAdmin = false;
    AppContext.CanEditItemPrice = false;
    AppContext.CanEditInvoicePrice = false;
    AppContext.CanEditItemInfo = false;
    AppContext.CanMakeInvoice = false;
    AppContext.CanMakeExpense = false;
    AppContext.CanConfigure = false;
    AppContext.ViewSalesFromDateToDate = false;
}

// Sums the seven boolean rights; an administrator gets all seven.
int rightsHeld()
{
    return AppContext.CanEditItemPrice + AppContext.CanEditInvoicePrice + AppContext.CanEditItemInfo
        + AppContext.CanMakeInvoice + AppContext.CanMakeExpense + AppContext.CanConfigure
        + AppContext.ViewSalesFromDateToDate;
}

// The three refusals LogIn shows, each under the security title: a wrong password, a password
// shared by several operators, and a disabled account.
const TestUi::Message refusal{QStringLiteral("Invalid user.\r\nPemission denied."), Ui::Icon::Error,
                              QStringLiteral("Tillbk - System security")};
const TestUi::Message shared{QStringLiteral("This password belongs to more than one operator.\r\n"
                                            "Please ask your system administrator to give each of them a new one."),
                             Ui::Icon::Error, QStringLiteral("Tillbk - System security")};
const TestUi::Message disabled{QStringLiteral("This account has been disabled...\r\n"
                                              "Please contact your system administrator to resolve this situation.\r\n"
                                              "Thank you!"),
                               Ui::Icon::Warning, QStringLiteral("Tillbk - System security")};

} // namespace

class LogInTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        exec(R"(delete from "user")"); // the shop's built-in administrator; each test writes its own
    }
    // Inserts the operator with its password encoded as LogIn expects. An empty password stores an
    // empty code and no key, and keyed false stores no key, like a row from before keys existed.
    void add(const Operator &o)
    {
        const QString pass = QString::fromUtf8(o.pass);
        const QString code = pass.isEmpty() ? QString() : EncodePassword(pass);
        const QVariant lookupKey = o.keyed && !pass.isEmpty() ? QVariant(PasswordLookupKey(pass)) : QVariant();
        exec(Sql() << R"(insert into "user" (ID, Name, Pass, PassKey, IsAdmin, Enabled, IsCaixer, CanMakeInvoice, AllowMultiWh)
                         values ()" << o.id << ", " << QString::fromUtf8(o.name) << ", " << code << ", " << lookupKey << ", "
                   << o.isAdmin << "::smallint, " << o.enabled << "::smallint, " << o.isCaixer << "::smallint, "
                   << o.canMakeInvoice << ", " << o.allowMultiWh << ")");
    }
    void addShopOperators()
    {
        // In ID order: 1 has Enabled NULL and IsCaixer 1; 2 and 3 share one unkeyed password; 4 is
        // a disabled admin cashier; 5 and 6 have Enabled NULL and 0; 7 is an enabled cashier with
        // AllowMultiWh 2; 8 has no password.
        for (const Operator &o : {
                 Operator{1, "Administrador", "admin", 0, QVariant(), 1},
                 Operator{2, "Ana", "same", 0, 1, 0, 1, 0, false}, // both set before passwords had to differ
                 Operator{3, "Rui", "same", 0, 1, 0, 0, 0, false},
                 Operator{4, "Chefe", "chefe", 1, 0, 1},
                 Operator{5, "Nulo", "nulo", 0, QVariant(), 0},
                 Operator{6, "Zero", "zero", 0, 0, 0},
                 Operator{7, "Caixa", "caixa", 0, 1, 1, 0, 2},
                 Operator{8, "Vazio", ""},
             })
            add(o);
    }
};

TEST_F(LogInTest, FollowsTheShopsRules)
{
    addShopOperators();
    const struct {
        const char *pass;
        bool ok;
        int userId;
        bool admin;
        int rights;
        bool caixer;
        QList<TestUi::Message> messages;
    } cases[] = {
        {"admin", true, 1, true, 7, false, {}},  // operator 1 whatever Enabled and IsCaixer hold
        {"same", false, 0, false, 0, false, {shared}}, // neither of two operators gets in, let alone the other's rights
        {"chefe", true, 4, true, 7, false, {}},  // IsAdmin logs in even when disabled
        {"caixa", true, 7, false, 0, true, {}},
        {"nulo", false, 0, false, 0, false, {disabled}},
        {"zero", false, 0, false, 0, false, {disabled}},
        {"wrong", false, 0, false, 0, false, {refusal}},
        {" admin", false, 0, false, 0, false, {refusal}},
        {"", false, 0, false, 0, false, {refusal}}, // the empty code of "Vazio" never matches
    };
    // Each case starts from a cleared context and message list, so a refused login must leave
    // UserID 0 and no rights.
    for (const auto &c : cases) {
        resetOperator();
        ui->messages.clear();
        EXPECT_EQ(LogIn(QString::fromUtf8(c.pass)), c.ok) << c.pass;
        EXPECT_EQ(AppContext.UserID, c.userId) << c.pass;
        EXPECT_EQ(AppContext.IsAdmin, c.admin) << c.pass;
        EXPECT_EQ(rightsHeld(), c.rights) << c.pass;
        EXPECT_EQ(AppContext.IsCaixer, c.caixer) << c.pass;
        EXPECT_EQ(ui->messages, c.messages) << c.pass;
    }
}

TEST_F(LogInTest, CopiesTheOperatorsIdentity)
{
    addShopOperators();
    ASSERT_TRUE(LogIn(QStringLiteral("caixa")));
    EXPECT_EQ(AppContext.UserName, QStringLiteral("Caixa"));
    // AllowMultiWh is copied as stored, 2, and DefaultWhID stays 0 because the row sets none.
    EXPECT_EQ(AppContext.AllowMultiWh, 2);
    EXPECT_EQ(AppContext.DefaultWhID, 0);
}

TEST_F(LogInTest, AnEmptyTableRefusesEveryone)
{
    // With no rows at all, even "admin" gets the ordinary refusal.
    EXPECT_FALSE(LogIn(QStringLiteral("admin")));
    EXPECT_EQ(ui->messages, QList<TestUi::Message>{refusal});
}

TEST_F(LogInTest, AnUnreadableTableSaysTheServerIsOutOfReach)
{
    // Renaming the table makes the query fail: the database error box comes first, then the
    // out-of-reach warning.
    exec(R"(alter table "user" rename to user_gone)");
    EXPECT_FALSE(LogIn(QStringLiteral("admin")));
    ASSERT_EQ(ui->messages.size(), 2);
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Error);
    EXPECT_EQ(ui->messages[1], (TestUi::Message{QStringLiteral("O servidor esta fora de covertura."), Ui::Icon::Warning, {}}));
}

TEST_F(LogInTest, FindsTheOperatorByTheLookupKeyAndBringsOlderCodesUpToDate)
{
    // Ana's password was set as the program sets it today; Rui's before there was a lookup key,
    // with the old, weaker hash.
    exec(Sql() << R"(insert into "user" (ID, Name, Pass, PassKey, Enabled) values (2, 'Ana', )"
               << EncodePassword(QStringLiteral("segredo")) << ", " << PasswordLookupKey(QStringLiteral("segredo")) << ", 1)");
    const QString weak = QStringLiteral("$argon2id$v=19$m=2048,t=3,p=1$j+vMUrt0XVY+iQilbMUWyw$BUtVqWVCunlb4UlMBKBMkQn21Y7a7CJQVTv+/Rh1khw");
    // The stored hash is first shown to match its password, so a failed login below cannot be
    // blamed on the hash itself.
    ASSERT_TRUE(VerifyPassword(weak, QStringLiteral("admin")));
    exec(Sql() << R"(insert into "user" (ID, Name, Pass, Enabled) values (3, 'Rui', )" << weak << ", 1)");

    // The keyed row is found through its lookup key.
    ASSERT_TRUE(LogIn(QStringLiteral("segredo")));
    EXPECT_EQ(AppContext.UserID, 2);
    // The unkeyed row is found through its hash. The login then stores its lookup key and a new
    // hash with the current parameters, and the next login still finds it.
    ASSERT_TRUE(LogIn(QStringLiteral("admin")));
    EXPECT_EQ(AppContext.UserID, 3);
    Recordset rui = query(R"(select Pass, PassKey from "user" where ID = 3)");
    rui.moveFirst();
    EXPECT_EQ(rui.text("PassKey"), PasswordLookupKey(QStringLiteral("admin")));
    EXPECT_TRUE(rui.text("Pass").contains(QLatin1String("$m=19456,t=2,"))) << rui.text("Pass").toStdString();
    EXPECT_TRUE(VerifyPassword(rui.text("Pass"), QStringLiteral("admin")));
    ASSERT_TRUE(LogIn(QStringLiteral("admin")));
    EXPECT_EQ(AppContext.UserID, 3);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();

    // A password another operator holds with a key, set for Rui before keys existed, lets neither in.
    exec(Sql() << R"(insert into "user" (ID, Name, Pass, Enabled) values (4, 'Eva', )"
               << EncodePassword(QStringLiteral("segredo")) << ", 1)");
    resetOperator();
    // The keyed row and the unkeyed row 4 now match the same password, so LogIn refuses both with
    // the shared-password message rather than picking one.
    EXPECT_FALSE(LogIn(QStringLiteral("segredo")));
    EXPECT_EQ(AppContext.UserID, 0);
    EXPECT_EQ(ui->messages, QList<TestUi::Message>{shared});
}

TEST_F(LogInTest, WithoutTheLoginKeyNobodyLogsInAndTheMessageNamesTheFile)
{
    // One path that does not exist, and one file holding only sixteen characters and a newline.
    const QString missing = QDir(programFolder.path()).filePath(QStringLiteral("no-key"));
    QFile shortKey(QDir(programFolder.path()).filePath(QStringLiteral("short-key")));
    ASSERT_TRUE(shortKey.open(QIODevice::WriteOnly));
    shortKey.write("0123456789abcdef\n");
    shortKey.close();
    addShopOperators();
    const struct {
        QString file;
        const char *says;
    } cases[] = {{missing, "cannot be read"}, {shortKey.fileName(), "too short"}};
    for (const auto &c : cases) {
        // The key file is chosen through the Security/LoginKeyFile setting. Either failure makes
        // LogInOperator return Unavailable with one message naming the file and the reason, and
        // nobody is logged in even with a valid password.
        Settings::SaveSetting(QStringLiteral("Security"), QStringLiteral("LoginKeyFile"), c.file);
        ui->messages.clear();
        EXPECT_EQ(LogInOperator(QStringLiteral("admin")), LogInOutcome::Unavailable);
        ASSERT_EQ(ui->messages.size(), 1);
        EXPECT_TRUE(ui->messages[0].text.contains(c.file)) << ui->messages[0].text.toStdString();
        EXPECT_TRUE(ui->messages[0].text.contains(QString::fromLatin1(c.says))) << ui->messages[0].text.toStdString();
        EXPECT_EQ(AppContext.UserID, 0);
    }
}

/// The login as the start-up screen runs it.
class StartUpLoginTest : public LogInTest {
protected:
    void SetUp() override
    {
        LogInTest::SetUp();
        MainCommands::Clear();
        const TestCluster &cluster = TestCluster::get();
        // The route file gets one entry, "Loja:" followed by the test server's host:port and
        // database, so the server list has a single item to connect to.
        const QString source = QStringLiteral("%1:%2").arg(cluster.host).arg(cluster.port);
        AppContext.OfficeServer = source;
        QFile route(ProgramFile(QStringLiteral("Route.rt")));
        ASSERT_TRUE(route.open(QIODevice::WriteOnly));
        route.write((QStringLiteral("Loja:") + source + QLatin1Char('\\') + databaseName + QLatin1Char('\n')).toUtf8());
        route.close();
        addShopOperators();
        screen = std::make_unique<FrmStartUp>();
        screen->Showdialog();
        // The clock is fixed at 15:00, after the 14:00 boundary the morning test checks.
        SetWorkstationClock([] { return QDateTime(QDate(2024, 5, 6), QTime(15, 0)); });
    }
    void TearDown() override
    {
        // The clock is restored first, then the start-up screen and any main window a login opened
        // are destroyed.
        SetWorkstationClock({});
        screen.reset();
        delete FrmMain::Instance();
        MainCommands::Clear();
        LogInTest::TearDown();
    }
    void connectServer()
    {
        // setCurrentIndex does not emit activated, so the signal is emitted by hand; a successful
        // connection is what enables the password box.
        screen->CboServer->setCurrentIndex(0);
        emit screen->CboServer->activated(0);
        ASSERT_TRUE(screen->txtPass->isEnabled()) << ui->texts().join(QLatin1Char('|')).toStdString();
    }
    void typePassword(const QString &pass)
    {
        screen->txtPass->clear();
        // keyClicks types one character at a time, so the box's input filtering applies, and
        // Return submits.
        QTest::keyClicks(screen->txtPass, pass);
        QTest::keyClick(screen->txtPass, Qt::Key_Return);
    }

    std::unique_ptr<FrmStartUp> screen;
};

TEST_F(StartUpLoginTest, EnterWithoutAServerOrWithABlankPassword)
{
    screen->txtPass->setEnabled(true); // as after a connection to an entry no longer selected
    typePassword(QStringLiteral("admin"));
    // Without a selected server the login stops with a warning before any password check.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Select server first"), Ui::Icon::Warning, {}}}));

    connectServer();
    ui->messages.clear();
    // A blank password does nothing: no message, the screen stays and no main window opens.
    typePassword(QStringLiteral("   "));
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(FrmMain::Instance(), nullptr);
}

TEST_F(StartUpLoginTest, TheApostropheNeverReachesThePasswordBox)
{
    connectServer();
    // Typed apostrophes are dropped one by one, while a paste containing one is refused whole and
    // leaves the box empty.
    QTest::keyClicks(screen->txtPass, QStringLiteral("ad'mi'n"));
    EXPECT_EQ(screen->txtPass->text(), QStringLiteral("admin"));
    screen->txtPass->clear();
    screen->txtPass->insert(QStringLiteral("a'b")); // pasted
    EXPECT_EQ(screen->txtPass->text(), QString());
}

TEST_F(StartUpLoginTest, AWrongPasswordStaysOnTheScreen)
{
    connectServer();
    typePassword(QStringLiteral("wrong"));
    EXPECT_EQ(ui->messages, QList<TestUi::Message>{refusal});
    EXPECT_TRUE(screen->isVisible());
    // The wrong password stays in the box after the refusal.
    EXPECT_EQ(screen->txtPass->text(), QStringLiteral("wrong"));
    EXPECT_EQ(FrmMain::Instance(), nullptr);
}

TEST_F(StartUpLoginTest, AnAdministratorWhoIsACashierGetsTheMainWindow)
{
    bool saleScreen = false;
    MainCommands::Register(QString::fromLatin1(MainCommands::POSOperator), [&] { saleScreen = true; });
    connectServer();
    typePassword(QStringLiteral("chefe"));
    // Operator 4 is both admin and cashier. Being admin wins and opens the main window, titled
    // with the operator's name, instead of the sale screen.
    ASSERT_NE(FrmMain::Instance(), nullptr);
    EXPECT_TRUE(FrmMain::Instance()->isVisible());
    EXPECT_EQ(FrmMain::Instance()->windowTitle(), QStringLiteral("Tillbook / Operador: Chefe"));
    EXPECT_FALSE(saleScreen);
    EXPECT_FALSE(screen->isVisible());
    // The login also records the workstation's local address in a form QHostAddress can parse.
    EXPECT_FALSE(AppContext.LocalIP.isEmpty());
    EXPECT_FALSE(QHostAddress(AppContext.LocalIP).isNull());
}

TEST_F(StartUpLoginTest, ACashierGetsTheSaleScreen)
{
    int saleScreens = 0;
    // The sale screen is whatever is registered as the POSOperator command, here a counter.
    MainCommands::Register(QString::fromLatin1(MainCommands::POSOperator), [&] { ++saleScreens; });
    connectServer();
    typePassword(QStringLiteral("caixa"));
    EXPECT_EQ(saleScreens, 1);
    EXPECT_EQ(FrmMain::Instance(), nullptr);
    EXPECT_FALSE(screen->isVisible());
}

TEST_F(StartUpLoginTest, ACashierWithoutASaleScreenStays)
{
    connectServer();
    typePassword(QStringLiteral("caixa"));
    // With no POSOperator command registered, the cashier is told the sale screen is unavailable
    // and stays on the start-up screen.
    EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("O ecra de venda nao esta disponivel neste programa.")});
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(FrmMain::Instance(), nullptr);
}

TEST_F(StartUpLoginTest, AMorningLoginReopensTheDay)
{
    const struct {
        QTime time;
        int preventAfter;
    } cases[] = {{QTime(13, 59, 59), 0}, {QTime(0, 0), 0}, {QTime(14, 0), 1}, {QTime(23, 0), 1}};
    connectServer();
    for (const auto &c : cases) {
        exec("update Config set PreventTransactions = 1");
        AppContext.PreventTransactions = true;
        SetWorkstationClock([&] { return QDateTime(QDate(2024, 5, 6), c.time); });
        // The screen is shown again because the previous case's login hid it.
        screen->show();
        typePassword(QStringLiteral("chefe"));
        ASSERT_NE(FrmMain::Instance(), nullptr);
        EXPECT_EQ(scalar("select PreventTransactions from Config").toInt(), c.preventAfter) << c.time.toString().toStdString();
        // The main window reads the day's state from Config when it opens.
        EXPECT_EQ(AppContext.PreventTransactions, c.preventAfter == 1) << c.time.toString().toStdString();
        // Each main window is deleted so the next case opens a fresh one.
        delete FrmMain::Instance();
    }
}

TEST(LoginThrottle, TheWaitDoublesAfterTheSecondFailureUpToFiveMinutes)
{
    const struct {
        int failures;
        int seconds;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 4}, {8, 32}, {11, 256}, {12, 300}, {40, 300}};
    for (const auto &c : cases)
        EXPECT_EQ(LoginThrottle::delayAfter(c.failures), c.seconds) << c.failures;
}

TEST_F(StartUpLoginTest, FailedLoginsSlowTheNextOnesDownEvenAfterARestart)
{
    QDateTime now(QDate(2024, 5, 6), QTime(15, 0));
    // The clock reads now by reference, so the test moves time by changing it.
    SetWorkstationClock([&] { return now; });
    connectServer();
    const auto attempt = [&](const char *pass) {
        ui->messages.clear();
        screen->txtPass->setText(QString::fromLatin1(pass));
        // Login is called directly, so the attempt runs even while the box is disabled.
        screen->Login();
        return ui->texts();
    };
    const QString refused = QStringLiteral("Invalid user.\r\nPemission denied.");
    EXPECT_EQ(attempt("wrong1"), QStringList{refused});
    EXPECT_EQ(attempt("wrong2"), QStringList{refused});
    EXPECT_TRUE(screen->txtPass->isEnabled());
    EXPECT_EQ(attempt("wrong3"), QStringList{refused});
    // After the third failure, the one-second wait disables the password box.
    EXPECT_FALSE(screen->txtPass->isEnabled()) << "one second's wait after the third";

    // A program started again on this workstation keeps counting.
    screen = std::make_unique<FrmStartUp>();
    screen->Showdialog();
    screen->CboServer->setCurrentIndex(0);
    emit screen->CboServer->activated(0);
    EXPECT_FALSE(screen->txtPass->isEnabled());
    // During the wait even the right password is refused with the remaining seconds, and the
    // attempt is not counted.
    EXPECT_EQ(attempt("admin"), QStringList{QStringLiteral("Demasiadas tentativas falhadas.\r\nTente de novo dentro de 1 segundos.")});
    EXPECT_EQ(AppContext.UserID, 0) << "not even the right password during the wait";

    now = now.addSecs(1);
    // One second later the wait is over, and a fourth failure raises the wait to two seconds.
    EXPECT_EQ(attempt("wrong4"), QStringList{refused});
    now = now.addSecs(1);
    // Only one of those two seconds has passed, so one remains. This refused attempt is not
    // counted either, as failures() still shows four.
    EXPECT_EQ(attempt("wrong5"), QStringList{QStringLiteral("Demasiadas tentativas falhadas.\r\nTente de novo dentro de 1 segundos.")});
    EXPECT_EQ(LoginThrottle().failures(), 4);

    // A clock put back a day waits the whole delay, no longer.
    now = now.addDays(-1);
    // With the clock a day behind the last failure, the wait is the full two-second delay, not a
    // day plus two seconds.
    EXPECT_EQ(LoginThrottle().secondsToWait(now), 2);

    now = now.addDays(1).addSecs(5);
    // Five seconds after the last failure the wait is over; a correct login shows nothing and
    // resets the count to zero.
    EXPECT_TRUE(attempt("chefe").isEmpty());
    EXPECT_EQ(LoginThrottle().failures(), 0) << "a login clears the count";
}
