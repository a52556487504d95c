/*
 * Tests the invoice rules that need neither a database nor a form: totals with their rounding, how
 * a balance is classed, the ordered save and payment checks, stepping a line's quantity with the
 * arrows, and choosing the buyer from a typed taxpayer number. Each test passes literal values, or
 * a table of cases, to one function and compares its result. Table cases stream their input into
 * the failure message so that a failing row can be named.
 */
#include "InvoiceRules.h"

#include <gtest/gtest.h>

namespace {
// The result of Decimal::parse is dereferenced as it comes, so every literal passed here must be
// valid decimal text.
Decimal d(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
} // namespace

TEST(InvoiceRules, TheTotalIsTheSumOfTheLineAmountsAndBasicPlusIvaMakeIt)
{
    // 3 x 0.335 at 14 %: 1.14573 -> 1.15 per line amount; basic 1.005 -> 1.01 (half away from zero).
    const InvoiceTotals t = InvoiceTotals::of({{d("3"), d("0.335"), d("14")}, {d("2.5"), d("1500"), d("0")}},
                                              {d("1000"), d("2000")});
    // 3751.15 = 1.15 + 2.5 × 1500; paid is 1000 + 2000 = 3000, which leaves 751.15.
    EXPECT_EQ(t.total, d("3751.15"));
    EXPECT_EQ(t.basic, d("3751.01"));
    EXPECT_EQ(t.iva, d("0.14"));
    EXPECT_EQ(t.paid, d("3000"));
    EXPECT_EQ(t.balance, d("751.15"));
    // The line amounts are rounded on their own, and this checks that basic and iva still add up
    // to the total exactly.
    EXPECT_EQ(t.basic + t.iva, t.total);
}

// The half cent is the boundary in both directions. Any balance under 0.005 in absolute value is
// settled, 0.005 and above is a credit sale, and -0.005 and below is overpaid.
TEST(InvoiceRules, ABalanceUnderHalfACentEitherWayCountsAsPaid)
{
    const struct {
        const char *balance;
        BalanceState state;
    } cases[] = {
        {"0", BalanceState::Settled},         {"0.004", BalanceState::Settled},    {"-0.004", BalanceState::Settled},
        {"0.0049999", BalanceState::Settled}, {"0.005", BalanceState::CreditSale}, {"0.01", BalanceState::CreditSale},
        {"-0.005", BalanceState::OverPaid},   {"-0.01", BalanceState::OverPaid},   {"-1500", BalanceState::OverPaid},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckBalance(d(c.balance)), c.state) << c.balance;
}

// The order of the checks is account, reference, job, warehouse, note, lines, then balance. Each
// step below fills in only the field that the previous check named.
TEST(InvoiceRules, TheSaveChecksRunInOrderAndTheFirstFailingOneSpeaks)
{
    InvoiceSaveState ok;
    ok.hasAccount = ok.hasJob = ok.hasWarehouse = true;
    ok.reference = QStringLiteral("JOAO");
    ok.note = QStringLiteral("OBRA");
    ok.lineCount = 1;
    EXPECT_EQ(CheckSave(ok), SaveStep::Post);

    InvoiceSaveState s; // everything missing: the account is asked for first
    EXPECT_EQ(SaveMessage(CheckSave(s)), QStringLiteral("Seleciona a conta."));
    s.hasAccount = true;
    // A reference or note made only of spaces and apostrophes counts as blank.
    for (const char *blank : {"   ", "''", " ' '' "}) { // apostrophes are dropped when stored
        s.reference = QString::fromLatin1(blank);
        EXPECT_EQ(SaveMessage(CheckSave(s)), QStringLiteral("Escrev o referencia.")) << blank;
    }
    s.reference = QStringLiteral("X");
    EXPECT_EQ(SaveMessage(CheckSave(s)), QStringLiteral("Seleciona job."));
    s.hasJob = true;
    EXPECT_EQ(SaveMessage(CheckSave(s)), QStringLiteral("Seleciona armazem."));
    s.hasWarehouse = true;
    EXPECT_EQ(SaveMessage(CheckSave(s)), QStringLiteral("Nota e obrigatorio."));
    s.note = QStringLiteral("'''");
    EXPECT_EQ(SaveMessage(CheckSave(s)), QStringLiteral("Nota e obrigatorio."));
    s.note = QStringLiteral("N");
    // Even with a negative balance set, the empty-invoice message wins, which shows the line count
    // is checked before the balance.
    s.balance = d("-5"); // not reached before the lines
    EXPECT_EQ(SaveMessage(CheckSave(s)), QStringLiteral("O factura vazia nao pode ser processada."));
    s.lineCount = 2;
    // A balance of -5 (overpaid) gives the must-equal message, 0.01 is refused as a credit sale,
    // and 0.004 passes under the half-cent rule.
    EXPECT_EQ(SaveMessage(CheckSave(s)), QStringLiteral("O valor recibido deve estar equal a valor da factura."));
    s.balance = d("0.01");
    EXPECT_EQ(SaveMessage(CheckSave(s)), QStringLiteral("Credit sale is not permitted."));
    s.balance = d("0.004");
    EXPECT_EQ(CheckSave(s), SaveStep::Post);
}

// The payment checks run in this order: lines, total, type, bank (skipped for the first type),
// amount, then warehouse.
TEST(InvoiceRules, APaymentIsCheckedInOrderAndStoredToTheCent)
{
    PaymentEntryState s;
    EXPECT_EQ(PaymentMessage(CheckPayment(s)), QStringLiteral("A factura esta vasia."));
    s.lineCount = 1;
    EXPECT_EQ(PaymentMessage(CheckPayment(s)), QStringLiteral("No valor para pagar."));
    s.total = d("100");
    EXPECT_EQ(PaymentMessage(CheckPayment(s)), QStringLiteral("Seleciona tipo ."));
    s.hasType = true;
    EXPECT_EQ(PaymentMessage(CheckPayment(s)), QStringLiteral("Seleciona banco destino."));
    s.firstType = true; // cash needs no bank account
    EXPECT_EQ(PaymentMessage(CheckPayment(s)), QStringLiteral("Escreve o valor."));
    s.amount = PaymentAmount(QStringLiteral("0.004"));
    // 0.004 rounds to 0.00 at the cent, so it counts as no amount.
    EXPECT_EQ(CheckPayment(s), PaymentStep::NoAmount) << "nothing a payment could store";
    s.amount = PaymentAmount(QStringLiteral("-20"));
    // -20 passes the amount check and stops only at the warehouse.
    EXPECT_EQ(PaymentMessage(CheckPayment(s)), QStringLiteral("Selecioa armazem."));
    s.hasWarehouse = true;
    EXPECT_EQ(CheckPayment(s), PaymentStep::Add) << "a negative amount is left to the balance check";

    // The amount is rounded half away from zero at the cent: 99.996 gives 100.00 and 12.345 gives
    // 12.35.
    EXPECT_EQ(PaymentAmount(QStringLiteral("99.996")), d("100.00"));
    EXPECT_EQ(PaymentAmount(QStringLiteral("99.994")), d("99.99"));
    EXPECT_EQ(PaymentAmount(QStringLiteral("12.345")), d("12.35"));
    EXPECT_EQ(PaymentAmount(QString()), d("0"));
}

// qty is changed in place and only when the result is Stepped. A step down must leave at least 1,
// so 1.5 - 1 = 0.5 is refused. A step up must not exceed the stock, so 2 + 1 > 2 gives NoStock
// while 1.5 + 1 = 2.5 is allowed.
TEST(InvoiceRules, TheArrowsStepALineByOneWithinItsStock)
{
    const struct {
        const char *qty;
        int delta;
        const char *stock;
        QtyStep step;
        const char *after;
    } cases[] = {
        {"1", +1, "1000000000", QtyStep::Stepped, "2"},  {"2", -1, "1000000000", QtyStep::Stepped, "1"},
        {"1", -1, "1000000000", QtyStep::Unchanged, "1"}, {"1.5", -1, "10", QtyStep::Unchanged, "1.5"},
        {"2.5", -1, "10", QtyStep::Stepped, "1.5"},       {"2", +1, "2", QtyStep::NoStock, "2"},
        {"1.5", +1, "2.5", QtyStep::Stepped, "2.5"},      {"1", +1, "0", QtyStep::NoStock, "1"},
    };
    for (const auto &c : cases) {
        Decimal qty = d(c.qty);
        EXPECT_EQ(StepLineQty(qty, c.delta, d(c.stock)), c.step) << c.qty << " " << c.delta;
        EXPECT_EQ(qty, d(c.after)) << c.qty << " " << c.delta;
    }
}

// There is no buyer when nothing was typed, or when the typed number equals the client's once
// spaces and hyphens are ignored. Otherwise the buyer takes the typed number with the reference's
// name, or, when the number was typed away, an empty number with the client's name.
TEST(InvoiceRules, ATaxpayerNumberTypedOverTheClientsNamesTheBuyer)
{
    const QString client = QStringLiteral("HOTEL BAIA"), reference = QStringLiteral("JOAO MANUEL");
    const struct {
        bool typed;
        const char *typedTaxId;
        const char *clientTaxId;
        bool buyer;
        const char *taxId;
        QString name;
    } cases[] = {
        {false, "5417000001", "5417123456", false, "", {}},            // the client's own, shown
        {true, "541 712-3456", "5417123456", false, "", {}},           // typed, but the client's own
        {true, "5417000001", "5417123456", true, "5417000001", reference},
        {true, "", "5417123456", true, "", client},                    // typed away: a final consumer
        {true, "000123456LA042", "", true, "000123456LA042", reference}, // a person's card number
    };
    for (const auto &c : cases) {
        const std::optional<InvoiceBuyer> b =
            TypedBuyer(c.typed, QLatin1String(c.typedTaxId), QLatin1String(c.clientTaxId), client, reference);
        ASSERT_EQ(b.has_value(), c.buyer) << c.typedTaxId;
        if (b) {
            EXPECT_EQ(b->taxId, QLatin1String(c.taxId)) << c.typedTaxId;
            EXPECT_EQ(b->name, c.name) << c.typedTaxId;
        }
    }
}
