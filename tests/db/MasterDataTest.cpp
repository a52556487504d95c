// Master data procedures, expenses, transfer orders, changed prices and the dbo functions.
#include "DbCalls.h"
#include "TestDatabase.h"

#include <QDate>

class MasterDataTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        (void)adapter().query("select 1");
    }
};

TEST_F(MasterDataTest, NewItemIsAnnouncedKeptInEveryWarehouseAndDuplicatesAreRefused)
{
    const QList<qint32> ids = announcedIds(callOf("AddItem", {QStringLiteral("NOVO1"), QStringLiteral("PRODUTO NOVO"), 2}));
    ASSERT_EQ(ids.size(), 1);
    Sql item;
    item << "select count(*) from VwWhItem where ID = " << ids.first() << " and Code = " << QStringLiteral("NOVO1");
    // The new item gets one VwWhItem row per warehouse.
    EXPECT_EQ(scalar(item).toInt(), scalar("select count(*) from WH").toInt());
    Sql tax;
    tax << "select IVAPercent from VwWhItem where ID = " << ids.first() << " limit 1";
    EXPECT_DOUBLE_EQ(scalar(tax).toDouble(), 14) << "the standard rate";

    const struct {
        QVariantList args;
        QString text;
    } refused[] = {
        {{QStringLiteral("NOVO1"), QStringLiteral("OUTRO"), 2}, QStringLiteral("O codigo \"NOVO1\" ja existe (produto %1).").arg(ids.first())},
        {{QStringLiteral("5601234000016"), QStringLiteral("OUTRO"), 2}, QStringLiteral("O codigo \"5601234000016\" ja e um codigo de barras do produto 1.")},
        {{QString(), QStringLiteral("OUTRO"), 2}, QStringLiteral("O codigo do produto e obrigatorio.")},
        {{QStringLiteral("NOVO2"), QStringLiteral("OUTRO"), 999}, QStringLiteral("A familia 999 noa existe.")},
    };
    for (const auto &r : refused) {
        QString error;
        EXPECT_TRUE(announcedIds(callOf("AddItem", r.args), &error).isEmpty());
        EXPECT_EQ(error, r.text);
    }
}

TEST_F(MasterDataTest, WarehousesFamiliesAndAccountsRefuseDuplicateNames)
{
    // While Config says Managed, a shop may not add warehouses.
    EXPECT_EQ(failureOf([&] { exec(callOf("AddWarehouse", {QStringLiteral("LOJA NOVA")})); }),
              QStringLiteral("Os armazens desta loja sao geridos pelo escritorio: tem que fazer refresh."));
    exec("update Config set Managed = 0");
    const QList<qint32> wh = announcedIds(callOf("AddWarehouse", {QStringLiteral("LOJA NOVA")}));
    ASSERT_EQ(wh.size(), 1);
    Sql items;
    items << "select count(*) from Wh_Item where WhID = " << wh.first();
    // A new warehouse gets a Wh_Item row for every item.
    EXPECT_EQ(scalar(items).toInt(), scalar("select count(*) from Item").toInt());
    Sql active;
    active << "select Active from WH where ID = " << wh.first();
    // Active stays null, so the new warehouse starts out not enabled.
    EXPECT_TRUE(scalar(active).isNull()) << "enabled later in the configuration";

    const struct {
        const char *procedure;
        QString name;
        QString text;
    } duplicates[] = {
        {"AddWarehouse", QStringLiteral("loja central"), QStringLiteral("Ja existe um armazem com o nome \"loja central\".")},
        {"AddNewItemFamily", QStringLiteral("Bebidas "), QStringLiteral("Ja existe uma familia com o nome \"Bebidas\".")},
        {"AddAccount", QStringLiteral("TRANSPORTE"), QStringLiteral("Ja existe uma conta com o nome \"TRANSPORTE\" (conta 2).")},
    };
    for (const auto &d : duplicates)
        EXPECT_EQ(failureOf([&] { exec(callOf(d.procedure, {d.name})); }), d.text) << d.procedure;

    // Fresh names pass for families and accounts alike.
    exec(callOf("AddNewItemFamily", {QStringLiteral("FERRAGENS")}));
    EXPECT_EQ(scalar("select count(*) from Family where Name = 'FERRAGENS'").toInt(), 1);
    exec(callOf("AddAccount", {QStringLiteral("SEGURANCA")}));
    // a new account is an enabled expense account, so the expense editor lists it at once
    EXPECT_EQ(scalar("select count(*) from Account where Name = 'SEGURANCA' and Active = 1 and ID > 1 and AccounTypeID = 3").toInt(), 1);
}

