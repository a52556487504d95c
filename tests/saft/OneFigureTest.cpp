// One figure for each line and each document wherever it shows: on the screen that made it, as
// stored, on the printed document (its totals and its IVA summary), on the receipt and in the
// audit file. Lines whose figures fall on the cent's edge, each its own document.
#include "../pos/PosTest.h"
#include "../reports/PdfText.h"
#include "BasReport.h"
#include "FrmInvoiceEdit.h"
#include "FrmProformaEdit.h"
#include "LineFigures.h"
#include "SaftExport.h"
#include "SaftXml.h"

#include <QDir>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Dereferences the parsed value without a check, so it is used only with the literal amounts of
// the cases table.
Decimal D(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

/// Net, tax and total of a line or a document.
struct Figures {
    Decimal net, tax, total;
    // Two Figures are equal only when net, tax and total all match to the Decimal.
    bool operator==(const Figures &o) const { return net == o.net && tax == o.tax && total == o.total; }
};

// Prints each figure to two decimals, as "net + tax = total", in gtest failure messages.
std::ostream &operator<<(std::ostream &os, const Figures &f)
{
    return os << f.net.toFixed(2).toStdString() << " + " << f.tax.toFixed(2).toStdString() << " = "
              << f.total.toFixed(2).toStdString();
}

/// "1,234.50" -> 1234.50.
Decimal amountOf(const QString &text) { return Decimal::readLeading(QString(text).remove(QLatin1Char(','))); }

/// The first capture of `pattern` in `text` as an amount; fails the test when it is not there.
Decimal find(const QString &text, const QString &pattern, int group = 1)
{
    // MultilineOption makes ^ and $ match at each line of the laid-out text, which the line, IVA
    // and receipt patterns rely on.
    const QRegularExpressionMatch m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
    EXPECT_TRUE(m.hasMatch()) << "no " << pattern.toStdString() << " in\n" << text.toStdString();
    // A missing match yields -1, so the comparison that follows fails too instead of reading a
    // missing capture.
    return m.hasMatch() ? amountOf(m.captured(group)) : Decimal(-1);
}

// One amount with exactly two decimals, an optional minus sign and thousands commas, e.g.
// "1,234.50" or "-0.21".
const QString Amount = QStringLiteral("(-?[0-9,]*\\.[0-9]{2})");

// Chooses the screen that makes the document and where its figures are read back. ProformaEditor
// uses the Proforma tables, the PROFORMA report and WorkingDocuments; the other two use Header and
// InvoiceLine, report A003 and SalesInvoices.
enum class Where { Till, InvoiceEditor, ProformaEditor };

class OneFigureTest : public PosTest {
protected:
    /// Sells at the till: the scanned code, then the quantity typed for the line when one is given,
    /// tendered in cash. The screen's line and sale totals land in `line` and `total`.
    qint32 sellAtTill(const QString &code, const QString &qty, Decimal &line, Decimal &total)
    {
        FrmPOSOperator *s = openScreen();
        scan(s, code);
        // A typed quantity is queued in ui->inputs before Space is pressed on the cart. Without
        // one, the scanned quantity stands, which is what a weighed label needs.
        if (!qty.isEmpty()) {
            ui->inputs.push_back(qty);
            press(cart(s), Qt::Key_Space);
        }
        // readLeading keeps only the leading number of the first row's total column.
        line = Decimal::readLeading(row(s, 0).at(FrmPOSOperator::ColTotal));
        // The total box wraps its amount in << >> marks, which are stripped before the commas go.
        total = amountOf(box(s, "TxtTotal")->text().remove(QStringLiteral("<<")).remove(QStringLiteral(">>")).trimmed());
        press(box(s, "TxtClient"), Qt::Key_Return);
        EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
        // The sale just made is taken to be the header with the highest ID.
        return scalar("select max(ID) from Header").toInt();
    }

    /// Writes an office invoice of one line in the editor, paid in cash. The editor's figures land
    /// in `line` (the line's total) and `shown` (basic, IVA, total).
    qint32 invoiceInEditor(const QString &code, const QString &qty, const QString &price, Decimal &line, Figures &shown)
    {
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
        AppContext.CanMakeInvoice = true;
        AppContext.CanEditInvoicePrice = true;
        // The POS warehouse setting is saved as 1, the warehouse whose price was changed to 0.99.
        Settings::SaveSetting(QStringLiteral("POS"), QStringLiteral("WHID"), 1);
        FrmInvoiceEdit editor;
        editor.setIsNew(true);
        // The outer script handles the editor dialog. Inside it, the picker script is pushed to
        // the front so that it is the next one run, by the dialog that Insert opens, before any
        // script queued later. The reject script for the save preview is placed the same way just
        // before Save.
        ui->modalScripts.push_back([&](QDialog &d) {
            ui->modalScripts.push_front([=](QDialog &picker) {
                auto *search = child<QLineEdit>(&picker, "TxtItem");
                search->setText(code);
                QTest::keyClick(search, Qt::Key_Return);
                child<QLineEdit>(&picker, "TxtQty")->setText(qty);
                child<QLineEdit>(&picker, "TxtPrice")->setText(price);
                child<QPushButton>(&picker, "CmdOK")->click();
            });
            press(child<QTreeWidget>(&d, "LV"), Qt::Key_Insert);
            // Column 6 of the first row holds the line total; the three boxes are read after the
            // line is in.
            line = Decimal::readLeading(child<QTreeWidget>(&d, "LV")->topLevelItem(0)->text(6));
            shown = {amountOf(child<QLineEdit>(&d, "TxtBasicTotal")->text()), amountOf(child<QLineEdit>(&d, "TxtIVA")->text()),
                     amountOf(child<QLineEdit>(&d, "TxtFinalTotal")->text())};
            child<QLineEdit>(&d, "TxtContact")->setText(QStringLiteral("Eng. Paulo"));
            child<QLineEdit>(&d, "TxtNote")->setText(QStringLiteral("Material"));
            auto *type = child<QComboBox>(&d, "CboPaymentType");
            // Picks the payment type whose data is 1. activated is emitted by hand because
            // setCurrentIndex does not emit it.
            type->setCurrentIndex(type->findData(1));
            emit type->activated(type->currentIndex());
            // Paying exactly the shown total leaves nothing outstanding when the invoice is saved.
            child<QLineEdit>(&d, "TxtPaymentAmount")->setText(shown.total.toString());
            child<QPushButton>(&d, "CmdAppendPayment")->click();
            ui->modalScripts.push_front([](QDialog &preview) { preview.reject(); });
            child<QPushButton>(&d, "CmdSave")->click();
        });
        editor.Showdialog();
        EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
        return editor.InvoiceID();
    }

    /// Writes a proforma of `lines` equal lines in its editor; the editor's line and proforma
    /// totals land in `line` and `total`.
    qint32 proformaInEditor(const QString &code, const QString &qty, const QString &price, int lines, Decimal &line,
                            Decimal &total)
    {
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
        FrmProformaEdit editor;
        qint32 id = 0;
        // The ID comes only from SaveComplete; if the signal never fires, `id` stays 0 and the
        // caller's ASSERT_GT stops the case.
        QObject::connect(&editor, &FrmProformaEdit::SaveComplete, [&](qint32 n) { id = n; });
        ui->answers.push_back(true);
        ui->modalScripts.push_back([&](QDialog &d) {
            // One picker script is pushed just before each CmdAddItem click, so each click uses
            // its own script and adds one equal line.
            for (int i = 0; i < lines; ++i) {
                ui->modalScripts.push_front([=](QDialog &picker) {
                    auto *search = child<QLineEdit>(&picker, "TxtItem");
                    search->setText(code);
                    QTest::keyClick(search, Qt::Key_Return);
                    child<QLineEdit>(&picker, "TxtQty")->setText(qty);
                    child<QLineEdit>(&picker, "TxtPrice")->setText(price);
                    child<QPushButton>(&picker, "CmdOK")->click();
                });
                child<QPushButton>(&d, "CmdAddItem")->click();
            }
            // Column 5 of the first row is read as the line total; with equal lines, any row would
            // give the same value.
            line = Decimal::readLeading(child<QTreeWidget>(&d, "LvLines")->topLevelItem(0)->text(5));
            total = amountOf(child<QLineEdit>(&d, "TxtTotal")->text());
            child<QLineEdit>(&d, "TxtCliente")->setText(QStringLiteral("Hotel Baia"));
            child<QLineEdit>(&d, "TxtNote")->setText(QStringLiteral("Pimentos"));
            ui->modalScripts.push_front([](QDialog &preview) { preview.reject(); });
            child<QPushButton>(&d, "CmdSave")->click();
        });
        editor.Showdialog();
        EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
        return id;
    }

    Figures storedLine(Where where, qint32 id)
    {
        // The line with the lowest ID is the document's first line, and it carries the same
        // figures as the others.
        Recordset rs = query(Sql() << (where == Where::ProformaEditor
                                           ? "select LineNet, TaxAmount, LineTotal from ProformaDetail where ProformaID = "
                                           : "select LineNet, TaxAmount, LineTotal from InvoiceLine where InvoiceID = ")
                                   << id << " order by ID limit 1");
        rs.moveFirst();
        return {rs.decimal(QStringLiteral("LineNet")), rs.decimal(QStringLiteral("TaxAmount")), rs.decimal(QStringLiteral("LineTotal"))};
    }
    Decimal storedTotal(Where where, qint32 id)
    {
        return Decimal::fromVariant(scalar(Sql() << (where == Where::ProformaEditor ? "select Total from Proforma where ID = "
                                                                                     : "select Total from Header where ID = ")
                                                 << id));
    }

    /// The printed document as pdftotext lays it out.
    QString printed(Where where, qint32 id)
    {
        // Each document gets its own PDF, named by its ID, in the program folder.
        const QString pdf = QDir(programFolder.path()).filePath(QStringLiteral("doc%1.pdf").arg(id));
        const bool proforma = where == Where::ProformaEditor;
        EXPECT_TRUE(ExportReport(proforma ? QStringLiteral("PROFORMA") : QStringLiteral("A003"),
                                 Sql() << (proforma ? "select * from VwProforma where ID = " : "select * from VwFullInvoice where ID = ")
                                       << id,
                                 pdf));
        return PdfText(pdf, true);
    }

    /// The period's audit file.
    std::unique_ptr<Node> auditFile()
    {
        const QString path = programFolder.filePath(QStringLiteral("saft.xml"));
        // Exports only the business date, which holds all five documents made by the test.
        SaftExport::run(adapter().connectionParams(), AppContext.BusinessDate, AppContext.BusinessDate, path);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return parse(f.readAll());
    }
};

TEST_F(OneFigureTest, EachLineHasOneNetTaxAndTotalOnScreenStoredPrintedOnTheReceiptAndInTheAuditFile)
{
    exec("call SetDate()");
    AppContext.BusinessDate = scalar("select BusinessDate()").toDate();
    exec("update Wh_Item set Price = 0.99 where WhID = 1 and ItemID = 1"); // 000001, IVA 14 %
    // Each case gives the one set of line figures that every view must show. lines is above 1 only
    // for the proforma, whose document figures are the line's times the count.
    const struct {
        const char *name;
        Where where;
        const char *code, *qty, *price;
        int lines;
        Figures line;
    } cases[] = {
        // round(1.485) = 1.49, its tax round(0.2086) = 0.21: the total is 1.70, not round(1.6929) = 1.69
        {"1.5 x 0.99 at 14 %", Where::Till, "000001", "1.5", nullptr, 1, {D("1.49"), D("0.21"), D("1.70")}},
        // a scale label: 1.2345 kg of 000401 at 5200 Kz, IVA 14 %
        {"a weighed 1.2345 kg line", Where::Till, "2100040112345", nullptr, nullptr, 1, {D("6419.40"), D("898.72"), D("7318.12")}},
        {"a 0 % line", Where::Till, "000051", nullptr, nullptr, 1, {D("330.00"), D("0.00"), D("330.00")}},
        // a price with more than two decimals: 7 x 12.345 = 86.415 -> 86.42, tax 12.0988 -> 12.10
        {"a discounted line", Where::InvoiceEditor, "000006", "7", "12.345", 1, {D("86.42"), D("12.10"), D("98.52")}},
        // three lines of 0.5 x 10.01 = 5.005 -> 5.01: the proforma's total is 15.03, their sum
        {"a proforma of 0.5 x 10.01 three times", Where::ProformaEditor, "000420", "0.5", "10.01", 3,
         {D("5.01"), D("0.00"), D("5.01")}},
    };
    // What each document's making left behind: the screen figures, whether the screen showed tax,
    // and the till's receipt bytes.
    struct Made {
        qint32 id;
        QString number;
        Decimal screenLine;
        Figures screenDocument;
        bool screenShowsTax;
        QByteArray receipt;
    };
    QList<Made> made;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Value-initialising leaves screenShowsTax false and the receipt empty unless a branch
        // sets them.
        Made m{};
        switch (c.where) {
        case Where::Till: {
            Decimal total;
            m.id = sellAtTill(QString::fromLatin1(c.code), QString::fromLatin1(c.qty), m.screenLine, total);
            // The till and proforma screens show only a total, so net and tax stay zero and are
            // compared only when screenShowsTax is set.
            m.screenDocument = {Decimal(), Decimal(), total};
            m.receipt = portBytes(); // each receipt opens the port anew
            break;
        }
        case Where::InvoiceEditor:
            m.id = invoiceInEditor(QString::fromLatin1(c.code), QString::fromLatin1(c.qty), QString::fromLatin1(c.price),
                                   m.screenLine, m.screenDocument);
            m.screenShowsTax = true;
            break;
        case Where::ProformaEditor: {
            Decimal total;
            m.id = proformaInEditor(QString::fromLatin1(c.code), QString::fromLatin1(c.qty), QString::fromLatin1(c.price),
                                    c.lines, m.screenLine, total);
            m.screenDocument = {Decimal(), Decimal(), total};
            break;
        }
        }
        // ASSERT ends the test here, because the later checks index `made` by case.
        ASSERT_GT(m.id, 0);
        made << m;
    }

    // One audit file is built after every document exists, so every case is looked up in the same
    // export.
    const auto saft = auditFile();
    ASSERT_TRUE(saft);
    const Node *sources = saft->child(QStringLiteral("SourceDocuments"));
    ASSERT_TRUE(sources && sources->child(QStringLiteral("SalesInvoices")) && sources->child(QStringLiteral("WorkingDocuments")));
    const QList<const Node *> invoices = sources->child(QStringLiteral("SalesInvoices"))->all(QStringLiteral("Invoice"));
    const QList<const Node *> workDocuments = sources->child(QStringLiteral("WorkingDocuments"))->all(QStringLiteral("WorkDocument"));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        const Made &m = made.at(i);
        SCOPED_TRACE(c.name);
        // Document figures are the line's figures times the number of lines: the proforma gives
        // 5.01 x 3 = 15.03 for both net and total.
        const Figures document{c.line.net * Decimal(c.lines), c.line.tax * Decimal(c.lines), c.line.total * Decimal(c.lines)};
        // Guards the table itself: for the first case 1.49 + 0.21 = 1.70, which the line rounding
        // must keep.
        ASSERT_EQ(document.net + document.tax, document.total);

        // The screen that made it.
        EXPECT_EQ(m.screenLine, c.line.total);
        EXPECT_EQ(m.screenDocument.total, document.total);
        if (m.screenShowsTax)
            EXPECT_EQ(m.screenDocument, document);

        // Stored.
        EXPECT_EQ(storedLine(c.where, m.id), c.line);
        EXPECT_EQ(storedTotal(c.where, m.id), document.total);

        // Printed: the line, the totals and the IVA summary.
        const QString text = printed(c.where, m.id);
        // A scale label starting with "21" prints as its item, 000401, so that item's code is
        // searched for on the document.
        const QString code = c.where == Where::Till && QString::fromLatin1(c.code).startsWith(QLatin1String("21"))
                                 ? QStringLiteral("000401")
                                 : QString::fromLatin1(c.code);
        // The item's line starts with its code and ends with its total amount.
        EXPECT_EQ(find(text, QStringLiteral("^ *") + code + QStringLiteral(" .* ") + Amount + QStringLiteral(" *$")), c.line.total);
        EXPECT_EQ(find(text, QStringLiteral("Total ilíquido +") + Amount), document.net);
        EXPECT_EQ(find(text, QStringLiteral("^ *IVA +") + Amount + QStringLiteral(" *$")), document.tax);
        EXPECT_EQ(find(text, QStringLiteral("TOTAL \\(Kz\\) +") + Amount), document.total);
        // The summary row has the rate, 0 or 14, an optional space before %, and then its net and
        // tax as captures 1 and 2.
        const QString summary = QStringLiteral("%1 ?% +%2 +%3").arg(c.line.tax.isZero() ? QStringLiteral("0") : QStringLiteral("14"), Amount, Amount);
        EXPECT_EQ(find(text, summary, 1), document.net);
        EXPECT_EQ(find(text, summary, 2), document.tax);

        // The receipt the till printed: the line, the total and the IVA summary.
        if (c.where == Where::Till) {
            // The receipt's bytes are read as Latin-1, and its lines end in \r, which the patterns
            // include.
            const QString receipt = QString::fromLatin1(m.receipt);
            // the item's line is the first under the column titles; the till writes its total as the cart shows it
            EXPECT_EQ(find(receipt, QStringLiteral("PRODUTO +PRECO +QTY +TOTAL\\r\\n-+\\r\\n.* ([0-9,]+(\\.[0-9]+)?) Kz\\r$")),
                      c.line.total);
            // The receipt's document total follows "TOTAL" and a fixed run of spaces and a colon.
            EXPECT_EQ(find(receipt, QStringLiteral("TOTAL     : ") + Amount), document.total);
            const QString row = QStringLiteral("^ +%1% +%2 +%3\\r$").arg(c.line.tax.isZero() ? QStringLiteral("0") : QStringLiteral("14"),
                                                                      Amount, Amount);
            EXPECT_EQ(find(receipt, row, 1), document.net);
            EXPECT_EQ(find(receipt, row, 2), document.tax);
        }

        // The audit file: the line's amount and tax, the document's totals.
        const QString number = scalar(Sql() << (c.where == Where::ProformaEditor ? "select CodigoSystema from Proforma where ID = "
                                                                                  : "select CodigoSystema from Header where ID = ")
                                             << m.id)
                                   .toString();
        const Node *doc = nullptr;
        for (const Node *e : c.where == Where::ProformaEditor ? workDocuments : invoices)
            if (e->value(c.where == Where::ProformaEditor ? QStringLiteral("DocumentNumber") : QStringLiteral("InvoiceNo")) == number)
                doc = e;
        ASSERT_TRUE(doc) << number.toStdString();
        const QList<const Node *> lines = doc->all(QStringLiteral("Line"));
        // The audit file must hold one Line per line made: three for the proforma, one otherwise.
        ASSERT_EQ(lines.size(), c.lines);
        for (const Node *line : lines) {
            // CreditAmount is the line's net amount.
            EXPECT_EQ(amountOf(line->value(QStringLiteral("CreditAmount"))), c.line.net);
            // the amount is the quantity times the unit price, to the cent
            EXPECT_EQ((Decimal::readLeading(line->value(QStringLiteral("Quantity")))
                       * Decimal::readLeading(line->value(QStringLiteral("UnitPrice"))))
                          .rounded(Decimal::AmountScale),
                      c.line.net);
            // A zero-tax line must carry exemption code M10 and its fixed reason text.
            if (c.line.tax.isZero()) {
                EXPECT_EQ(line->value(QStringLiteral("TaxExemptionCode")), QStringLiteral("M10"));
                EXPECT_EQ(line->value(QStringLiteral("TaxExemptionReason")),
                          QStringLiteral("Isento nos termos da alínea a) do nº1 do artigo 12.º do CIVA"));
            }
        }
        const Node *totals = doc->child(QStringLiteral("DocumentTotals"));
        ASSERT_TRUE(totals);
        // The document totals in the audit file must equal the line figures times the number of
        // lines, the same as on the screen, in storage and on paper.
        EXPECT_EQ(amountOf(totals->value(QStringLiteral("NetTotal"))), document.net);
        EXPECT_EQ(amountOf(totals->value(QStringLiteral("TaxPayable"))), document.tax);
        EXPECT_EQ(amountOf(totals->value(QStringLiteral("GrossTotal"))), document.total);
    }
}

} // namespace
