/*
 * Tests the main window FrmMain: its toolbar, menus, status bar, clock, office-link warning, day
 * closing, exit, backup and MDI layout. Commands reach other screens through the MainCommands
 * registry. registerAll fills it with openers that append their key to `opened`, and with a report
 * hook that appends to `reports`, so a test sees what a command would open without opening it.
 * Child browsers are FakeBrowser widgets: their object name is the form name that NEW and PRINT
 * dispatch on, and `launched` counts LaunchNew calls. SetUp builds a fresh FrmMain after clearing
 * the registry; TearDown deletes it.
 */
#include "FrmDiaria.h"
#include "FrmMain.h"
#include "MainCommands.h"
#include "TestDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

/// A browser as the other subsystems build them: a form name and a "Novo".
class FakeBrowser final : public QWidget, public NewDocumentLauncher {
public:
    // The title repeats the form name, so the Windows menu lists the child under that name.
    explicit FakeBrowser(const char *formName) { setObjectName(QString::fromLatin1(formName)); setWindowTitle(objectName()); }
    void LaunchNew() override { ++launched; }
    int launched = 0;
};

const QString notByConfig = QStringLiteral("O configuracao de systema noa permet este opcao.");

// Separators become "-", so a whole menu can be compared as one list in the order of its actions.
QStringList captions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

class FrmMainTest : public DbTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first so the database exists. The registry is then cleared so no
        // opener from an earlier test remains, and the user, server and business date are set
        // before the window is built and shown.
        DbTest::SetUp();
        MainCommands::Clear();
        AppContext.UserID = 2;
        AppContext.UserName = QStringLiteral("Ana");
        AppContext.ServerIP = QStringLiteral("192.168.1.20");
        AppContext.BusinessDate = QDate(2024, 5, 6);
        frm = new FrmMain;
    }
    void TearDown() override
    {
        // The window is deleted while the registry and database are still in place, and before the
        // next test builds its own.
        delete frm;
        MainCommands::Clear();
        DbTest::TearDown();
    }
    /// Registers a counting opener for every key.
    void registerAll()
    {
        using namespace MainCommands;
        // Each opener records the key's own text, which for ItemView is "FrmItemView.Showdialog"
        // as the expectations show. A test therefore reads exactly which screen and entry point a
        // command used.
        for (const char *key : {ItemView, InvoiceView, ExpenseView, IBTOrderViewer, ProformaView, TotalByOperator, Refresh,
                                Export, ImportSale, ExportItems, PrecosAlterados, POSOperator, PrintOption, Reports,
                                Config, Security, Printer, AddItem, ExportSaft})
            Register(QString::fromLatin1(key), [this, key] { opened << QString::fromLatin1(key); });
        // This hook and the openers capture `this`; TearDown clears them while the fixture is
        // still alive.
        SetShowReport([this](const QString &name, const Sql &sql) { reports << name + QLatin1Char('|') + sql.statement(); });
    }
    FakeBrowser *child(const char *formName)
    {
        auto *b = new FakeBrowser(formName);
        // ShowChild wraps the widget in a QMdiSubWindow, which tests reach through parentWidget().
        // The newest child is the active one that NEW and PRINT act on.
        frm->ShowChild(b);
        return b;
    }
    // Goes through the same key dispatch as pressing the toolbar button, e.g. "FECHAR" or "NEW".
    void click(const char *key) { frm->TB_ButtonClick(QString::fromLatin1(key)); }

    FrmMain *frm = nullptr;
    QStringList opened;
    QStringList reports;
};

