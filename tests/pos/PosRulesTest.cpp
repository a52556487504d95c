// The till's rules that need no window and no database.
#include "Receipt.h"
#include "SaleClock.h"
#include "SaleReference.h"
#include "ScaleLabel.h"
#include "TenderCheck.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Builds a Decimal from a literal, so expected amounts are written as text and compared exactly,
// e.g. D("1.25").
Decimal D(const char *text) { return Decimal::readLeading(QString::fromLatin1(text)); }

TEST(ScaleLabel, SplitsPrefixItemCodeAndWeight)
{
    // Each case gives a scanned code, the scale prefix, the number of weight digits at the end,
    // and the expected item code and quantity.
    const struct {
        const char *code;
        const char *prefix;
        int length;
        const char *itemCode;
        const char *qty;
    } cases[] = {
        {"2100042012500", "21", 5, "000420", "1.25"},
        {"2200042012500", "21", 5, "2200042012500", "1"}, // another prefix: an ordinary code
        {"5601234000016", "", 5, "5601234000016", "1"},   // no scale settings
        {"21123", "21", 5, "21123", "1"},                 // too short for prefix and weight
        {"2112345", "21", 5, "", "1.2345"},               // exactly prefix and weight: no item code
        {"21ABC00500", "21", 5, "ABC", "0.05"},
        {"2100042000001", "21", 5, "000420", "0.0001"},   // the smallest weight, exact
        {"21000420-0125", "21", 5, "21000420-0125", "1"}, // a weight field with a sign is no scale's
        {"21000420 0125", "21", 5, "21000420 0125", "1"},
    };
    // For "2100042012500" with prefix "21" and length 5, the prefix is dropped and the last five
    // digits "12500" read as 1.2500, leaving "000420" as the item. A code that does not start with
    // the prefix, is too short, or has a non-digit in the weight comes back whole with quantity 1.
    for (const auto &c : cases) {
        const ScannedCode s = SplitScaleLabel(QLatin1String(c.code), QLatin1String(c.prefix), c.length);
        EXPECT_EQ(s.itemCode, QLatin1String(c.itemCode)) << c.code;
        // The weight has four decimals, so "00001" gives 0.0001 and "00500" gives 0.05.
        EXPECT_EQ(s.qty, D(c.qty)) << c.code;
    }
}

TEST(SaleClock, CountsSecondsAndRollsOverAtMidnight)
{
    SaleClock clock;
    // text() stays empty until start() is called; the reference check below relies on this.
    EXPECT_EQ(clock.text(), QString()) << "empty until started";
    // Starting at 23:59:58, two ticks pass 23:59:59 and wrap to 00:00:00 rather than 24:00:00.
    clock.start(QTime(23, 59, 58));
    clock.tick();
    EXPECT_EQ(clock.text(), QStringLiteral("23:59:59"));
    clock.tick();
    EXPECT_EQ(clock.text(), QStringLiteral("00:00:00"));
    // start() replaces the running time, and a tick carries 59 seconds into the next minute.
    clock.start(QTime(9, 7, 59));
    clock.tick();
    EXPECT_EQ(clock.text(), QStringLiteral("09:08:00"));
}

TEST(SaleReference, JoinsWarehouseWorkstationDateAndClock)
{
    SaleClock clock;
    // An unstarted clock means the server's time was never read, so SaleReference throws instead
    // of building a reference.
    EXPECT_THROW((void)SaleReference(3, QStringLiteral("192.168.1.25"), QDate(2024, 3, 5), clock), std::runtime_error)
        << "no sale without the server's time";
    clock.start(QTime(9, 7, 5));
    // Warehouse 3, the IP tag "68125", the date 5/3/2024 as "5324" (day, month and two-digit year,
    // unpadded) and 09:07:05 as "975" are joined with underscores.
    EXPECT_EQ(SaleReference(3, QStringLiteral("192.168.1.25"), QDate(2024, 3, 5), clock), QStringLiteral("3_68125_5324_975"));
    // The second dot at position p keeps the last p - 1 characters.
    EXPECT_EQ(SaleReference(1, QStringLiteral("10.0.0.7"), QDate(2005, 12, 31), clock), QStringLiteral("1_07_311205_975"));
    // The second dot is at position 7, so the last six characters "10.200" are kept and their dot
    // dropped.
    EXPECT_EQ(WorkstationTag(QStringLiteral("172.16.10.200")), QStringLiteral("10200"));
    EXPECT_EQ(WorkstationTag(QString()), QString()) << "a workstation without network still sells";
}

