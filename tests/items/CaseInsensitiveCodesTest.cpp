// Codes, barcodes and looked-up names compare without regard to case on the server: at the till,
// in duplicate checks, in the refresh's merge and in the sales import.
#include "../db/DbCalls.h"
#include "../pos/PosTest.h"

namespace {

class TillCodeTest : public PosTest {};

TEST_F(TillCodeTest, ALowerCaseCodeOrBarcodeScansAsTheBoxTypesItInCapitals)
{
    // The stored code is lower case and the scan is in capitals, so only a case-blind match adds
    // it; the row then shows the code as stored ("agua-33"), not as scanned.
    exec("update Item set Code = 'agua-33' where ID = 1");
    // Only the barcode is given in lower case; item 420 keeps its own code, so the second row
    // shows 000420 rather than the barcode that was scanned.
    exec("insert into ItemBarCode (ItemID, BarCode) values (420, 'pim-kg')");
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("AGUA-33"));
    scan(s, QStringLiteral("PIM-KG"));
    // On failure the message joins every text the test UI received, so a refused scan's message
    // appears in the output.
    ASSERT_EQ(cart(s)->topLevelItemCount(), 2) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(row(s, 0).mid(0, 2), (QStringList{"agua-33", "AGUA MINERAL 33CL"}));
    EXPECT_EQ(row(s, 1).mid(0, 2), (QStringList{"000420", "PIMENTO"}));
}

// Each test starts from the demo database with SetDate called and Config.Managed set to 0.
class CodeCaseTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        exec("update Config set Managed = 0");
        (void)adapter().query("select 1");
    }
};

TEST_F(CodeCaseTest, ACodeOrNameDiffersFromAnotherOnlyByCaseIsADuplicate)
{
    // Exactly one new item is expected; its id is what the duplicate messages below must name.
    const QList<qint32> abc = announcedIds(callOf("AddItem", {QStringLiteral("ABC"), QStringLiteral("PRODUTO ABC"), 1}));
    ASSERT_EQ(abc.size(), 1);
    exec("insert into ItemBarCode (ItemID, BarCode) values (1, 'XB-1')");

    QString error;
    // Given an error pointer, announcedIds yields an empty list and fills the error text when
    // AddItem refuses; "abc" collides with the stored "ABC" and the message names that item's id.
    EXPECT_TRUE(announcedIds(callOf("AddItem", {QStringLiteral("abc"), QStringLiteral("OUTRO"), 1}), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("O codigo \"abc\" ja existe (produto %1).").arg(abc.first()));
    // "xb-1" matches the barcode "XB-1" of item 1 only when case is ignored, so the refusal must
    // name item 1 as the barcode's owner.
    EXPECT_TRUE(announcedIds(callOf("AddItem", {QStringLiteral("xb-1"), QStringLiteral("OUTRO"), 1}), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("O codigo \"xb-1\" ja e um codigo de barras do produto 1."));

    // the editor: another item may not take the code in lower case; the item itself may change its case
    const auto alter = [&](int itemId, const QString &code) {
        // failureOf returns the error text of the statement, or an empty string when it succeeds,
        // as the case on the next lines relies on.
        return failureOf([&] {
            exec(callOf("AlterItem", {1, itemId, code, QStringLiteral("NOME"), 1, 1, 100}));
        });
    };
    EXPECT_EQ(alter(2, QStringLiteral("abc")), QStringLiteral("O codigo \"abc\" ja existe (produto %1).").arg(abc.first()));
    // Changing only the case of an item's own code is not a duplicate of itself; the stored code
    // takes the new case.
    EXPECT_EQ(alter(abc.first(), QStringLiteral("abc")), QString());
    EXPECT_EQ(scalar(Sql() << "select Code from Item where ID = " << abc.first()).toString(), QStringLiteral("abc"));
    // A direct insert bypasses AddItem, so only the unique index can refuse it.
    EXPECT_NE(failureOf([&] { exec("insert into Item (Code, Name) values ('ABC', 'DIRECT')"); }), QString())
        << "the unique index itself ignores case";

    // Family, user and report names follow the same rule; for users and reports only the refusal
    // is checked, not its text.
    EXPECT_EQ(failureOf([&] { exec(callOf("AddNewItemFamily", {QStringLiteral("bebidas")})); }),
              QStringLiteral("Ja existe uma familia com o nome \"bebidas\"."));
    EXPECT_NE(failureOf([&] { exec("insert into \"user\" (Name) values ('CAIXA')"); }), QString());
    EXPECT_NE(failureOf([&] { exec("insert into Reports (Name) values ('a005')"); }), QString());
    // lookups by equality find the name in any case, through the index
    EXPECT_EQ(scalar(Sql() << "select ID from Family where Name = " << QStringLiteral("bebidas")).toInt(),
              scalar("select ID from Family where Name = 'BEBIDAS'").toInt());
    // Warehouse 1 is found by its name typed in lower case.
    EXPECT_EQ(scalar(Sql() << "select ID from WH where Name = " << QStringLiteral("loja central")).toInt(), 1);
}

TEST_F(CodeCaseTest, TheRefreshMergesCodesWhateverTheirCase)
{
    // An item created in the shop, whose code the office data below will also use in capitals.
    const QList<qint32> local = announcedIds(callOf("AddItem", {QStringLiteral("loc-1"), QStringLiteral("DA LOJA"), 1}));
    ASSERT_EQ(local.size(), 1);
    // Item 2 gets a lower-case code that the office sends in capitals for the same ID.
    exec("update Item set Code = 'ab-2' where ID = 2");
    exec("call CreateRefreshTmpTables(0, null)");
    stage("Tmp_Main_Svr_Items",
          {{{"ID", 2}, {"Code", QStringLiteral("AB-2")}, {"Description1", QStringLiteral("DOIS")}, {"Price1", 10},
            {"CurrAvgCost", 5}, {"ItemFamilyID", 1}, {"Enabled", 1}},
           {{"ID", 700}, {"Code", QStringLiteral("LOC-1")}, {"Description1", QStringLiteral("DO ESCRITORIO")}, {"Price1", 10},
            {"CurrAvgCost", 5}, {"ItemFamilyID", 1}, {"Enabled", 1}}});
    // The staged office row 2 matches by ID, and row 700 collides with the shop's loc-1 only when
    // case is ignored.
    exec("call RefreshMainData()");
    EXPECT_EQ(scalar("select Code from Item where ID = 2").toString(), QStringLiteral("AB-2")) << "the office's case";
    EXPECT_EQ(scalar("select Code from Item where ID = 700").toString(), QStringLiteral("LOC-1"));
    // The shop's item keeps its lower-case code with "-L" and its own id appended, freeing the
    // code for the office's item 700.
    EXPECT_EQ(scalar(Sql() << "select Code from Item where ID = " << local.first()).toString(),
              QStringLiteral("loc-1-L%1").arg(local.first()))
        << "the shop's own item gives way";

    // A second refresh stages two office rows whose codes differ only by case.
    exec("call CreateRefreshTmpTables(0, null)");
    stage("Tmp_Main_Svr_Items", {{{"ID", 600}, {"Code", QStringLiteral("dup")}, {"Description1", QStringLiteral("A")}},
                                 {{"ID", 601}, {"Code", QStringLiteral("DUP")}, {"Description1", QStringLiteral("B")}}});
    const QString refused = failureOf([&] { exec("call RefreshMainData()"); });
    // Only the start and end are checked, since the code quoted in the middle may be either
    // spelling.
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Os dados do escritorio tem o codigo \""))) << refused.toStdString();
    EXPECT_TRUE(refused.endsWith(QStringLiteral("em dois produtos (600 e 601)."))) << refused.toStdString();
}