TEST_F(FrmMainTest, FillsTheWindow)
{
    registerAll();
    frm->Showdialog();
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Tillbook / Operador: Ana"));
    EXPECT_TRUE(frm->isVisible());
    // Panel 0 shows the business date as dd/MM/yyyy: 6 May 2024 gives "06/05/2024".
    EXPECT_EQ(frm->SBPanel[0]->text(), QStringLiteral("06/05/2024"));
    EXPECT_EQ(frm->SBPanel[3]->text(), QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(frm->TmrTime->isActive());
    EXPECT_EQ(frm->TmrTime->interval(), 1000);
    // Showdialog opens the item catalogue by itself, which is why later tests clear `opened` after
    // showing the window.
    EXPECT_EQ(opened, QStringList{QStringLiteral("FrmItemView.Showdialog")}) << "the catalogue opens with the window";
    EXPECT_EQ(AppContext.ElectronicBalanceStartCode, scalar("select ElectronicBalanceStartCode from Config").toString());
    EXPECT_EQ(AppContext.ElectronicBalanceLength, scalar("select ElectronicBalanceLength from Config").toInt());

    // The clock starts from the server's time.
    const QTime server = scalar("select localtimestamp").toDateTime().time();
    const QTime shown = QTime::fromString(frm->SBPanel[1]->text(), QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(shown.isValid()) << frm->SBPanel[1]->text().toStdString();
    // Allows two seconds for the query and for timer ticks between the two readings.
    EXPECT_LE(std::abs(shown.secsTo(server)), 2);
}

TEST_F(FrmMainTest, AHeadOfficeLinkThatHoldsBackTooMuchShowsInTheStatusBarUntilItIsWithinTheLimit)
{
    // With a 1 MB limit, the WAL held back by the unread replication slot created below soon
    // exceeds it.
    exec("update Config set OfficeLinkWarnMB = 1");
    auto super = TestCluster::get().superConnect(databaseName);
    const QString slot = QStringLiteral("shop_%1").arg(databaseName);
    super->exec(Sql() << "select pg_create_logical_replication_slot(" << slot << ", 'pgoutput')");
    // The destructor drops the slot at scope exit, even when an ASSERT ends the test early, so the
    // slot does not keep retaining WAL on the cluster.
    struct DropSlot {
        PgConnection &db;
        QString slot;
        ~DropSlot() { db.exec(Sql() << "select pg_drop_replication_slot(" << slot << ")"); }
    } drop{*super, slot};
    // Some 5 MB of WAL the office has not read.
    super->exec("create table Filler as select g, repeat('x', 400) as t from generate_series(1, 10000) g");

    frm->Showdialog();
    EXPECT_TRUE(frm->TmrLink->isActive());
    // The link check is driven by TmrLink and finishes later, so the test waits up to 15 s for
    // panel 2 to fill.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frm->SBPanel[2]->text().isEmpty(); }, 15000));
    const QString shown = frm->SBPanel[2]->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("O escritorio nao recebe as vendas: o servidor ja guarda "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" para ele (limite 1 MB). Verifique a ligacao antes que o disco encha.")))
        << shown.toStdString();

    // Back within the limit (here: a larger limit; the office reading does the same): the next
    // check clears the panel.
    exec("update Config set OfficeLinkWarnMB = 100000");
    // Runs the check at once instead of waiting for the next TmrLink tick.
    frm->checkOfficeLink();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frm->SBPanel[2]->text().isEmpty(); }, 15000)) << frm->SBPanel[2]->text().toStdString();
}