TEST(TenderCheck, TheFirstCheckThatAppliesEndsTheTender)
{
    // The base state posts as it stands: items in the cart, focus in the client box, the cash
    // client's name, a total of 1500 and nothing typed. Each case changes only what it needs to
    // reach one step.
    TenderState base;
    base.cartEmpty = false;
    base.focusInClient = true;
    base.client = QStringLiteral("CLIENTE DE CAIXA");
    base.total = 1500;

    // The cases are ordered by precedence. Busy wins over an empty cart, an empty cart wins over
    // focus in the cash box, and a blank client wins over a tax number check.
    const struct {
        const char *what;
        std::function<void(TenderState &)> change;
        TenderStep step;
    } cases[] = {
        {"busy", [](TenderState &s) { s.busy = true; s.cartEmpty = true; }, TenderStep::Busy},
        {"empty cart", [](TenderState &s) { s.cartEmpty = true; s.focusInCash = true; }, TenderStep::EmptyCart},
        {"cash box", [](TenderState &s) { s.focusInCash = true; s.focusInClient = false; s.change = -1; }, TenderStep::CashToClient},
        {"change below 0 elsewhere", [](TenderState &s) { s.focusInClient = false; s.change = D("-0.5"); }, TenderStep::AskCash},
        {"change below 0 in client box", [](TenderState &s) { s.change = -1500; }, TenderStep::Post},
        {"client blank", [](TenderState &s) { s.client = QStringLiteral("  "); }, TenderStep::FillClient},
        {"negative multicaixa", [](TenderState &s) { s.multicaixa = -1; }, TenderStep::NegativeMulticaixa},
        {"multicaixa above total", [](TenderState &s) { s.multicaixa = 2000; }, TenderStep::MulticaixaAboveTotal},
        {"cash with full multicaixa", [](TenderState &s) { s.multicaixa = 1500; s.cash = 10; }, TenderStep::CashWithFullMulticaixa},
        {"cash 0.5 rounds to 0", [](TenderState &s) { s.multicaixa = 1500; s.cash = D("0.5"); }, TenderStep::Post},
        {"cash 0.51 rounds to 1", [](TenderState &s) { s.multicaixa = 1500; s.cash = D("0.51"); }, TenderStep::CashWithFullMulticaixa},
        {"cash 1.5 rounds to 2", [](TenderState &s) { s.multicaixa = 1500; s.cash = D("1.5"); }, TenderStep::CashWithFullMulticaixa},
        {"negative cash beside a card", [](TenderState &s) { s.cash = -1000; s.multicaixa = 1000; }, TenderStep::NegativeCash},
        // Exact to the cent: a fraction of a cent never stands between the cashier and the total.
        {"multicaixa exactly the total", [](TenderState &s) { s.total = D("850.74"); s.multicaixa = D("850.74"); }, TenderStep::Post},
        {"cash exactly the total", [](TenderState &s) { s.total = D("850.74"); s.cash = D("850.74"); }, TenderStep::Post},
        {"a cent short", [](TenderState &s) { s.total = D("850.74"); s.cash = D("850.73"); }, TenderStep::NotEnough},
        {"split exactly", [](TenderState &s) { s.total = D("283.58"); s.cash = D("0.01"); s.multicaixa = D("283.57"); }, TenderStep::Post},
        {"not enough", [](TenderState &s) { s.cash = 100; }, TenderStep::NotEnough},
        {"nothing typed", [](TenderState &) {}, TenderStep::Post},
        {"mixed", [](TenderState &s) { s.cash = 600; s.multicaixa = 1000; }, TenderStep::Post},
        // A buyer's taxpayer number: of the right form, and his name with it.
        {"a company's NIF", [](TenderState &s) { s.taxId = QStringLiteral("541 712-3456"); s.client = QStringLiteral("HOTEL BAIA"); }, TenderStep::Post},
        {"an identity card", [](TenderState &s) { s.taxId = QStringLiteral("004512345la042"); s.client = QStringLiteral("JOAO"); }, TenderStep::Post},
        {"a NIF of 9 digits", [](TenderState &s) { s.taxId = QStringLiteral("541712345"); s.client = QStringLiteral("HOTEL"); }, TenderStep::BadTaxNumber},
        {"a NIF for the cash client", [](TenderState &s) { s.taxId = QStringLiteral("5417123456"); }, TenderStep::NameForTaxNumber},
        {"a NIF and a blank client", [](TenderState &s) { s.taxId = QStringLiteral("5417123456"); s.client = QStringLiteral(" "); }, TenderStep::FillClient},
    };
    // Each case starts from a fresh copy of base, so no change leaks into the next case.
    for (const auto &c : cases) {
        TenderState s = base;
        c.change(s);
        // Cash beside a full card payment is rounded to a whole amount before the check: 0.5 gives
        // 0 and posts, while 0.51 gives 1 and 1.5 gives 2, and both are refused.
        EXPECT_EQ(CheckTender(s), c.step) << c.what;
    }
    EXPECT_EQ(TenderMessage(TenderStep::Busy), QStringLiteral("Estamos a processar ... aguarde."));
    // AskCash has no message text; with focus outside the client box, a negative change only moves
    // the cashier to the cash box.
    EXPECT_EQ(TenderMessage(TenderStep::AskCash), QString());
    EXPECT_EQ(TenderMessage(TenderStep::NegativeCash), QStringLiteral("O valor recebido em cash nao pode ser negativo."));
}