TEST_F(MasterDataTest, AlterItemFollowsTheManagedRulesAndRecordsPriceChanges)
{
    // Alters item 3 in warehouse 2 and returns the error text, empty on success.
    const auto alter = [&](const QString &code, const QString &name, int family, int enabled, double price) {
        return failureOf([&] { exec(callOf("AlterItem", {2, 3, code, name, family, enabled, price})); });
    };
    const QString code = scalar("select Code from Item where ID = 3").toString();
    const QString name = scalar("select Name from Item where ID = 3").toString();
    const double old = scalar("select Price from Wh_Item where WhID = 2 and ItemID = 3").toDouble();

    // managed shop: only the price, and only upwards
    EXPECT_EQ(alter(code, QStringLiteral("OUTRO NOME"), 1, 1, old), QStringLiteral("Este produto e gerido pelo escritorio: so o preco pode ser alterado."));
    // A managed shop may not lower a price.
    EXPECT_EQ(alter(code, name, 1, 1, old - 1), QStringLiteral("O preco novo noa pode ser minor de preco antigo."));
    EXPECT_EQ(alter(code, name, 1, 1, old + 100), QString());
    EXPECT_DOUBLE_EQ(scalar("select Price from Wh_Item where WhID = 2 and ItemID = 3").toDouble(), old + 100);
    // Only warehouse 2's price changes.
    EXPECT_DOUBLE_EQ(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 3").toDouble(), old) << "other warehouses keep theirs";

    // The raise is recorded with its warehouse, old and new price.
    Recordset changed = query("select * from ReadChangedPrices() where ItemID = 3");
    ASSERT_EQ(changed.recordCount(), 1);
    changed.moveFirst();
    EXPECT_EQ(changed.text("Code"), code);
    EXPECT_EQ(changed.text("Wh"), QStringLiteral("LOJA VIANA"));
    EXPECT_DOUBLE_EQ(changed.number("OldPrice"), old);
    EXPECT_DOUBLE_EQ(changed.number("NewPrice"), old + 100);

    // the editor sends names cleaned of apostrophes: the stored name stays as it is
    exec("update Item set Name = 'SUMO D''ORO' where ID = 4");
    EXPECT_EQ(failureOf([&] {
                  // A call whose name differs from the stored one only by its apostrophe succeeds,
                  // and the stored name is kept.
                  exec(callOf("AlterItem", {1, 4, QStringLiteral("000004"), QStringLiteral("SUMO DORO"), 1, 1, 99999}));
              }),
              QString());
    EXPECT_EQ(scalar("select Name from Item where ID = 4").toString(), QStringLiteral("SUMO D'ORO"));

    // unmanaged: code, name, family and flag change; a price back to the old one is no net change
    exec("update Config set Managed = 0");
    EXPECT_EQ(alter(QStringLiteral("X3"), QStringLiteral("NOVO NOME"), 2, 0, old), QString());
    Recordset item = query("select * from Item where ID = 3");
    item.moveFirst();
    EXPECT_EQ(item.text("Code"), QStringLiteral("X3"));
    EXPECT_EQ(item.number("FamilyID"), 2);
    EXPECT_EQ(item.number("Enabled"), 0);
    // No change is reported for item 3 any more, although one was reported above.
    EXPECT_EQ(scalar("select count(*) from ReadChangedPrices() where ItemID = 3").toInt(), 0);
    // Unmanaged shops still refuse a code another item uses.
    EXPECT_EQ(alter(QStringLiteral("000001"), QStringLiteral("N"), 2, 1, old), QStringLiteral("O codigo \"000001\" ja existe (produto 1)."));
    EXPECT_EQ(alter(QStringLiteral("X3"), QStringLiteral("N"), 2, 1, -1), QStringLiteral("Preco invalido."));
}

TEST_F(MasterDataTest, APriceChangeBelongsToItsItemsRowInAWarehouseAndGoesWithIt)
{
    // A fresh item with rows in warehouses 1 and 2 only; warehouse 3 has no row for it.
    const int item = scalar("insert into Item (Code, Name) values ('PC-1', 'HISTORICO') returning ID").toInt();
    exec(Sql() << "insert into Wh_Item (WhID, ItemID, Price) values (1, " << item << ", 10), (2, " << item << ", 10)");
    // The third change, for item 3, shows that deleting this item leaves other items' changes
    // alone.
    exec(Sql() << "insert into PriceChange (ItemID, WhID, OldPrice, NewPrice, Source) values (" << item
               << ", 1, 10, 11, 'Teste'), (" << item << ", 2, 10, 12, 'Teste'), (3, 2, 1, 2, 'Teste')");
    // Lists the warehouses that hold changes for the item, e.g. "1,2".
    const Sql changes = Sql() << "select string_agg(WhID::text, ',' order by WhID) from PriceChange where ItemID = " << item;

    // one statement's rows are refused together when one names no row
    EXPECT_EQ(failureOf([&] {
                  // One row of the statement names warehouse 3, which has no row for the item, and
                  // both rows are refused.
                  exec(Sql() << "insert into PriceChange (ItemID, WhID, OldPrice, NewPrice, Source) values (" << item
                             << ", 1, 11, 13, 'Teste'), (" << item << ", 3, 10, 11, 'Teste')");
              }),
              QStringLiteral("O produto %1 nao existe no armazem 3: a alteracao de preco nao foi registada.").arg(item));
    EXPECT_EQ(failureOf([&] { exec(Sql() << "update PriceChange set WhID = 3 where ItemID = " << item << " and WhID = 2"); }),
              QStringLiteral("O produto %1 nao existe no armazem 3: a alteracao de preco nao foi registada.").arg(item));
    // A Wh_Item row with recorded changes may not change its warehouse.
    EXPECT_EQ(failureOf([&] { exec(Sql() << "update Wh_Item set WhID = 3 where ItemID = " << item << " and WhID = 2"); }),
              QStringLiteral("O produto %1 do armazem 2 tem alteracoes de preco: nao pode mudar de numero.").arg(item));
    EXPECT_EQ(scalar(changes).toString(), QStringLiteral("1,2"));

    // a row that goes takes its changes; the item takes the rest
    exec(Sql() << "delete from Wh_Item where WhID = 1 and ItemID = " << item);
    EXPECT_EQ(scalar(changes).toString(), QStringLiteral("2"));
    // Deleting the item takes the rest, so the list becomes null.
    exec(Sql() << "delete from Item where ID = " << item);
    EXPECT_TRUE(scalar(changes).isNull());
    EXPECT_EQ(scalar("select count(*) from PriceChange where ItemID = 3").toInt(), 1) << "other items keep theirs";
}

TEST_F(MasterDataTest, ExpensesAreAnnouncedOnTheBusinessDayAndRefusedWhenTheDayIsClosed)
{
    // Posts an expense of 2500.5 to account 4.
    const QList<qint32> ids = announcedIds(callOf("POST_EXPENSES", {4, 2500.5, QStringLiteral("Almoco"), 1, 1, 1}));
    ASSERT_EQ(ids.size(), 1);
    Sql q;
    q << "select * from VwExpense where ID = " << ids.first();
    Recordset rs = query(q);
    ASSERT_EQ(rs.recordCount(), 1);
    rs.moveFirst();
    EXPECT_EQ(rs.value("Date").toDate(), QDate::currentDate());
    EXPECT_DOUBLE_EQ(rs.number("Value"), 2500.5);
    EXPECT_EQ(rs.text("AccountName"), QStringLiteral("ALIMENTACAO"));
    EXPECT_EQ(rs.text("TransType"), QStringLiteral("Saida de caixa"));

    QString error;
    // A zero value is refused.
    EXPECT_TRUE(announcedIds(callOf("POST_EXPENSES", {4, 0, QStringLiteral("x"), 1, 1, 1}), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("O valor e obrigatorio."));
    // PreventTransactions closes the day for expenses.
    exec("update Config set PreventTransactions = 1");
    EXPECT_TRUE(announcedIds(callOf("POST_EXPENSES", {4, 10, QStringLiteral("x"), 1, 1, 1}), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Diaria fechada."));
}

TEST_F(MasterDataTest, TransferOrderIsCreatedAndReSavedUnderTheSameNumber)
{
    // Record 0 creates an order and an existing id re-saves it; the handler appends the lines and
    // commits only when none failed.
    const auto save = [&](int recordId, int to, const QString &note, const QList<QPair<int, double>> &lines) {
        Transaction t;
        int id = 0;
        QObject::connect(&t, &Transaction::ReturnIDReceived, [&](qint32 announced) {
            id = announced;
            for (const auto &l : lines)
                t.ExecQuery(callOf("AppendIBTOrderLine", {announced, l.first, l.second}));
            if (!t.InError())
                t.CommitAll();
        });
        EXPECT_TRUE(t.Connect());
        t.ExecQuery(callOf("ConfirmIBTOrder", {recordId, to, note}));
        EXPECT_FALSE(t.InError()) << t.ErrorDescription().toStdString();
        return id;
    };
    const int id = save(0, 2, QStringLiteral("Pedido"), {{1, 10}, {2, 2.5}});
    ASSERT_GT(id, 0);
    // The re-save keeps the number and replaces the lines, leaving only item 2 with 4.
    EXPECT_EQ(save(id, 3, QStringLiteral("Pedido revisto"), {{2, 4}}), id);

    Sql q;
    q << "select * from VwFullIBTOrder where ID = " << id;
    Recordset rs = query(q);
    ASSERT_EQ(rs.recordCount(), 1) << "the old lines are gone";
    rs.moveFirst();
    EXPECT_EQ(rs.number("ToWHID"), 3);
    EXPECT_EQ(rs.text("ToWhName"), QStringLiteral("ARMAZEM CENTRAL"));
    EXPECT_EQ(rs.text("Note"), QStringLiteral("Pedido revisto"));
    EXPECT_EQ(rs.value("Date").toDate(), QDate::currentDate());
    EXPECT_EQ(rs.text("ItemCode"), QStringLiteral("000002"));
    EXPECT_DOUBLE_EQ(rs.number("Qty"), 4);

    // an order without lines is still listed, with empty line columns
    const int empty = save(0, 2, QStringLiteral("Sem linhas"), {});
    Sql e;
    e << "select ItemID from VwFullIBTOrder where ID = " << empty;
    Recordset er = query(e);
    ASSERT_EQ(er.recordCount(), 1);
    er.moveFirst();
    EXPECT_TRUE(er.isNull("ItemID"));

    QString error;
    // Unknown orders are refused, as are notes made only of blanks.
    EXPECT_TRUE(announcedIds(callOf("ConfirmIBTOrder", {4242, 2, QStringLiteral("x")}), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("O pedido 4242 noa existe."));
    EXPECT_TRUE(announcedIds(callOf("ConfirmIBTOrder", {0, 2, QStringLiteral("   ")}), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Nota obrigatorio."));
}

TEST_F(MasterDataTest, ScalarFunctionsAnswerAsTheScreensCallThem)
{
    // Sets stock to 7.5 so the RestQty > 0 filter keeps item 1.
    exec("update Wh_Item set Qty = 7.5 where WhID = 1 and ItemID = 1");
    Recordset stock = query("Select * From (select ID, Code, Name, Price, Wh, dbo.FN_ITEM_CURRENT_STOCK(ID,WhID) As RestQty "
                            "From VwWhItem WHERE WhID = 1) As MyData Where RestQty > 0 and ID = 1");
    ASSERT_EQ(stock.recordCount(), 1);
    stock.moveFirst();
    EXPECT_DOUBLE_EQ(stock.number("RestQty"), 7.5);
    // An unknown warehouse gives 0 stock.
    EXPECT_DOUBLE_EQ(scalar("select dbo.FN_ITEM_CURRENT_STOCK(1, 99)").toDouble(), 0);

    // The CTE inserts a proforma and its two lines in one statement.
    exec("with p as (insert into Proforma (Date, ClientName, Note) values (current_date, 'C', 'N') returning ID) "
         "insert into ProformaDetail (ProformaID, ItemID, Qty, Price) "
         "select p.ID, l.ItemID, l.Qty, l.Price from p, (values (1, 3, 10.5), (2, 1, 100)) as l(ItemID, Qty, Price)");
    Recordset p = query("Select *, dbo.Fn_Proforma_Total(ID) As Total from Proforma order by ID desc limit 1");
    p.moveFirst();
    // 3 x 10.5 and 1 x 100, each with its item's IVA (14 %): 31.50 + 4.41 + 100 + 14
    EXPECT_DOUBLE_EQ(p.number("Total"), 149.91);
    // An unknown proforma totals 0.
    EXPECT_DOUBLE_EQ(scalar("select dbo.Fn_Proforma_Total(-1)").toDouble(), 0);
}