TEST_F(FrmMainTest, HasTheToolbarAndMenusOfTheShop)
{
    frm->Showdialog();
    QStringList buttons;
    // The data field holds the key that TB_ButtonClick dispatches on. The tooltip is listed only
    // when it differs from the caption.
    for (const QAction *a : frm->TB->actions())
        buttons << (a->isSeparator() ? QStringLiteral("-")
                                     : a->text() + QLatin1Char('/') + a->data().toString() + QLatin1Char('/')
                                    + (a->toolTip() == a->text() ? QString() : a->toolTip()));
    EXPECT_EQ(buttons, (QStringList{
                           "Novo/NEW/", "-", "Produto/ITEMS/", "Facturas/INVOICE/", "Gastos/EXPENSE/", "Caixeras/POS/", "-",
                           "Relatorio/PRINT/", "-", "PEDIDO/IBTORDER/Pedido de transferancia", "-", "PROFORMA/PROFORMA/",
                           "REFRESH/REFRESH/Actulizar itens, precos e contas", "-",
                           "Exportar/EXPORTAR/Exportar as vendas e as gasots", "-", "Fechar Diaria/FECHAR/", "SAIR/END/"}));
    for (const QAction *a : frm->TB->actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
    }

    QStringList bar;
    for (const QAction *a : frm->menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(bar, (QStringList{"Ficheiro", "Relatorios", "Ferrementos", "Windows"}));
    EXPECT_EQ(captions(frm->MnuFile),
              (QStringList{"Produto     ", "Faturas", "Gastos", "Pedido de Transferancia", "-",
                           "Importar transicaos do outro POS", "Exportar os Itens e precos", "Exportar SAF-T (AO)", "-",
                           "Precos alterados", "-",
                           "POS", "-", "Take backup", "-", "Sair"}));
    EXPECT_EQ(captions(frm->MnuReport), (QStringList{"Relatorio de venda", "Relatorio de gastos",
                                                      "Relatorio de recebemento das facturas", "-", "Reports Manager"}));
    EXPECT_EQ(captions(frm->MnuTools),
              (QStringList{"Configuraca", "seguranca", "-", "POS Printer definition", "-", "Diaria", "-",
                           "Facturação electrónica (AGT)", "Documentos por registar na AGT"}));
    EXPECT_EQ(captions(frm->MnuWindows), (QStringList{"Cascade", "Tile horizontally", "Tile vertically"}));
    EXPECT_EQ(captions(frm->MnuInvoiceViewOption),
              (QStringList{"Correct client name", "Re-Imprimir o factura", "-", "Alterar data", "Alterar job",
                           "Alterar o nav", "-", "Fazer Devolucao", "Nota de crédito (rectificação)"}));
    EXPECT_EQ(captions(frm->MnuItemOption), QStringList{"Imprimir Label"});
    // The second action of this menu has an empty caption.
    EXPECT_EQ(captions(frm->MnuSecurityOption), (QStringList{"Reset password", ""}));
    EXPECT_EQ(captions(frm->MnuProformaOption), (QStringList{"Print Proforma", "Facturar"}));
}

TEST_F(FrmMainTest, CommandsWithoutTheirScreenAreDisabled)
{
    frm->Showdialog();
    // Nothing is registered yet, so every button whose screen is missing is disabled. NEW, FECHAR
    // and END stay enabled because they do not depend on the registry.
    for (const char *key : {"ITEMS", "INVOICE", "EXPENSE", "POS", "PRINT", "IBTORDER", "PROFORMA", "REFRESH", "EXPORTAR"})
        EXPECT_FALSE(frm->ToolButton(QString::fromLatin1(key))->isEnabled()) << key;
    for (const char *key : {"NEW", "FECHAR", "END"})
        EXPECT_TRUE(frm->ToolButton(QString::fromLatin1(key))->isEnabled()) << key;
    for (QAction *a : {frm->MnuItem, frm->MnuInvoices, frm->MneGastos, frm->MnuIBTOrder, frm->MnuImportSale,
                       frm->MnuExportItems, frm->MnuPrecosAlterados, frm->MnuPOS, frm->MnuRptSale, frm->MnuExpenseReport,
                       frm->MnuInvoiceReceiveReport, frm->MnuReportsManager, frm->MnuConfig, frm->MnuSecurity,
                       frm->MnuPritner, frm->MnuExportSaft})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction *a : {frm->mnuBackup, frm->MnEnd, frm->mnudiaria, frm->MnuCascade, frm->MnuHorizontal, frm->MnuVertical})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    // Enabled states follow what was registered when the window was built and shown, so the window
    // is rebuilt after registerAll. TearDown then deletes this new one.
    delete frm;
    frm = new FrmMain;
    registerAll();
    frm->Showdialog();
    for (const QAction *a : frm->TB->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(FrmMainTest, CommandsOpenTheirScreens)
{
    registerAll();
    frm->Showdialog();
    // Managed is needed for REFRESH, and IsAdmin for the Reports Manager.
    AppContext.Managed = true;
    AppContext.IsAdmin = true; // the Reports Manager is theirs
    opened.clear();
    for (const char *key : {"ITEMS", "INVOICE", "EXPENSE", "POS", "IBTORDER", "PROFORMA", "REFRESH"})
        click(key);
    for (QAction *a : {frm->MnuItem, frm->MnuInvoices, frm->MneGastos, frm->MnuIBTOrder, frm->MnuImportSale,
                       frm->MnuExportItems, frm->MnuPrecosAlterados, frm->MnuPOS, frm->MnuRptSale, frm->MnuReportsManager,
                       frm->MnuPritner, frm->MnuExpenseReport, frm->MnuInvoiceReceiveReport})
        a->trigger();
    // The POS button opens FrmTotalByOperator.Run, while the POS menu opens FrmPOSOperator. The
    // sales report menu opens FrmPrintOption. The expense and invoice-receipt reports go through
    // the report hook (checked below) rather than through `opened`.
    EXPECT_EQ(opened, (QStringList{"FrmItemView.Showdialog", "FrmInvoiceView.Showdialog", "FrmExpenseView.Showdialog",
                                   "FrmTotalByOperator.Run", "FrmIBTOrderViewer.Showdialog", "FrmProformaView.Run",
                                   "FrmRefresh.Showdialog", "FrmItemView.Showdialog", "FrmInvoiceView.Showdialog",
                                   "FrmExpenseView.Showdialog", "FrmIBTOrderViewer.Showdialog",
                                   "FrmImportSale.Showdialog", "FrmExportItems.Showdialog",
                                   "FrmPrecosAlterados.Showdialog", "FrmPOSOperator.Showdialog",
                                   "FrmPrintOption.Showdialog", "FrmReports.Run", "FrmPrinter.Run"}));
    EXPECT_EQ(reports, (QStringList{"A007|", "InvoicePayments|"}));
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(FrmMainTest, ACommandWithoutItsScreenSaysSo)
{
    // Without registered openers, the catalogue that normally opens with the window is skipped
    // without a message.
    frm->Showdialog();
    EXPECT_TRUE(ui->messages.isEmpty()) << "opening without a catalogue is quiet";
    AppContext.Managed = true;
    const QString missing = QStringLiteral("Este opcao noa esta disponivel neste programa.");
    for (const char *key : {"ITEMS", "INVOICE", "EXPENSE", "POS", "IBTORDER", "PROFORMA", "REFRESH"}) {
        ui->messages.clear();
        click(key);
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{missing, Ui::Icon::Warning, {}}})) << key;
    }
    // PRINT on an expense browser needs the report hook, which is not set here.
    child("FrmExpenseView");
    ui->messages.clear();
    click("PRINT");
    EXPECT_EQ(ui->texts(), QStringList{missing}) << "no report runner";
    // The right to add items is granted, but no AddItem opener exists, so NEW still reports the
    // missing screen.
    child("FrmItemView");
    ui->messages.clear();
    AppContext.CanAddNewItem = true;
    click("NEW");
    EXPECT_EQ(ui->texts(), QStringList{missing}) << "no item editor";
}

