#include "BasSecurity.h"
#include "FrmMain.h"
#include "FrmStartUp.h"
#include "MainCommands.h"
#include "ProgramFolder.h"
#include "TestDatabase.h"
#include "WorkstationClock.h"

#include <QComboBox>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QTest>
#include <sodium.h>

TEST(EncodePassword, BlankPasswordsGiveTheEmptyCode)
{
    EXPECT_EQ(EncodePassword(QString()), QString());
    EXPECT_EQ(EncodePassword(QStringLiteral("   ")), QString());
    EXPECT_FALSE(VerifyPassword(QString(), QString()));
    EXPECT_FALSE(VerifyPassword(QString(), QStringLiteral("  ")));
}

TEST(EncodePassword, GivesASaltedArgon2idHashThatOnlyItsPasswordMatches)
{
    const QString a = EncodePassword(QStringLiteral("segredo"));
    const QString b = EncodePassword(QStringLiteral("segredo"));
    EXPECT_TRUE(a.startsWith(QLatin1String("$argon2id$"))) << a.toStdString();
    EXPECT_TRUE(a.contains(QLatin1String("$m=2048,t=3,"))) << a.toStdString();
    EXPECT_NE(a, b) << "salted";
    EXPECT_TRUE(VerifyPassword(a, QStringLiteral("segredo")));
    EXPECT_TRUE(VerifyPassword(b, QStringLiteral("segredo")));
    EXPECT_FALSE(VerifyPassword(a, QStringLiteral("Segredo")));
    EXPECT_FALSE(VerifyPassword(a, QStringLiteral(" segredo")));
    EXPECT_FALSE(VerifyPassword(a, QStringLiteral("segredo ")));
    EXPECT_TRUE(VerifyPassword(EncodePassword(QStringLiteral(" a b ")), QStringLiteral(" a b "))) << "blanks count";
    EXPECT_TRUE(VerifyPassword(EncodePassword(QStringLiteral("ção")), QStringLiteral("ção")));
}

TEST(EncodePassword, NothingButAnArgon2idHashEverMatches)
{
    for (const char *code : {"", "segredo", "111.222.333", "$argon2i$v=19$m=2048,t=3,p=1$xx$yy", "$argon2id$garbage"})
        EXPECT_FALSE(VerifyPassword(QString::fromLatin1(code), QStringLiteral("segredo"))) << code;
}

