// The till's cart and the sale it makes, without a window or a server: scanned codes and scale
// labels against a small catalogue, quantities, discounts and the totals to the cent.
#include "AppContext.h"
#include "SaleClock.h"
#include "TillCart.h"
#include "TillTender.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Drives TillCart with scanned codes through a lookup that reads a fixed in-memory catalogue and
// records every item code it is asked for. Each test then checks the outcome, the line touched,
// the quantities and the cent-rounded amounts and totals. A line's amount is its net plus IVA,
// each rounded to the cent, and the cart total is the sum of those amounts. The last test hands a
// filled cart to TillTender, which refuses a sale until its SaleClock is started and then builds
// the sale, the tender state and the receipt from the same cart and TenderInput. D parses a
// literal and dereferences the result unchecked, so it takes only well-formed numbers.
Decimal D(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// Every item built here gets 1000000000 as its last field; EMPTY's entry below is built by hand
// with 0 there, and it scans as NoStock.
TillItem item(qint32 id, const char *code, const char *name, const char *price, const char *iva)
{
    return {id, QLatin1String(code), QLatin1String(name), D(price), D(iva), D("1000000000")};
}

/// The catalogue the lookups find: code -> items.
const QMap<QString, QList<TillItem>> &catalogue()
{
    // Keys are the codes as the lookup receives them, so 5601234000016 is a barcode mapping to the
    // same item as 000001. TWICE holds two items so that a scan is ambiguous. HUGE's price with 14
    // % IVA is too long for the money column. A key absent from the map yields an empty list
    // through value().
    static const QMap<QString, QList<TillItem>> items = {
        {QStringLiteral("000420"), {item(420, "000420", "PIMENTO", "1500", "0")}},
        {QStringLiteral("000001"), {item(1, "000001", "AGUA MINERAL 33CL", "155", "14")}},
        {QStringLiteral("5601234000016"), {item(1, "000001", "AGUA MINERAL 33CL", "155", "14")}},
        {QStringLiteral("009001"), {item(9001, "009001", "QUEIJO FRESCO", "199", "14")}},
        {QStringLiteral("009003"), {item(9003, "009003", "QUEQUE DE NATA", "149.5", "0")}},
        {QStringLiteral("TWICE"), {item(2, "A", "UM", "1", "0"), item(3, "B", "OUTRO", "1", "0")}},
        {QStringLiteral("EMPTY"), {{5, QStringLiteral("EMPTY"), QStringLiteral("SEM STOCK"), D("10"), D("0"), D("0")}}},
        {QStringLiteral("HUGE"), {item(6, "HUGE", "CARO", "9000000000000000", "14")}},
    };
    return items;
}

class TillCartTest : public ::testing::Test {
protected:
    /// The code as a scanner sends it, with the demo's scale labels (prefix 21, 5 weight digits).
    TillCart::Scan scan(const QString &code)
    {
        // The lambda answers each lookup: DOWN returns no list at all, standing for a lookup that
        // failed, while a code missing from the catalogue returns an empty list, which the cart
        // reports as Unknown.
        return cart.scan(code, QStringLiteral("21"), 5, [this](const QString &itemCode) -> std::optional<QList<TillItem>> {
            looked.append(itemCode);
            if (itemCode == QLatin1String("DOWN"))
                return std::nullopt;
            return catalogue().value(itemCode);
        });
    }

    // gtest builds a fresh fixture for each TEST_F, so every test starts with an empty cart and an
    // empty record of lookups.
    TillCart cart;
    QStringList looked; ///< the item codes the lookup was asked for
};

TEST_F(TillCartTest, EachCodeEndsAsItsRulesSay)
{
    using O = TillCart::Scan::Outcome;
    // Each case names the code scanned, its outcome and the single item code the lookup must see.
    // For an added line it also gives the quantity and amount, which is then also the whole cart's
    // total because the cart is cleared first.
    const struct {
        const char *code;
        O outcome;
        const char *qty;    ///< of the line added, "" for none
        const char *amount;
        const char *lookedUp;
    } cases[] = {
        {"000420", O::Added, "1", "1500", "000420"},
        {"2100042012500", O::Added, "1.25", "1875", "000420"},            // a scale label: 1.25 of 000420
        {"2100900112500", O::Added, "1.25", "283.58", "009001"},          // 1.25 x 199 = 248.75, IVA 34.83
        {"2100900100001", O::Added, "0.0001", "0.02", "009001"},          // the smallest weight: 0.0199 is 0.02
        {"2100042012345", O::Added, "1.2345", "1851.75", "000420"},
        {"5601234000016", O::Added, "1", "176.7", "5601234000016"},       // a barcode of 000001
        {"00'0001", O::Added, "1", "176.7", "000001"},                    // no apostrophe reaches the lookup
        {"2100042000000", O::BadQuantity, "", "", "000420"},              // a weight of 0
        {"NOPE", O::Unknown, "", "", "NOPE"},
        {"TWICE", O::Ambiguous, "", "", "TWICE"},
        {"EMPTY", O::NoStock, "", "", "EMPTY"},
        {"DOWN", O::LookupFailed, "", "", "DOWN"},
    };
    // SCOPED_TRACE puts the code into any failure message. Clearing the cart and the record before
    // each scan keeps the cases independent, so a code repeated across cases is never found as
    // SameCode.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        cart.clear();
        looked.clear();
        // A scale label is "21", a six-digit item code and five weight digits read with four
        // decimals. For example, 2100042012500 looks up 000420 with 12500 as 1.25, and 1.25 × 1500
        // = 1875 with no IVA. 00001 gives 0.0001, and 00000 is refused only after the lookup.
        const TillCart::Scan s = scan(QLatin1String(c.code));
        EXPECT_EQ(s.outcome, c.outcome);
        EXPECT_EQ(looked, QStringList{QLatin1String(c.lookedUp)});
        // An empty qty string marks a case that adds nothing: the cart stays empty and the scan
        // reports line -1.
        if (*c.qty) {
            ASSERT_EQ(cart.count(), 1);
            EXPECT_EQ(s.line, 0);
            EXPECT_EQ(cart.line(0).qty, D(c.qty));
            EXPECT_EQ(cart.line(0).amount, D(c.amount));
            EXPECT_EQ(cart.total(), D(c.amount));
        } else {
            EXPECT_TRUE(cart.isEmpty());
            EXPECT_EQ(s.line, -1);
        }
    }
    // The scan reports the code with its apostrophe removed, the same code the lookup was given.
    EXPECT_EQ(scan(QStringLiteral("NO'PE")).code, QStringLiteral("NOPE")) << "the code the cashier is told of";
}