TEST_F(FrmMainTest, NovoFollowsTheActiveBrowser)
{
    registerAll();
    frm->Showdialog();
    opened.clear();

    // NEW acts on the active child's form name. With no child at all it only warns.
    click("NEW");
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Noa esta permetido!"), Ui::Icon::Warning, {}}}))
        << "no child window";

    FakeBrowser *invoices = child("FrmInvoiceView");
    ui->messages.clear();
    click("NEW");
    // Invoices need CanMakeInvoice and expenses need IsAdmin. Without the right, NEW shows an
    // error and LaunchNew is not called.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Permission denied"), Ui::Icon::Error, {}}}));
    EXPECT_EQ(invoices->launched, 0);
    AppContext.CanMakeInvoice = true;
    click("NEW");
    EXPECT_EQ(invoices->launched, 1);

    FakeBrowser *expenses = child("FrmExpenseView");
    ui->messages.clear();
    click("NEW");
    EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Permission denied")});
    AppContext.IsAdmin = true;
    click("NEW");
    EXPECT_EQ(expenses->launched, 1);
    AppContext.IsAdmin = false;

    FakeBrowser *proformas = child("FrmProformaView");
    FakeBrowser *orders = child("FrmIBTOrderViewer");
    // The order browser was added last and is active, so the proforma browser is activated
    // explicitly first.
    frm->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(proformas->parentWidget()));
    ui->messages.clear();
    click("NEW");
    EXPECT_EQ(proformas->launched, 1) << "proformas need no right";
    frm->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(orders->parentWidget()));
    click("NEW");
    EXPECT_EQ(orders->launched, 1);

    child("FrmItemView");
    ui->messages.clear();
    // On the item browser, NEW opens the AddItem opener rather than calling the browser's
    // LaunchNew, and only with CanAddNewItem.
    click("NEW");
    EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Permission denied")}) << "a new item needs Can Add/Edit Item";
    EXPECT_TRUE(opened.isEmpty());
    AppContext.CanAddNewItem = true;
    click("NEW");
    EXPECT_EQ(opened, QStringList{QStringLiteral("FrmAddItem.Run")});

    // A form name NEW does not know gets the same warning as having no child.
    child("FrmSomethingElse");
    ui->messages.clear();
    click("NEW");
    EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Noa esta permetido!")});
}