TEST(TenderCheck, NothingTypedIsTheTotalReceivedAndNoChange)
{
    // With nothing typed, the amount received is the total itself, so the change is zero.
    const TenderAmounts exact = ReceivedAndChange(Decimal(), Decimal(), D("10420.10"));
    EXPECT_EQ(exact.received, D("10420.10"));
    EXPECT_EQ(exact.change, Decimal());
    // 2000 cash on a total of 1500 gives 500 change.
    const TenderAmounts cash = ReceivedAndChange(2000, Decimal(), 1500);
    EXPECT_EQ(cash.received, Decimal(2000));
    EXPECT_EQ(cash.change, Decimal(500));
}

/// A known sale, laid out by hand: the receipt must match byte for byte.
TEST(Receipt, LaysOutAKnownSaleForTheFortyColumnPrinter)
{
    ReceiptData d;
    d.companyName = QStringLiteral("TILLBOOK COMERCIO GERAL, LDA");
    d.contribuinte = QStringLiteral("5417123456");
    d.address = QStringLiteral("Rua Rainha Ginga n.o 45, Ingombota, Luanda"); // 42 characters
    d.warehouseName = QStringLiteral("LOJA CENTRAL");
    d.tel = QStringLiteral("222");
    d.fax = QStringLiteral("333");
    d.businessDate = QDate(2024, 3, 5);
    d.clockText = QStringLiteral("09:07:05");
    d.invoiceNumber = 57;
    d.reference = QStringLiteral("3_68125_5324_975");
    // No taxId is set, so the receipt prints "Consumidor final" as the buyer's NIF.
    d.client = QStringLiteral("CLIENTE DE CAIXA");
    // The second name is longer than the 52 characters an item row gives it. It is cut after
    // "TAMPA AZ", so the Ó lies beyond the cut.
    d.lines = {{QStringLiteral("PIMENTO"), QStringLiteral("1500"), QStringLiteral("1.25"), QStringLiteral("1875")},
               {QStringLiteral("AGUA MINERAL 33CL PACK DE SEIS GARRAFAS COM TAMPA AZUL E RÓTULO"), QStringLiteral("125000"),
                QStringLiteral("1"), QStringLiteral("142500")}};
    d.total = 144375;
    d.received = 150000;
    d.change = 5625;
    d.userName = QStringLiteral("Caixa");

    // Written out line by line; the last of the eleven feed lines ends with the port's CR LF.
    static const char expected[] =
        "\x1bt\x10" // the code page the bytes are written in (Windows-1252)
        "TILLBOOK COMERCIO GERAL, LDA\r\n"
        "CONTRIBUINTE : 5417123456\r\n"
        "Rua Rainha Ginga n.o 45, Ingombota, Luan\r\n"
        "<<LOJA CENTRAL>>\r\n"
        "Tel: 222\r\n"
        "Fax: 333\r\n"
        "----------------------------------------\r\n"
        "05/03/2024  09:07:05\r\n"
        "NUMERO: 57\r\n"
        "3_68125_5324_975\r\n"
        "NOME DE CLIENT: CLIENTE DE CAIXA\r\n"
        "NIF CLIENTE: Consumidor final\r\n"
        "========================================\r\n"
        "PRODUTO         PRECO    QTY  TOTAL\r\n"
        "----------------------------------------\r\n"
        "PIMENTO                                              1500 Kz  1.25    1875 Kz\r\n"
        "AGUA MINERAL 33CL PACK DE SEIS GARRAFAS COM TAMPA AZ 125000 K 1       142500 Kz\r\n"
        "________________________________________\r\n"
        "\r\n"
        "          TOTAL     : 144,375.00 Kz\r\n"
        "          Recibido  : 150,000.00 Kz\r\n"
        "          A devolver: 5,625.00 Kz\r\n"
        "________________________________________\r\n"
        "\r\n"
        "OPERADOR: Caixa\r\n"
        "                OBRIGADO                \r\n"
        "              VOLTE SEMPRE \r\n"
        "    ORLA PRESENTE NAS 18 PROVINCIAS   \r\n"
        "     A QUALIDADE E NOSSA TRADICAO     \r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        " \r\n"
        " "
        "\r\n"
        "\x1b\x6d\r\n"
        "\x1b\x70\x00\x19\xfa\r\n";
    // The 42-character address is cut to the 40 columns of the printer. The bytes begin with the
    // code page command and end with the trailing commands.
    const QByteArray bytes = ReceiptPortBytes(ReceiptText(d));
    // sizeof minus one drops only the literal's final NUL and keeps the zero byte inside the
    // trailer.
    EXPECT_EQ(bytes, QByteArray(expected, sizeof expected - 1));
    // Price, quantity and total of an item start in columns 14, 23 and 31 of its second
    // printed line, under PRECO, QTY and TOTAL.
    const QString itemLine = ReceiptText(d).split(QStringLiteral("\r\n")).at(15);
    // The name takes 52 characters and a space, so the price starts 13 past the 40-column wrap.
    // Price and quantity fields are 8 wide plus a space, which puts the quantity at 40 + 22 and
    // the total at 40 + 30.
    EXPECT_EQ(itemLine.mid(40 + 13, 4), QStringLiteral("1500"));
    EXPECT_EQ(itemLine.mid(40 + 22, 4), QStringLiteral("1.25"));
    EXPECT_EQ(itemLine.mid(40 + 30, 4), QStringLiteral("1875"));
    // This pins where the header puts PRECO, so a change to the header's spacing shows here.
    EXPECT_EQ(QStringLiteral("PRODUTO         PRECO    QTY  TOTAL").indexOf(QStringLiteral("PRECO")), 16);
}