TEST_F(TillCartTest, TheSameCodeFindsItsLineAndABarcodeAddsAnother)
{
    scan(QStringLiteral("000001"));
    scan(QStringLiteral("000420"));
    looked.clear();
    // Scanning a code already on a line returns that line as SameCode without calling the lookup
    // or changing the quantity.
    const TillCart::Scan again = scan(QStringLiteral("000001"));
    EXPECT_EQ(again.outcome, TillCart::Scan::Outcome::SameCode);
    EXPECT_EQ(again.line, 0);
    EXPECT_TRUE(looked.isEmpty()) << "nothing is looked up";
    EXPECT_EQ(cart.line(0).qty, D("1")) << "the quantity does not change";

    EXPECT_EQ(scan(QStringLiteral("5601234000016")).line, 2);
    EXPECT_EQ(scan(QStringLiteral("5601234000016")).line, 3);
    EXPECT_EQ(cart.count(), 4);
    EXPECT_EQ(cart.lineWithCode(QStringLiteral("000420")), 1);
    // lineWithCode returns -1 for a code that is on no line.
    EXPECT_EQ(cart.lineWithCode(QStringLiteral("nope")), -1);
    EXPECT_EQ(cart.total(), D("2030.1"));
}

TEST_F(TillCartTest, TypedQuantitiesAreCheckedAndTheArrowsStepByOne)
{
    scan(QStringLiteral("000001"));
    // The cases run in order on the same line, so each rejected entry must leave the quantity and
    // amount of the last accepted one: 3 × 155 = 465 plus 65.1 IVA is 530.1. The last case gives
    // 99999 × 155 = 15499845 plus 2169978.3 IVA, which is 17669823.3.
    const struct {
        const char *typed;
        TillCart::TypedQty result;
        const char *qty;    ///< afterwards
        const char *amount;
    } cases[] = {
        {"3", TillCart::TypedQty::Changed, "3", "530.1"},
        {"abc", TillCart::TypedQty::NotAQuantity, "3", "530.1"},
        {"0", TillCart::TypedQty::NotAQuantity, "3", "530.1"},
        {"-2", TillCart::TypedQty::NotAQuantity, "3", "530.1"},
        {"1.00001", TillCart::TypedQty::NotAQuantity, "3", "530.1"},
        {"999999999", TillCart::TypedQty::NotAQuantity, "3", "530.1"}, // a code typed into the box
        {"2x", TillCart::TypedQty::NotAQuantity, "3", "530.1"},
        {"2.5", TillCart::TypedQty::Changed, "2.5", "441.75"},
        {"99999", TillCart::TypedQty::Changed, "99999", "17669823.3"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cart.typeQty(0, QLatin1String(c.typed)), c.result) << c.typed;
        EXPECT_EQ(cart.line(0).qty, D(c.qty)) << c.typed;
        EXPECT_EQ(cart.line(0).amount, D(c.amount)) << c.typed;
    }

    // After 99999 the + arrow fails, so 99999 is the largest quantity the till takes. The arrows
    // then go from 2 to 1, refuse to go below 1 and return to 2: 310 plus 43.4 IVA is 353.4.
    EXPECT_FALSE(cart.stepQty(0, +1)) << "beyond the till's limit";
    ASSERT_TRUE(cart.setQty(0, 2));
    EXPECT_TRUE(cart.stepQty(0, -1));
    EXPECT_FALSE(cart.stepQty(0, -1)) << "a quantity of 1 does not go lower";
    EXPECT_TRUE(cart.stepQty(0, +1));
    EXPECT_EQ(cart.line(0).qty, D("2"));
    EXPECT_EQ(cart.total(), D("353.4"));

    // A picked line has no stock figure to check a typed quantity against; the arrows still work.
    const int picked = cart.addPicked(item(9003, "009003", "QUEQUE DE NATA", "149.5", "0"));
    // addPicked appends after the scanned line and returns the new line's index.
    ASSERT_EQ(picked, 1);
    EXPECT_TRUE(cart.line(picked).picked);
    EXPECT_EQ(cart.typeQty(picked, QStringLiteral("2")), TillCart::TypedQty::NoStock);
    EXPECT_TRUE(cart.stepQty(picked, +1));
    // 2 × 149.5 with no IVA.
    EXPECT_EQ(cart.line(picked).amount, D("299"));
}