TEST_F(FrmMainTest, RelatorioFollowsTheActiveBrowser)
{
    registerAll();
    frm->Showdialog();
    opened.clear();
    // PRINT with no child, or on a proforma browser, does nothing and shows nothing.
    click("PRINT");
    child("FrmProformaView");
    click("PRINT");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(reports.isEmpty());
    child("FrmExpenseView");
    click("PRINT");
    // An expense browser prints report A007; item and invoice browsers both open FrmPrintOption.
    EXPECT_EQ(reports, QStringList{QStringLiteral("A007|")});
    child("FrmItemView");
    click("PRINT");
    child("FrmInvoiceView");
    click("PRINT");
    EXPECT_EQ(opened, (QStringList{"FrmPrintOption.Showdialog", "FrmPrintOption.Showdialog"}));
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(FrmMainTest, RightsGateConfigurationSecurityTheAuditFileAndTheReportsManager)
{
    registerAll();
    frm->Showdialog();
    opened.clear();
    frm->MnuConfig->trigger();
    frm->MnuSecurity->trigger();
    frm->MnuExportSaft->trigger();
    frm->MnuReportsManager->trigger();
    // The first round refuses all four commands.
    EXPECT_EQ(ui->messages, QList<TestUi::Message>(4, {QStringLiteral("Permission denied"), Ui::Icon::Error, {}}));
    // CanConfigure opens Configuration only; Security and the Reports Manager refuse again, which
    // gives 4 + 2 = 6 messages. IsAdmin alone then opens all four.
    AppContext.CanConfigure = true;
    frm->MnuConfig->trigger();
    frm->MnuSecurity->trigger();
    frm->MnuReportsManager->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("FrmConfig.Showdialog")});
    AppContext.IsAdmin = true;
    AppContext.CanConfigure = false;
    frm->MnuConfig->trigger();
    frm->MnuSecurity->trigger();
    frm->MnuExportSaft->trigger();
    frm->MnuReportsManager->trigger();
    EXPECT_EQ(opened, (QStringList{"FrmConfig.Showdialog", "FrmConfig.Showdialog", "FrmSecurity.Showdialog",
                                   "FrmSaftExport.Showdialog", "FrmReports.Run"}));
    EXPECT_EQ(ui->messages.size(), 6);
}