TEST_F(CodeCaseTest, ImportedSalesAndExpensesFindTheirOperatorInAnyCase)
{
    // Lookups below filter by this date alone, so only the imported header and expense can match.
    const QDateTime day(QDate(2020, 1, 15), QTime(0, 0)); // a day without the demo's documents
    stage("_Tmp_ImportOrigin", {{{"InstallationID", QStringLiteral("ANOTHER-TILL")}}});
    // The operator arrives padded and in capitals, the expense's user in lower case; both must
    // resolve to the same stored user.
    stage("_Tmp_SaleFromAccess", {{{"HeaderID", 1}, {"LineID", 1}, {"Date", day}, {"AccountID", 10}, {"Operator", QStringLiteral(" CAIXA ")}, {"JobID", 1},
                                   {"WHID", 1}, {"InvoiceTypeID", 1}, {"ItemID", 1}, {"Qty", 1}, {"SellingPrice", 100}}});
    stage("_Tmp_ExpensesFromAccess", {{{"ExpenseID", 1}, {"Date", day}, {"AccountID", 2}, {"Value", 10}, {"Note", QStringLiteral("Taxi")},
                                       {"User", QStringLiteral("caixa")}, {"WhID", 1}, {"TransTypeID", 1}}});
    exec(callOf("PROCESS_Imported_Transactions", {1}));
    // The header shows the user name as stored ("Caixa"), not as imported.
    EXPECT_EQ(scalar(Sql() << "select string_agg(distinct UserName, ',') from VwHeader where Date = " << day.date()).toString(),
              QStringLiteral("Caixa"));
    EXPECT_EQ(scalar(Sql() << "select UserID from Expenses where Date = " << day.date()).toInt(), 2);
}

} // namespace