namespace {

struct Operator {
    int id;
    const char *name;
    const char *pass;
    QVariant isAdmin = 0;
    QVariant enabled = 1;
    QVariant isCaixer = 0;
    int canMakeInvoice = 0;
    int allowMultiWh = 0;
};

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

int rightsHeld()
{
    return AppContext.CanEditItemPrice + AppContext.CanEditInvoicePrice + AppContext.CanEditItemInfo
        + AppContext.CanMakeInvoice + AppContext.CanMakeExpense + AppContext.CanConfigure
        + AppContext.ViewSalesFromDateToDate;
}

const TestUi::Message refusal{QStringLiteral("Invalid user.\r\nPemission denied."), Ui::Icon::Error,
                              QStringLiteral("Tillbk - System security")};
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
    void add(const Operator &o)
    {
        const QString code = QString::fromUtf8(o.pass).isEmpty() ? QString() : EncodePassword(QString::fromUtf8(o.pass));
        exec(Sql() << R"(insert into "user" (ID, Name, Pass, IsAdmin, Enabled, IsCaixer, CanMakeInvoice, AllowMultiWh)
                         values ()" << o.id << ", " << QString::fromUtf8(o.name) << ", " << code << ", "
                   << o.isAdmin << "::smallint, " << o.enabled << "::smallint, " << o.isCaixer << "::smallint, "
                   << o.canMakeInvoice << ", " << o.allowMultiWh << ")");
    }
    void addShopOperators()
    {
        for (const Operator &o : {
                 Operator{1, "Administrador", "admin", 0, QVariant(), 1},
                 Operator{2, "Ana", "same", 0, 1, 0, 1},
                 Operator{3, "Rui", "same", 0, 1, 0, 0},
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
        {"same", true, 2, false, 1, false, {}},  // the first row in table order wins
        {"chefe", true, 4, true, 7, false, {}},  // IsAdmin logs in even when disabled
        {"caixa", true, 7, false, 0, true, {}},
        {"nulo", false, 0, false, 0, false, {disabled}},
        {"zero", false, 0, false, 0, false, {disabled}},
        {"wrong", false, 0, false, 0, false, {refusal}},
        {" admin", false, 0, false, 0, false, {refusal}},
        {"", false, 0, false, 0, false, {refusal}}, // the empty code of "Vazio" never matches
    };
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
    EXPECT_EQ(AppContext.AllowMultiWh, 2);
    EXPECT_EQ(AppContext.DefaultWhID, 0);
}

TEST_F(LogInTest, AnEmptyTableRefusesEveryone)
{
    EXPECT_FALSE(LogIn(QStringLiteral("admin")));
    EXPECT_EQ(ui->messages, QList<TestUi::Message>{refusal});
}

TEST_F(LogInTest, AnUnreadableTableSaysTheServerIsOutOfReach)
{
    exec(R"(alter table "user" rename to user_gone)");
    EXPECT_FALSE(LogIn(QStringLiteral("admin")));
    ASSERT_EQ(ui->messages.size(), 2);
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Error);
    EXPECT_EQ(ui->messages[1], (TestUi::Message{QStringLiteral("O servidor esta fora de covertura."), Ui::Icon::Warning, {}}));
}

/// The login as the start-up screen runs it.
class StartUpLoginTest : public LogInTest {
protected:
    void SetUp() override
    {
        LogInTest::SetUp();
        MainCommands::Clear();
        const TestCluster &cluster = TestCluster::get();
        const QString source = QStringLiteral("%1:%2").arg(cluster.host).arg(cluster.port);
        AppContext.OfficeServer = source;
        QFile route(ProgramFile(QStringLiteral("Route.rt")));
        ASSERT_TRUE(route.open(QIODevice::WriteOnly));
        route.write((QStringLiteral("Loja:") + source + QLatin1Char('\\') + databaseName + QLatin1Char('\n')).toUtf8());
        route.close();
        addShopOperators();
        screen = std::make_unique<FrmStartUp>();
        screen->Showdialog();
        SetWorkstationClock([] { return QDateTime(QDate(2024, 5, 6), QTime(15, 0)); });
    }
    void TearDown() override
    {
        SetWorkstationClock({});
        screen.reset();
        delete FrmMain::Instance();
        MainCommands::Clear();
        LogInTest::TearDown();
    }
    void connectServer()
    {
        screen->CboServer->setCurrentIndex(0);
        emit screen->CboServer->activated(0);
        ASSERT_TRUE(screen->txtPass->isEnabled()) << ui->texts().join(QLatin1Char('|')).toStdString();
    }
    void typePassword(const QString &pass)
    {
        screen->txtPass->clear();
        QTest::keyClicks(screen->txtPass, pass);
        QTest::keyClick(screen->txtPass, Qt::Key_Return);
    }

    std::unique_ptr<FrmStartUp> screen;
};

TEST_F(StartUpLoginTest, EnterWithoutAServerOrWithABlankPassword)
{
    screen->txtPass->setEnabled(true); // as after a connection to an entry no longer selected
    typePassword(QStringLiteral("admin"));
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Select server first"), Ui::Icon::Warning, {}}}));

    connectServer();
    ui->messages.clear();
    typePassword(QStringLiteral("   "));
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(FrmMain::Instance(), nullptr);
}

TEST_F(StartUpLoginTest, TheApostropheNeverReachesThePasswordBox)
{
    connectServer();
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
    EXPECT_EQ(screen->txtPass->text(), QStringLiteral("wrong"));
    EXPECT_EQ(FrmMain::Instance(), nullptr);
}

TEST_F(StartUpLoginTest, AnAdministratorWhoIsACashierGetsTheMainWindow)
{
    bool saleScreen = false;
    MainCommands::Register(QString::fromLatin1(MainCommands::POSOperator), [&] { saleScreen = true; });
    connectServer();
    typePassword(QStringLiteral("chefe"));
    ASSERT_NE(FrmMain::Instance(), nullptr);
    EXPECT_TRUE(FrmMain::Instance()->isVisible());
    EXPECT_EQ(FrmMain::Instance()->windowTitle(), QStringLiteral("Tillbook / Operador: Chefe"));
    EXPECT_FALSE(saleScreen);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_FALSE(AppContext.LocalIP.isEmpty());
    EXPECT_FALSE(QHostAddress(AppContext.LocalIP).isNull());
}

TEST_F(StartUpLoginTest, ACashierGetsTheSaleScreen)
{
    int saleScreens = 0;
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
        screen->show();
        typePassword(QStringLiteral("same"));
        ASSERT_NE(FrmMain::Instance(), nullptr);
        EXPECT_EQ(scalar("select PreventTransactions from Config").toInt(), c.preventAfter) << c.time.toString().toStdString();
        // The main window reads the day's state from Config when it opens.
        EXPECT_EQ(AppContext.PreventTransactions, c.preventAfter == 1) << c.time.toString().toStdString();
        delete FrmMain::Instance();
    }
}