TEST_F(TillCartTest, ADiscountRewritesTheLineAndDropsItsStockFigure)
{
    scan(QStringLiteral("000001"));
    ASSERT_TRUE(cart.setQty(0, 2));
    // setPrice stores the final price and the discount as given, while the line keeps 155 as its
    // initial price.
    ASSERT_TRUE(cart.setPrice(0, D("139.5"), D("10")));
    const TillLine &line = cart.line(0);
    EXPECT_EQ(line.initialPrice, D("155"));
    EXPECT_EQ(line.finalPrice, D("139.5"));
    ASSERT_TRUE(line.discount.has_value());
    EXPECT_EQ(*line.discount, D("10"));
    EXPECT_EQ(line.amount, D("318.06")) << "2 x 139.5 = 279, IVA 39.06";
    // Once the price is set the line has no stock figure, so a typed quantity is refused as
    // NoStock. The arrow still adds one: 3 × 139.5 = 418.5 plus 58.59 IVA is 477.09.
    EXPECT_FALSE(line.stock.has_value());
    EXPECT_EQ(cart.typeQty(0, QStringLiteral("3")), TillCart::TypedQty::NoStock);
    EXPECT_TRUE(cart.stepQty(0, +1));
    EXPECT_EQ(cart.line(0).amount, D("477.09"));

    // A final price of 849.15 with IVA is 968.031, to the cent 968.03.
    cart.clear();
    scan(QStringLiteral("009001"));
    ASSERT_TRUE(cart.setPrice(0, D("849.15"), D("15")));
    EXPECT_EQ(cart.total(), D("968.03"));
}