TEST(Receipt, ControlCharactersInNamesNeverReachThePrinterAsCommands)
{
    ReceiptData d;
    d.businessDate = QDate(2026, 12, 13);
    d.client = QStringLiteral("CLIENTE\x1bp\x00\x19");
    d.lines.append({QStringLiteral("AGUA\x1b\x6d\x7f"), QStringLiteral("155"), QStringLiteral("1"), QStringLiteral("155")});
    const QByteArray bytes = ReceiptPortBytes(ReceiptText(d));
    const QByteArray trailer("\r\n\x1b\x6d\r\n\x1b\x70\x00\x19\xfa\r\n", 13);
    ASSERT_TRUE(bytes.endsWith(trailer));
    ASSERT_TRUE(bytes.startsWith(QByteArray("\x1bt\x10", 3)));
    // The 3-byte prefix and the trailer are cut off, so only the printed text is searched for ESC
    // and DEL.
    const QByteArray body = bytes.chopped(trailer.size()).mid(3);
    EXPECT_EQ(body.count('\x1b'), 0);
    EXPECT_EQ(body.count('\x7f'), 0);
    EXPECT_TRUE(body.contains("CLIENTE?p??"));
    EXPECT_TRUE(body.contains("AGUA?m?"));
}

TEST(Receipt, ThePrinterTestPageHasItsLinesAndTheCommands)
{
    // A fixed date and time keep the dated line of the page predictable.
    const QByteArray bytes = ReceiptPortBytes(PrinterTestText(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0))));
    // Splitting on LF leaves each line's CR in place, so every expected line ends with '\r'.
    const QList<QByteArray> lines = bytes.split('\n');
    // The code page command sits in front of the first text line, not on a line of its own.
    EXPECT_EQ(lines[0], "\x1bt\x10T I L L B O O K\r");
    EXPECT_EQ(lines[9], "           PRINTER TEST SUCCEEDED           \r");
    EXPECT_EQ(lines[16], "----------------------------------------\r");
    EXPECT_EQ(lines[17], "05/03/2024 14:30:00\r");
    EXPECT_EQ(lines[28], " \r");
    // The first trailing command follows the last of the blank feed lines.
    EXPECT_EQ(lines[29], "\x1bm\r");
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x1bp\x00\x19\xfa\r\n", 7)));
}

