// Files a shop may be handed: broken, foreign, hostile or simply already imported. For each, the
// refresh and the import say what is wrong and where, and the shop's items, prices, taxes and
// documents stay as they were (or change exactly as the file says).
#include "Decimal.h"
#include "DocumentSigner.h"
#include "ExchangeTestBase.h"
#include "FrmImportSale.h"
#include "FrmRefresh.h"
#include "MasterDataFile.h"
#include "SalesExport.h"
#include "SignatureChain.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

// The second line of every failed refresh message, after the line that states the failure.
const QString NothingChanged = QStringLiteral("Nada foi alterado: a loja continua a vender com os dados anteriores.");
// The last line of every failed file refresh message, after NothingChanged.
const QString FileRefreshFailed = QStringLiteral("Operacao falhou (CreateRefreshTmpTables 0), contact informatica.");

// Builds files of each kind a shop can be handed, spoils them with SQL, and drives the refresh and
// import screens, whose messages are collected in ui->messages.
class HostileFilesTest : public ExchangeDbTest {
protected:
    void writeMasterFile(const QString &file) { writeOfficeMasterFile(file); }

    // Works the refresh screen as a user would: choose the file option, enter the path, then press
    // Start; the outcome is read from ui->messages afterwards.
    void refreshFrom(const QString &file)
    {
        FrmRefresh screen;
        screen.Showdialog();
        choose(screen, "OptFile");
        setFile(screen, file);
        screen.Start();
    }

    /// The sales file of `day` as the installation `installation` writes it (this shop's data,
    /// under another name when `installation` is not this shop's).
    void salesFile(const QString &file, const QString &installation, const QDate &day)
    {
        // InstallationID is swapped only while the file is written, so the export is stamped with
        // the given origin, and it is set back at once so the shop keeps its own identity for the
        // checks that follow.
        const QString own = scalar("select InstallationID from Config").toString();
        exec(Sql() << "update Config set InstallationID = " << installation);
        (void)SalesExport::Write(file, Settings::exchangePassword(), ProgramFile(QStringLiteral("Export")), adapter(), day);
        exec(Sql() << "update Config set InstallationID = " << own);
    }

    void importFrom(const QString &file)
    {
        FrmImportSale screen;
        screen.Showdialog();
        setFile(screen, file);
        screen.Start();
    }

    /// Runs SQL on a file the way someone preparing a hostile file would.
    void spoil(const QString &file, const QStringList &statements)
    {
        // Opened ReadWrite because the screens open what they are handed read-only, and these
        // statements must change the file.
        auto f = ExchangeFile::open(file, Settings::exchangePassword(), ExchangeFile::Access::ReadWrite);
        for (const QString &s : statements)
            f->exec(s);
    }

    // Shortens the file to `keep` bytes; 0 leaves an empty file, and half the size leaves a
    // truncated one.
    static void cut(const QString &file, qint64 keep)
    {
        QFile f(file);
        ASSERT_TRUE(f.resize(keep));
    }

    // Leaves a file at this path that is keyed with a different password, so opening it with the
    // exchange password must fail.
    void anotherKey(const QString &file)
    {
        ExchangeFile::makeTemplate(file, QStringLiteral("not the exchange password"));
    }
};