TEST_F(FrmMainTest, HeadOfficeCommandsNeedAManagedShop)
{
    registerAll();
    frm->Showdialog();
    opened.clear();
    // Each of the four head-office commands warns and opens nothing when the shop is not Managed.
    AppContext.Managed = false;
    click("REFRESH");
    click("EXPORTAR");
    frm->MnuImportSale->trigger();
    frm->MnuExportItems->trigger();
    EXPECT_EQ(ui->messages, QList<TestUi::Message>(4, {notByConfig, Ui::Icon::Warning, {}}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FrmMainTest, OnlyOperatorOneExportsAnOpenDay)
{
    registerAll();
    frm->Showdialog();
    opened.clear();
    AppContext.Managed = true;
    // NULL counts as an open day.
    exec("update Config set PreventTransactions = null");

    click("EXPORTAR");
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Tem que fechar diaria antes."), Ui::Icon::Warning, {}}}));
    EXPECT_TRUE(opened.isEmpty());

    // User 1 may export while the day is still open; other users may not.
    AppContext.UserID = 1;
    click("EXPORTAR");
    EXPECT_EQ(opened, QStringList{QStringLiteral("FrmExport.Showdialog")});

    AppContext.UserID = 2;
    // Export reads PreventTransactions from Config again and stores it in AppContext, so a day
    // closed elsewhere lets user 2 export.
    exec("update Config set PreventTransactions = 1"); // closed on another workstation
    click("EXPORTAR");
    EXPECT_TRUE(AppContext.PreventTransactions) << "read again from Config";
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(ui->messages.size(), 1);
}

TEST_F(FrmMainTest, ClosingTheDayDisablesTheButtonAndPrintsTheDaysSummary)
{
    registerAll();
    frm->Showdialog();
    QAction *button = frm->ToolButton(QStringLiteral("FECHAR"));
    const TestUi::Message question{QStringLiteral("Fechar diaria ?\r\n(Ja noa vai poder vender ou fazer gastos...)"),
                                   Ui::Icon::Warning, {}};
    // Declining the question leaves the button enabled and stores nothing.
    ui->answers = {false};
    click("FECHAR");
    EXPECT_EQ(ui->questions, QList<TestUi::Message>{question});
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(scalar("select PreventTransactions from Config").toInt(), 0);

    ui->answers = {true};
    click("FECHAR");
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Diaria fechou.\r\npode puxar a venda..."),
                                                     Ui::Icon::Information, {}}}));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("DIARIA FECHADA"));
    EXPECT_EQ(reports, QStringList{QStringLiteral("FECHO|")}) << "the day's summary";
    EXPECT_TRUE(AppContext.PreventTransactions);
    EXPECT_EQ(scalar("select PreventTransactions from Config").toInt(), 1);
    // Closing from this button clears DataUpToDate, unlike closing on the day screen.
    EXPECT_EQ(scalar("select DataUpToDate from Config").toInt(), 0);

    // Reopening the day on the day screen shows on the button at once.
    AppContext.IsAdmin = true;
    // The script runs when the day screen opens from the Diaria menu. It reopens the day as admin,
    // and the button's state and caption are restored as soon as the screen closes.
    ui->modalScripts.push_back([](QDialog &d) {
        auto &diaria = static_cast<FrmDiaria &>(d);
        diaria.ChkDiariaFechada->setChecked(false);
        diaria.CmdOK->click();
    });
    ui->answers = {true};
    frm->mnudiaria->trigger();
    EXPECT_EQ(scalar("select PreventTransactions from Config").toInt(), 0);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Fechar Diaria"));
}

TEST_F(FrmMainTest, AClosedDayShowsOnTheButtonAtOpening)
{
    exec("update Config set PreventTransactions = 1");
    frm->Showdialog();
    EXPECT_TRUE(AppContext.PreventTransactions);
    EXPECT_FALSE(frm->ToolButton(QStringLiteral("FECHAR"))->isEnabled());
    EXPECT_EQ(frm->ToolButton(QStringLiteral("FECHAR"))->text(), QStringLiteral("DIARIA FECHADA"));
}

TEST_F(FrmMainTest, AFailedCloseSaysSo)
{
    frm->Showdialog();
    // Renaming the table makes the close fail: the button stays enabled and AppContext is not set.
    exec("alter table Config rename to Config_gone");
    ui->answers = {true};
    click("FECHAR");
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Fechar diaria falhou."), Ui::Icon::Warning, {}}}));
    EXPECT_TRUE(frm->ToolButton(QStringLiteral("FECHAR"))->isEnabled());
    EXPECT_FALSE(AppContext.PreventTransactions);
}

TEST_F(FrmMainTest, TheClockRollsOver)
{
    const struct {
        qint16 h, m, s;
        const char *next;
    } cases[] = {{23, 59, 59, "00:00:00"}, {9, 4, 59, "09:05:00"}, {9, 59, 59, "10:00:00"}, {0, 0, 0, "00:00:01"}};
    for (const auto &c : cases) {
        frm->SetClock(c.h, c.m, c.s);
        frm->TmrTime_Timer();
        EXPECT_EQ(frm->SBPanel[1]->text(), QString::fromLatin1(c.next));
    }
}