TEST(Receipt, TheLegalLinesAccentsPrintOnTheCodePageChosenAndACopyIsMarked)
{
    ReceiptData d;
    d.businessDate = QDate(2026, 12, 13);
    d.documentNo = QStringLiteral("FT 2026/7");
    d.certificateLine = QStringLiteral("AbCd-Processado por programa válido n.º 123/AGT/2026");
    d.client = QStringLiteral("JOÃO\u0085");
    const QByteArray original = ReceiptPortBytes(ReceiptText(d));
    // ESC t 16 first, then the text in that page's bytes: á is E1, º is BA, Ã is C3.
    EXPECT_TRUE(original.startsWith(QByteArray("\x1b\x74\x10", 3)));
    EXPECT_TRUE(original.contains("programa v\xe1lido n.\xba 123/AGT/2026\r\n"));
    // U+0085 is a C1 control, which Windows-1252 has no letter for, so it prints as '?' while Ã
    // keeps its byte.
    EXPECT_TRUE(original.contains("NOME DE CLIENT: JO\xc3O?\r\n")) << "a C1 control is no letter on that page";
    // Without printMark, no copy mark is printed; 0xAA is ª in Windows-1252.
    EXPECT_FALSE(original.contains("2.\xaa via"));

    d.printMark = QStringLiteral("2.ª via");
    const QStringList lines = ReceiptText(d).split(QStringLiteral("\r\n"));
    // The mark goes on its own line, right under the document number.
    EXPECT_EQ(lines.at(lines.indexOf(QStringLiteral("NUMERO: FT 2026/7")) + 1), QStringLiteral("2.ª via"));
    EXPECT_TRUE(ReceiptPortBytes(ReceiptText(d)).contains("NUMERO: FT 2026/7\r\n2.\xaa via\r\n"));
}

} // namespace