TEST_F(HostileFilesTest, ABrokenMasterFileChangesNothingAndSaysWhatAndWhere)
{
    const QString file = path(QStringLiteral("master.mdb"));
    struct Case {
        const char *what;
        std::function<void()> spoilIt;
        QString message; ///< the failure; the rest of the text is the same for every case
    };
    // Each case spoils a freshly written master file in one way and expects the first line of the
    // message that the refresh shows.
    const QList<Case> cases{
        {"missing table", [&] { spoil(file, {QStringLiteral("drop table TaxTableEntry")}); },
         QStringLiteral("O ficheiro noa tem a tabela TaxTableEntry.")},
        {"missing column",
         [&] {
             // Item is rebuilt with every column except TaxID, using copy, drop and rename, so the
             // table is still there but one column is missing.
             spoil(file, {QStringLiteral("create table Item2 as select ID, Code, Name, Description2, Reference, ColorID, Pack, "
                                         "Price, Cost, FamilyID, Enabled, Guarantee, GuaranteeDays from Item"),
                          QStringLiteral("drop table Item"), QStringLiteral("alter table Item2 rename to Item")});
         },
         QStringLiteral("A tabela Item do ficheiro noa tem a coluna TaxID.")},
        {"duplicate code", [&] { spoil(file, {QStringLiteral("update Item set Code = 'Dup' where ID in (1, 2)")}); },
         QStringLiteral("Os dados do escritorio tem o codigo \"Dup\" em dois produtos (1 e 2).")},
        {"an item's number twice",
         [&] {
             // A copy of the row with ID 3 is added under a new code, so the ID repeats while
             // every code stays unique, and the ID check rather than the code check must catch it.
             spoil(file, {QStringLiteral("create table Item2 as select * from Item"),
                          QStringLiteral("insert into Item2 select * from Item where ID = 3"),
                          QStringLiteral("update Item2 set Code = 'OUTRO' where rowid = (select max(rowid) from Item2)"),
                          QStringLiteral("drop table Item"), QStringLiteral("alter table Item2 rename to Item")});
         },
         QStringLiteral("Os dados do escritorio tem o ID 3 duas vezes na tabela Item.")},
        {"an item's price twice in a warehouse",
         [&] {
             // The price row for warehouse 1 and item 3 is duplicated, so the same item appears
             // twice in one warehouse.
             spoil(file, {QStringLiteral("create table Wh_Item2 as select * from Wh_Item"),
                          QStringLiteral("insert into Wh_Item2 select * from Wh_Item where WhID = 1 and ItemID = 3"),
                          QStringLiteral("drop table Wh_Item"), QStringLiteral("alter table Wh_Item2 rename to Wh_Item")});
         },
         QStringLiteral("Os dados do escritorio tem o produto 3 duas vezes no armazem 1 na tabela Wh_Item.")},
        {"bad date",
         [&] { spoil(file, {QStringLiteral("update TaxTableEntry set Expiration = '2024-02-30' where ID = 1")}); },
         QStringLiteral("A tabela TaxTableEntry do ficheiro, linha 1, coluna Expiration: o valor \"2024-02-30\" noa e uma "
                        "data.")},
        {"a tax without its rate",
         [&] { spoil(file, {QStringLiteral("update TaxTableEntry set Percentagem = null where ID = 1")}); },
         QStringLiteral("Os dados do escritorio tem o imposto 1 (NOR) sem uma percentagem valida (vazia) na tabela "
                        "TaxTableEntry.")},
        {"an item naming a tax the file lacks",
         [&] { spoil(file, {QStringLiteral("update Item set TaxID = 99 where ID = 5")}); },
         QStringLiteral("O produto 5 dos dados do escritorio tem o imposto 99 que noa esta na tabela de impostos "
                        "(TaxTableEntry).")},
        {"a view",
         [&] {
             // The view yields endless rows. It must be refused as a view before any row is read,
             // otherwise the refresh would never end.
             spoil(file, {QStringLiteral("drop table Item"),
                          QStringLiteral("create view Item as with recursive r(n) as (select 1 union all select n + 1 from r) "
                                         "select n as ID, 'C' || n as Code, 'N' as Name, null as Description2, null as Reference, "
                                         "null as ColorID, null as Pack, 1 as Price, 1 as Cost, null as FamilyID, 1 as Enabled, "
                                         "null as Guarantee, null as GuaranteeDays, 1 as TaxID from r")});
         },
         QStringLiteral("A tabela Item do ficheiro e uma vista, noa uma tabela: o ficheiro foi recusado.")},
        {"empty", [&] { cut(file, 0); }, QStringLiteral("O ficheiro %1 esta vazio.").arg(file)},
        {"truncated", [&] { cut(file, QFileInfo(file).size() / 2); },
         QStringLiteral("O ficheiro %1 esta danificado ou incompleto (cortado): peca outro ficheiro.").arg(file)},
        {"wrong key", [&] { anotherKey(file); },
         QStringLiteral("O ficheiro %1 noa abre com a senha dos ficheiros de troca (Exchange/Password), ou noa e um "
                        "ficheiro de troca.")
             .arg(file)},
    };
    // The state is taken once, before any case, and every failed refresh must leave it unchanged.
    const QString before = shopState();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written again for each case, so only that case's damage is present.
        writeMasterFile(file);
        c.spoilIt();
        ui->messages.clear();
        refreshFrom(file);
        // One warning made of three lines joined by \r\n: the case's failure, then NothingChanged,
        // then FileRefreshFailed.
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{c.message + QStringLiteral("\r\n") + NothingChanged
                                                              + QStringLiteral("\r\n") + FileRefreshFailed,
                                                          Ui::Icon::Warning,
                                                          {}}}));
        EXPECT_EQ(shopState(), before) << "the shop sells with its former data";
        EXPECT_EQ(ui->endCount, 0);
        // The catalogue command registered by the base fixture is not run after a failed refresh.
        EXPECT_EQ(catalogueOpened, 0);
    }

    // the file as the office wrote it, with an item whose identifier needs 32 bits
    writeMasterFile(file);
    // ID 40000 is above 32767, the largest smallint, so the refresh must carry item IDs at 32
    // bits; its warehouse price row is added alongside the item.
    spoil(file, {QStringLiteral("insert into Item (ID, Code, Name, Pack, Price, Cost, FamilyID, Enabled, TaxID) "
                                "values (40000, 'BIG40000', 'ITEM 40000', 'UN', 12.5, 10, 1, 1, 1)"),
                 QStringLiteral("insert into Wh_Item (WhID, ItemID, QtD, Custo, Preco) values (1, 40000, 3, 10, 12.5)")});
    ui->messages.clear();
    refreshFrom(file);
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].text.startsWith(QStringLiteral("Operation Complete.\r\nProdutos novos: ")))
        << ui->messages[0].text.toStdString();
    // The new item's price comes through as 12.50, with tax 1 at 14.0000 percent.
    EXPECT_EQ(scalar("select Price::text || ' ' || IVAPercent::text from VwWhItem where WhID = 1 and ID = 40000").toString(),
              QStringLiteral("12.50 14.0000"));
}