TEST_F(TillCartTest, TheTotalIsTheSumOfTheLinesEachToTheCentWhateverTheirRates)
{
    for (const char *code : {"2100900112500", "2100900112500", "2100900112500", "009003", "2100042012345"})
        scan(QLatin1String(code));
    ASSERT_EQ(cart.count(), 5);
    // Three weighed lines at 14 %: 248.75 + 34.83 each (34.825 rounded half away from zero).
    const LineFigures sums = cart.figures();
    EXPECT_EQ(sums.net, D("2747.50"));
    EXPECT_EQ(sums.tax, D("104.49"));
    EXPECT_EQ(sums.total, D("2851.99"));
    EXPECT_EQ(cart.total(), sums.total);
    EXPECT_EQ(sums.net + sums.tax, sums.total);

    cart.remove(3);
    EXPECT_EQ(cart.total(), D("2702.49"));
    EXPECT_EQ(cart.line(3).code, QStringLiteral("000420"));
    cart.clear();
    EXPECT_TRUE(cart.total().isZero());
}

TEST_F(TillCartTest, ALineOrTotalBeyondTheMoneyColumnsChangesNothing)
{
    // 9000000000000000 with 14 % IVA has seventeen digits before the point: the column holds sixteen.
    EXPECT_EQ(scan(QStringLiteral("HUGE")).outcome, TillCart::Scan::Outcome::BadQuantity);
    EXPECT_TRUE(cart.isEmpty());

    // Two lines at 4000000000000000 make 8000000000000000, which is sixteen digits. A third would
    // make seventeen, so add returns -1 and appends nothing.
    const TillItem big = item(7, "BIG", "GRANDE", "4000000000000000", "0");
    ASSERT_EQ(cart.add(big, 1), 0);
    EXPECT_EQ(cart.add(big, 1), 1) << "two of them still fit";
    EXPECT_EQ(cart.add(big, 1), -1) << "a third would take the total beyond the column";
    EXPECT_FALSE(cart.setQty(0, 2));
    EXPECT_FALSE(cart.setPrice(0, D("99000000000000000"), D("-1000")));
    EXPECT_EQ(cart.line(0).qty, D("1"));
    EXPECT_EQ(cart.line(0).finalPrice, D("4000000000000000"));
    EXPECT_FALSE(cart.line(0).discount.has_value());
    EXPECT_EQ(cart.total(), D("8000000000000000"));
}

