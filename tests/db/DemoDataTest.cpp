// The demo shop the run command loads, as the other screens' tests and the demo rely on it.
#include "DbCalls.h"
#include "TestDatabase.h"

#include <sodium.h>

// Runs on the demo database DemoDbTest supplies, through its scalar and query helpers.
class DemoDataTest : public DemoDbTest {};

TEST_F(DemoDataTest, HoldsACompanyWarehousesAndACatalogue)
{
    EXPECT_FALSE(scalar("select CompanyName from Config").toString().isEmpty());
    EXPECT_FALSE(scalar("select Contribuinte from Config").toString().isEmpty());
    EXPECT_FALSE(scalar("select Address from Config").toString().isEmpty());
    EXPECT_GT(scalar("select ExchangeRate from Config").toDouble(), 0);
    // Exactly three active warehouses.
    EXPECT_EQ(scalar("select count(*) from WH where Active = 1").toInt(), 3);
    EXPECT_GE(scalar("select count(*) from Item").toInt(), 300);
    // Both the 0 % and the 14 % rate occur among the warehouse items.
    EXPECT_EQ(scalar("select count(distinct IVAPercent) from VwWhItem where IVAPercent in (0, 14)").toInt(), 2);
    EXPECT_EQ(scalar("select count(*) from BankAccounts where MulticaixaDefault = 1 and Active = 1").toInt(), 1);
    EXPECT_EQ(scalar("select Name from PaymentType where ID = 2").toString(), QStringLiteral("MULTICAIXA"));
    EXPECT_EQ(scalar("select count(*) from Job where ID in (1, 4)").toInt(), 2);
    EXPECT_GT(scalar("select count(*) from Account where AccounTypeID = 4 and Active = 1").toInt(), 3);
    EXPECT_GT(scalar("select count(*) from Account where AccounTypeID = 3").toInt(), 3);
    EXPECT_GT(scalar("select count(*) from TransType").toInt(), 0);
    // The default account in Config is of account type 4, the type counted as active above.
    EXPECT_EQ(scalar("select AccounTypeID from Account where ID = (select defaccountid from Config)").toInt(), 4);
}

TEST_F(DemoDataTest, ScaleLabelsAndBarcodesFindTheirItems)
{
    // a scale label: prefix, 6-digit item code, weight in 1/10000 kg
    const QString prefix = scalar("select ElectronicBalanceStartCode from Config").toString();
    // n is the count of trailing weight digits; the item code is what lies between the prefix and
    // them.
    const int n = scalar("select ElectronicBalanceLength from Config").toInt();
    const QString label = QStringLiteral("2100042012500");
    ASSERT_TRUE(label.startsWith(prefix));
    // With the asserted values, the prefix has two characters and n is 5: mid(2, 6) gives 000420
    // and right(5) gives 12500, which is 1.25 kg.
    const QString code = label.mid(prefix.size(), label.size() - prefix.size() - n);
    EXPECT_EQ(code, QStringLiteral("000420"));
    EXPECT_DOUBLE_EQ(label.right(n).toDouble() / 10000, 1.25);

    // the sale screen's lookup, by code or by barcode, in warehouse 1
    const auto lookup = [&](const QString &scanned) {
        // The item must be enabled, with abs counting -1 as enabled, and have a positive price and
        // cost; the scanned text may match an item code or any of its barcodes.
        Sql q;
        q << "select * from VwWhItem where WhID = " << 1
          << " and abs(coalesce(Enabled, 0)) = 1 and coalesce(Price, 0) > 0 and coalesce(Cost, 0) > 0"
             " and ID in (select ID from Item where Code = " << scanned
          << " union all select ItemID from ItemBarCode where BarCode = " << scanned << ")";
        return query(q);
    };
    Recordset byCode = lookup(code);
    ASSERT_EQ(byCode.recordCount(), 1);
    byCode.moveFirst();
    EXPECT_EQ(byCode.text("Pack"), QStringLiteral("KG"));

    Recordset byBarcode = lookup(QStringLiteral("5601234000016"));
    ASSERT_EQ(byBarcode.recordCount(), 1);
    byBarcode.moveFirst();
    EXPECT_EQ(byBarcode.text("Code"), QStringLiteral("000001"));
    const QString second = scalar("select BarCode from ItemBarCode where ItemID = 10 and BarCode like '789%'").toString();
    EXPECT_EQ(second.size(), 13);
    EXPECT_EQ(lookup(second).recordCount(), 1) << "second barcode of item 10";
    // Item 000273 exists but is filtered out by the Enabled test, so the lookup finds nothing.
    EXPECT_EQ(lookup(QStringLiteral("000273")).recordCount(), 0) << "the disabled demo item";
    EXPECT_EQ(lookup(QStringLiteral("000274")).recordCount(), 0) << "the demo item without a price";
}

TEST_F(DemoDataTest, DemoOperatorsHaveTheirKnownPasswords)
{
    // libsodium has to be initialised before it verifies; it returns -1 only on failure.
    ASSERT_GE(sodium_init(), 0);
    const struct {
        int id;
        const char *password;
        int isCaixer;
    } operators[] = {{1, "admin", 0}, {2, "caixa", 1}};
    for (const auto &o : operators) {
        Sql q;
        q << "select * from \"user\" where ID = " << o.id;
        Recordset rs = query(q);
        ASSERT_EQ(rs.recordCount(), 1);
        rs.moveFirst();
        const QByteArray hash = rs.text("Pass").toUtf8();
        // Verification returns 0 when the stored hash string was made from this password.
        EXPECT_EQ(crypto_pwhash_str_verify(hash.constData(), o.password, strlen(o.password)), 0) << o.id;
        EXPECT_EQ(int(rs.number("IsCaixer")), o.isCaixer);
    }
    EXPECT_EQ(scalar("select Name from \"user\" where ID = 1").toString(), QStringLiteral("Administrador"));
}

// Each invoice's stored total must equal its lines' quantity times price times one plus the tax
// rate, summed and rounded to cents, e.g. 2 x 100 at 14 % gives 228.00.
TEST_F(DemoDataTest, DemoDocumentsAddUp)
{
    // every demo invoice's stored total equals the sum of its lines as the screens compute it
    EXPECT_EQ(scalar("select count(*) from Header h where Total <> (select round(sum(Qty * SellingPrice * "
                     "(1 + TaxPercentage / 100)), 2) from InvoiceLine where InvoiceID = h.ID)")
                  .toInt(),
              0);
    EXPECT_GT(scalar("select count(*) from VwHeader where InvoiceTypeID = 2").toInt(), 0);
    EXPECT_GT(scalar("select count(*) from VwExpense").toInt(), 0);
    EXPECT_GT(scalar("select count(*) from VwProforma").toInt(), 0);
    EXPECT_GT(scalar("select count(*) from VwFullIBTOrder").toInt(), 0);
    EXPECT_GT(scalar("select count(*) from ReadChangedPrices()").toInt(), 0);
}