TEST_F(HostileFilesTest, TheImportKnowsEachDocumentByItsOriginAndRefusesWhatItCannotTake)
{
    // a day of two identical sales (two customers buying the same thing) of an item whose
    // identifier needs 32 bits
    const QDate day = AppContext.BusinessDate.addDays(-40);
    // ID 40000 does not fit a smallint, so the export and the import both have to carry it at 32
    // bits.
    exec("insert into Item (ID, Code, Name, Price, Cost, TaxID) values (40000, 'BIG40000', 'ITEM 40000', 12.5, 10, 1)");
    // Two identical sales: 12.5 plus 1.75 of tax at 14 % gives 14.25 each, and 28.50 together in
    // the twoSales message.
    for (int sale = 0; sale < 2; ++sale) {
        const qint64 header = scalar(Sql() << "insert into Header (Date, InvoiceTypeID, AccountID, UserID, WhID, Total) "
                                              "values (" << day << ", 1, 1, 2, 1, 14.25) returning ID")
                                  .toLongLong();
        exec(Sql() << "insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, TaxPercentage, TaxAmount, LineTotal) "
                      "values (" << header << ", 40000, 1, 12.5, 14, 1.75, 14.25)");
    }
    const QString own = path(QStringLiteral("own.mdb"));
    const QString till1 = path(QStringLiteral("till1.mdb"));
    const QString till2 = path(QStringLiteral("till2.mdb"));
    // The same day's sales are written three times: under this shop's own ID, and as if from
    // TILL-1 and from TILL-2.
    salesFile(own, scalar("select InstallationID from Config").toString(), day);
    salesFile(till1, QStringLiteral("TILL-1"), day);
    salesFile(till2, QStringLiteral("TILL-2"), day);
    const QString oldLayout = path(QStringLiteral("old.mdb"));
    const QString view = path(QStringLiteral("view.mdb"));
    const QString otherKey = path(QStringLiteral("otherkey.mdb"));
    // Copies of till1 are spoiled: one loses its Origin table, one has Sales_1 replaced by an
    // endless view, and a third file has another key.
    QFile::copy(till1, oldLayout);
    spoil(oldLayout, {QStringLiteral("drop table Origin")});
    QFile::copy(till1, view);
    spoil(view, {QStringLiteral("drop table Sales_1"),
                 QStringLiteral("create view Sales_1 as with recursive r(n) as (select 1 union all select n + 1 from r) "
                                "select n as HeaderID, n as LineID from r")});
    anotherKey(otherKey);
    const QString twoSales = QStringLiteral("Ja esta...\r\n2 documentos, 2 linhas, total 28.50 Kz; 0 gastos, .00 Kz.");

    struct Case {
        const char *what;
        QString file;
        QString message;
        Ui::Icon icon;
        qint64 newDocuments;
    };
    // The order matters. till1 is imported once with 2 new documents; the second import of the
    // same file finds both already imported. till2 holds the same sales under another origin, so
    // its documents are new again.
    const QList<Case> cases{
        {"this shop's own file", own,
         QStringLiteral("O ficheiro %1 foi exportado por esta loja (LOJA CENTRAL): noa pode ser importado aqui.").arg(own),
         Ui::Icon::Warning, 0},
        {"the old layout, which does not say where it comes from", oldLayout,
         QStringLiteral("O ficheiro %1 noa diz de que loja vem: foi feito por uma versao antiga do programa. Exporte o dia "
                        "outra vez na loja de origem.")
             .arg(oldLayout),
         Ui::Icon::Warning, 0},
        {"a view", view, QStringLiteral("A tabela Sales_1 do ficheiro e uma vista, noa uma tabela: o ficheiro foi recusado."),
         Ui::Icon::Warning, 0},
        {"wrong key", otherKey,
         QStringLiteral("O ficheiro %1 noa abre com a senha dos ficheiros de troca (Exchange/Password), ou noa e um "
                        "ficheiro de troca.")
             .arg(otherKey),
         Ui::Icon::Warning, 0},
        {"two identical sales", till1, twoSales, Ui::Icon::Information, 2},
        {"the same file twice", till1,
         QStringLiteral("Ja esta...\r\n0 documentos, 0 linhas, total .00 Kz; 0 gastos, .00 Kz.\r\n"
                        "2 documentos e gastos do ficheiro ja tinham sido importados."),
         Ui::Icon::Information, 0},
        {"the same sales from another till", till2, twoSales, Ui::Icon::Information, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = shopState();
        const qint64 documents = count("select count(*) from Header");
        ui->messages.clear();
        importFrom(c.file);
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{c.message, c.icon, {}}}));
        // shopState is compared only when nothing new is expected, because a successful import
        // adds documents.
        if (c.newDocuments == 0)
            EXPECT_EQ(shopState(), before);
        EXPECT_EQ(count("select count(*) from Header"), documents + c.newDocuments);
    }
    // each till's documents in a series of its own, signed in it, with the item of 32 bits
    EXPECT_EQ(scalar("select string_agg(CodigoSystema, ',' order by CodigoSystema) from Header where OriginID is not null")
                  .toString(),
              QStringLiteral("FT I1-%1/1,FT I1-%1/2,FT I2-%1/1,FT I2-%1/2").arg(day.year()));
    // Two sales from each of two tills give four imported lines of item 40000.
    EXPECT_EQ(count("select count(*) from InvoiceLine l join Header h on h.ID = l.InvoiceID "
                    "where h.OriginID is not null and l.ItemID = 40000"),
              4);
    // The whole signature chain, imported documents included, verifies with the cluster's signing
    // key; an empty result means no document failed.
    EXPECT_TRUE(SignatureChain::verify(adapter(), DocumentSigner::fromFile(TestCluster::get().signingKey)).isEmpty());
}