TEST(TillTenderTest, TheSaleAndTheReceiptCarryTheCartAsShown)
{
    // The sale's accountId and userId below come from these AppContext fields.
    AppContext.DefAccountID = 10;
    AppContext.UserID = 2;
    AppContext.UserName = QStringLiteral("Caixa");
    AppContext.DefWHID = 3;
    AppContext.LocalIP = QStringLiteral("192.168.1.25");
    AppContext.BusinessDate = QDate(2024, 3, 5);
    SaleClock clock;
    TillTender tender(clock);
    TillCart cart;
    cart.add(item(420, "000420", "PIMENTO", "1500", "0"), D("1.2345"));
    cart.add(item(1, "000001", "AGUA MINERAL 33CL", "155", "14"), 1);
    ASSERT_TRUE(cart.setPrice(1, D("139.5"), D("10")));

    TenderInput input;
    input.client = QStringLiteral("O'NEIL");
    input.taxId = QStringLiteral("541 700-0001");
    input.cash = D("2000");
    input.multicaixa = D("100");
    input.warehouseId = 1;
    input.warehouseName = QStringLiteral("LOJA CENTRAL");
    EXPECT_THROW((void)tender.saleOf(cart, input), std::runtime_error) << "no sale before the server's time";

    clock.start(QTime(9, 7, 5));
    // The sale drops the apostrophe from the client name and the space and hyphen from the tax id,
    // while the receipt below shows the client as typed.
    const Sale sale = tender.saleOf(cart, input);
    EXPECT_FALSE(sale.key.isNull());
    EXPECT_EQ(sale.accountId, 10);
    EXPECT_EQ(sale.client, QStringLiteral("ONEIL"));
    EXPECT_EQ(sale.customerTaxId, QStringLiteral("5417000001"));
    EXPECT_EQ(sale.userId, 2);
    EXPECT_EQ(sale.reference, QStringLiteral("3_68125_5324_975"));
    EXPECT_EQ(sale.warehouseId, 1);
    ASSERT_EQ(sale.lines.size(), 2);
    EXPECT_EQ(sale.lines[0].itemId, 420);
    EXPECT_EQ(sale.lines[0].qty, D("1.2345"));
    EXPECT_EQ(sale.lines[0].price, D("1500"));
    EXPECT_EQ(sale.lines[0].amount, D("1851.75"));
    EXPECT_EQ(sale.lines[1].price, D("139.5"));
    EXPECT_EQ(sale.lines[1].amount, D("159.03"));
    EXPECT_EQ(sale.total, D("2010.78"));
    EXPECT_EQ(sale.multicaixa, D("100"));
    // Each call to saleOf draws a new key, so the same cart tendered twice gives two keys.
    EXPECT_NE(tender.saleOf(cart, input).key, sale.key) << "every tender under a key of its own";

    // Cash and multicaixa together make 2100 against 2010.78, so the change is 89.22 and
    // CheckTender lets the sale go on to Post.
    const TenderState state = tender.state(cart, input);
    EXPECT_EQ(state.total, D("2010.78"));
    EXPECT_EQ(state.change, D("89.22"));
    EXPECT_FALSE(state.cartEmpty);
    EXPECT_EQ(CheckTender(state), TenderStep::Post);

    // ReceivedAndChange gets the same cash, multicaixa and total, which gives the 2100 received
    // and the 89.22 change on the receipt. clockText is the time passed to clock.start.
    const ReceiptData receipt = tender.receiptOf(cart, input, ReceivedAndChange(input.cash, input.multicaixa, cart.total()));
    EXPECT_EQ(receipt.client, QStringLiteral("O'NEIL")) << "as typed";
    EXPECT_EQ(receipt.reference, QStringLiteral("3_68125_5324_975"));
    EXPECT_EQ(receipt.clockText, QStringLiteral("09:07:05"));
    EXPECT_EQ(receipt.warehouseName, QStringLiteral("LOJA CENTRAL"));
    ASSERT_EQ(receipt.lines.size(), 2);
    EXPECT_EQ(receipt.lines[0].name, QStringLiteral("PIMENTO"));
    EXPECT_EQ(receipt.lines[0].qty, QStringLiteral("1.2345"));
    EXPECT_EQ(receipt.lines[1].finalPrice, QStringLiteral("139.5"));
    EXPECT_EQ(receipt.lines[1].total, QStringLiteral("159.03"));
    EXPECT_EQ(receipt.total, D("2010.78"));
    EXPECT_EQ(receipt.received, D("2100"));
    EXPECT_EQ(receipt.change, D("89.22"));
}

} // namespace