TEST_F(FrmMainTest, LeavingTheProgram)
{
    frm->Showdialog();
    ui->answers = {false};
    click("END");
    EXPECT_EQ(ui->questions, (QList<TestUi::Message>{{QStringLiteral("Sair de programa?"), Ui::Icon::Question, {}}}));
    EXPECT_EQ(ui->endCount, 0);
    ui->answers = {true};
    // Confirming ends the program, which the test UI reports by throwing ProgramEnded.
    EXPECT_THROW(click("END"), ProgramEnded);
    EXPECT_THROW(frm->MnEnd->trigger(), ProgramEnded);
    // The Sair menu item and the window's close box end the program without asking, so the
    // question count stays at 2.
    EXPECT_EQ(ui->questions.size(), 2) << "Sair in the menu does not ask";
    EXPECT_THROW(frm->close(), ProgramEnded);
    EXPECT_EQ(ui->questions.size(), 2) << "nor does the close box";
}

TEST_F(FrmMainTest, CancellingTheBackupShowsNothing)
{
    frm->Showdialog();
    // An empty path from the file dialog means cancel: no backup runs and no message is shown.
    ui->files = {QString()};
    frm->mnuBackup->trigger();
    EXPECT_EQ(ui->fileDialogTitles, QStringList{QStringLiteral("Fazer Backup...")});
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(FrmMainTest, TheBackupIsADumpOfTheShopDatabase)
{
    frm->Showdialog();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loja.backup"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    ui->files = {path};
    frm->mnuBackup->trigger();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Backup feito com seccesso."), Ui::Icon::Information, {}}}));
    QFile dump(path);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    // The older file at the chosen path is replaced by the dump. Only that one file remains in the
    // folder afterwards.
    EXPECT_EQ(dump.read(5), QByteArray("PGDMP")) << "pg_dump's custom format";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("loja.backup")});
}

TEST_F(FrmMainTest, AFailedBackupSaysSoAndKeepsTheOlderOne)
{
    frm->Showdialog();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loja.backup"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    // A wrong password makes the first dump fail; the second target lies in a folder that does not
    // exist.
    adapter().SetPassword(QStringLiteral("not the password"));
    ui->files = {path, dir.filePath(QStringLiteral("no/such/folder/x.backup"))};
    frm->mnuBackup->trigger();
    frm->mnuBackup->trigger();
    EXPECT_EQ(ui->messages, QList<TestUi::Message>(2, {QStringLiteral("Backup Falho."), Ui::Icon::Error, {}}));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Both failures report an error. The older backup keeps its bytes and no stray files are left
    // beside it.
    EXPECT_EQ(old.readAll(), QByteArray("an older backup"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("loja.backup")});
}

TEST_F(FrmMainTest, TilesReallyHorizontallyAndVertically)
{
    frm->Showdialog();
    // Resizing gives the MDI area a known size for the tiling checks.
    frm->resize(1000, 800);
    QWidget *a = child("FrmA");
    QWidget *b = child("FrmB");
    const auto window = [](QWidget *w) { return w->parentWidget()->geometry(); };
    const QRect area = frm->MdiArea->viewport()->rect();

    frm->MnuHorizontal->trigger(); // one above the other
    EXPECT_EQ(window(a).width(), area.width());
    EXPECT_EQ(window(b).width(), area.width());
    EXPECT_EQ(window(a).left(), window(b).left());
    EXPECT_LT(window(a).top(), window(b).top());

    frm->MnuVertical->trigger(); // side by side
    EXPECT_EQ(window(a).height(), area.height());
    EXPECT_EQ(window(b).height(), area.height());
    EXPECT_EQ(window(a).top(), window(b).top());
    EXPECT_LT(window(a).left(), window(b).left());
    // Side by side, the two widths add up exactly to the viewport width.
    EXPECT_EQ(window(a).width() + window(b).width(), area.width());
}

TEST_F(FrmMainTest, TheWindowsMenuListsTheChildWindows)
{
    frm->Showdialog();
    child("FrmA");
    child("FrmB");
    // The Windows menu is rebuilt each time it is about to show. A separator is followed by one
    // numbered entry per child, named by its window title.
    emit frm->MnuWindows->aboutToShow();
    EXPECT_EQ(captions(frm->MnuWindows),
              (QStringList{"Cascade", "Tile horizontally", "Tile vertically", "-", "&1 FrmA", "&2 FrmB"}));
    emit frm->MnuWindows->aboutToShow();
    // Showing the menu again replaces the entries instead of adding a second copy, so the count
    // stays at 6.
    EXPECT_EQ(frm->MnuWindows->actions().size(), 6) << "listed once";
}