TEST_F(HostileFilesTest, ASecondImportWhileOneRunsIsRefusedAndAnOlderDayAfterANewerOne)
{
    const QString file = path(QStringLiteral("till.mdb"));
    const QDate day = scalar("select max(Date) from Header").toDate();
    salesFile(file, QStringLiteral("TILL-1"), day);
    const QString before = shopState();
    {
        // Another session takes the advisory lock that the expected message shows the import uses,
        // so this import finds one already running.
        auto other = TestCluster::get().superConnect(databaseName);
        other->exec(Sql("select pg_advisory_lock(hashtext('tillbook.ImportSales'))"));
        importFrom(file);
    }
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Outra importacao de vendas esta a correr noutro posto: tente de novo "
                                                     "quando acabar.",
                                                     Ui::Icon::Warning,
                                                     {}}}));
    EXPECT_EQ(shopState(), before);

    // the series of an origin runs in date order: a day older than one imported is refused
    const QDate earlier = scalar(Sql() << "select max(Date) from Header where Date < " << day).toDate();
    ASSERT_TRUE(earlier.isValid());
    const QString older = path(QStringLiteral("older.mdb"));
    salesFile(older, QStringLiteral("TILL-1"), earlier);
    ui->messages.clear();
    // The newer day is imported first, and only one message is expected from it, so the older day
    // can then be refused.
    importFrom(file);
    EXPECT_EQ(ui->messages.size(), 1);
    const QString afterFirst = shopState();
    ui->messages.clear();
    importFrom(older);
    // The refusal uses the Error icon, gives both days as dd/MM/yyyy, and leaves the state the
    // first import left.
    EXPECT_EQ(ui->messages,
              (QList<TestUi::Message>{{QStringLiteral("O ficheiro tem documentos do dia %1, mas ja foram importados "
                                                      "documentos de LOJA CENTRAL do dia %2: importe os ficheiros pela "
                                                      "ordem dos dias.")
                                           .arg(earlier.toString(QStringLiteral("dd/MM/yyyy")),
                                                day.toString(QStringLiteral("dd/MM/yyyy"))),
                                       Ui::Icon::Error,
                                       {}}}));
    EXPECT_EQ(shopState(), afterFirst);
}

TEST_F(HostileFilesTest, CancelLeavesTheShopAsItWasEvenWhileTheServerIsBusy)
{
    const QString master = path(QStringLiteral("master.mdb"));
    writeMasterFile(master);
    const QString sales = path(QStringLiteral("till.mdb"));
    salesFile(sales, QStringLiteral("TILL-1"), scalar("select max(Date) from Header").toDate());
    const QString before = shopState();
    // another session keeps the staging tables: each job waits on the server when Cancel comes
    auto other = TestCluster::get().superConnect(databaseName);
    // An open transaction holds access exclusive locks on both staging tables, so each job is
    // blocked on the server when Cancel is pressed.
    other->exec(Sql("begin"));
    other->exec(Sql("lock table Tmp_Main_Svr_Items, _Tmp_SaleFromAccess in access exclusive mode"));
    {
        FrmRefresh screen;
        screen.Showdialog();
        choose(screen, "OptFile");
        setFile(screen, master);
        // Cancel is clicked 300 ms into Start, while the refresh is waiting on the locked table.
        QTimer::singleShot(300, screen.findChild<QPushButton *>(QStringLiteral("CmdCancel")), &QPushButton::click);
        screen.Start();
        // Cancel stops the work but leaves the screen open.
        EXPECT_TRUE(screen.isVisible()) << "Cancel stops the work, not the window";
    }
    {
        FrmImportSale screen;
        screen.Showdialog();
        setFile(screen, sales);
        QTimer::singleShot(300, screen.findChild<QPushButton *>(QStringLiteral("CmdCancel")), &QPushButton::click);
        screen.Start();
        EXPECT_TRUE(screen.isVisible());
    }
    // Rolling back releases the locks held by the other session.
    other->exec(Sql("rollback"));
    // The refresh warns that it was cancelled and that nothing changed; the import reports its
    // cancellation with the Information icon.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Actualizacao cancelada.\r\n") + NothingChanged, Ui::Icon::Warning, {}},
                                                    {"Importacao cancelada: nada foi importado.", Ui::Icon::Information, {}}}));
    EXPECT_EQ(shopState(), before);
}

} // namespace
