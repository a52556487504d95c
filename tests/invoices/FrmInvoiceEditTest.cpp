/*
 * Drives the invoice editor through scripted modal sessions, then checks the database. Each test
 * queues a lambda in ui->modalScripts that runs once Showdialog opens the dialog. The lambda finds
 * boxes by object name, queues picker, preview and question answers before pressing the key or
 * button that needs them, and asserts what the screen shows. After the dialog closes, the stored
 * header, lines and payments are compared to cent-exact figures. Refusals are proved by comparing
 * the stored() snapshot taken before the dialog with the one taken after.
 */
#include "FrmInvoiceEdit.h"
#include "InvoiceTest.h"

#include <QSignalSpy>

namespace {

// stored() joins the header count with the sum of every series' LastNumber, for example "12/40". A
// refused save must leave both parts unchanged, so it neither writes a header nor uses up a
// number.
class InvoiceEditTest : public InvoiceTest {
protected:
    /// Header count and the invoice counter: what a refused posting must leave as it was.
    QString stored() { return scalar("select (select count(*) from Header) || '/' || (select coalesce(sum(LastNumber), 0) from DocumentSeries)").toString(); }
    /// Fills the header boxes a save needs.
    static void fillHeader(QDialog &e, const QString &reference = QStringLiteral("JOAO"))
    {
        // The reference typed here is what the header keeps as ContactName; the first test shows "
        // Eng. O'Neil  " stored trimmed and without the apostrophe.
        child<QLineEdit>(&e, "TxtContact")->setText(reference);
        child<QLineEdit>(&e, "TxtNote")->setText(QStringLiteral("Material"));
    }
    // Returns the final total as displayed, with thousands separators, for example "4,281.24",
    // rather than the stored form "4281.24".
    static QString total(QDialog &e) { return child<QLineEdit>(&e, "TxtFinalTotal")->text(); }
};

TEST_F(InvoiceEditTest, WritesAnInvoiceWithTwoLinesAndTwoPaymentsStoredToTheCent)
{
    FrmInvoiceEdit editor;
    QList<QVariantList> saved;
    // Each SaveComplete emission appends one row, so the test can check that exactly one save was
    // signalled and with which values; the Decimal is kept as its string.
    QObject::connect(&editor, &FrmInvoiceEdit::SaveComplete,
                     [&](qint32 id, const QDate &date, const QString &type, const QString &account, const QString &job,
                         const QString &wh, const QString &contact, const QString &note, const Decimal &total,
                         const QString &user) {
                         saved.append({id, date, type, account, job, wh, contact, note, total.toString(), user});
                     });
    editor.setIsNew(true);
    QStringList printed;
    // These assertions run before any edit, so they check the defaults a new invoice opens with.
    ui->modalScripts.push_back([&](QDialog &e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Nova factura"));
        EXPECT_EQ(child<QComboBox>(&e, "CboClient")->currentText(), QStringLiteral("CLIENTE DE CAIXA"));
        EXPECT_EQ(child<QComboBox>(&e, "CboJob")->currentText(), QStringLiteral("VENDA A DINHEIRO"));
        EXPECT_EQ(child<QComboBox>(&e, "CboWH")->currentText(), QStringLiteral("LOJA CENTRAL"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtDate")->text(), AppContext.BusinessDate.toString(QStringLiteral("dd/MM/yyyy")));
        auto *client = child<QComboBox>(&e, "CboClient");
        // Selects the client by its item data 11, which is the AccountID the header must carry.
        client->setCurrentIndex(client->findData(11));
        // Padded and quoted on purpose; the stored ContactName checked below is "Eng. ONeil".
        fillHeader(e, QStringLiteral("  Eng. O'Neil  "));
        // The trailing quote must not reach the database: Note1 is stored as "Entrega".
        child<QLineEdit>(&e, "TxtNote1")->setText(QStringLiteral("Entrega'"));

        // 3 x 155.333 at 14 % = 531.23886 -> 531.24; 2.5 x 1500 exempt = 3750.
        expectPick(QStringLiteral("000001"), QStringLiteral("3"), QStringLiteral("155.333"));
        // Insert on the line list opens the picker, which takes the pick queued just above;
        // CmdInsert does the same for the second line.
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        expectPick(QStringLiteral("000420"), QStringLiteral("2.5"), QStringLiteral("1500"));
        child<QPushButton>(&e, "CmdInsert")->click();
        auto *lv = child<QTreeWidget>(&e, "LV");
        ASSERT_EQ(lv->topLevelItemCount(), 2);
        QStringList first;
        for (int c = 0; c < 7; ++c)
            first << lv->topLevelItem(0)->text(c);
        // Columns in order: code, name, quantity, price to whole units, the price as entered, IVA
        // percent, and the line amount rounded to cents.
        EXPECT_EQ(first, (QStringList{"000001", "AGUA MINERAL 33CL", "3", "155", "155.333", "14", "531.24"}));
        // 531.24 + 3750 = 4281.24. The net total is 465.999 + 3750 = 4215.999, shown as 4,216.00.
        // IVA is the difference: 4281.24 − 4216.00 = 65.24.
        EXPECT_EQ(total(e), QStringLiteral("4,281.24"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtBasicTotal")->text(), QStringLiteral("4,216.00"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtIVA")->text(), QStringLiteral("65.24"));

        // A cash payment of 1281.24 leaves 4281.24 − 1281.24 = 3000.00 still to pay, which
        // TxtFicou shows.
        addPayment(e, 1, 0, QStringLiteral("1281.24"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtFicou")->text(), QStringLiteral("3,000.00"));
        // A type 3 payment with 2 in its second field pays the remaining 3000, so TxtFicou reaches
        // .00 and turns blue.
        addPayment(e, 3, 2, QStringLiteral("3000"));
        auto *payments = child<QTreeWidget>(&e, "LvPayments");
        ASSERT_EQ(payments->topLevelItemCount(), 2);
        EXPECT_EQ(payments->topLevelItem(0)->text(3), QStringLiteral("LOJA CENTRAL")) << "cash names the warehouse";
        EXPECT_EQ(payments->topLevelItem(1)->text(2), QStringLiteral("2"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtFicou")->text(), QStringLiteral(".00"));
        EXPECT_TRUE(child<QLineEdit>(&e, "TxtFicou")->styleSheet().contains(QStringLiteral("blue")));

        // The preview is queued before Save, and its text is captured into printed for the checks
        // at the end.
        expectPreview(&printed);
        child<QPushButton>(&e, "CmdSave")->click();
        // After a save the dialog stays open, retitled as details, with Save disabled.
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Facturas detalhas"));
        EXPECT_FALSE(child<QPushButton>(&e, "CmdSave")->isEnabled());
        press(lv, Qt::Key_Insert); // locked: no picker opens (an unscripted one would fail the test)
        // Delete is ignored as well, so both lines remain.
        press(lv, Qt::Key_Delete);
        EXPECT_EQ(lv->topLevelItemCount(), 2);
    });
    editor.Showdialog();
    // The whole session, save included, raised no message box.
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();

    const int id = firstNewInvoice;
    ASSERT_EQ(saved.size(), 1);
    // The signal carries names, not IDs. The contact comes as typed, untrimmed, and the total
    // without separators.
    EXPECT_EQ(saved[0], (QVariantList{id, AppContext.BusinessDate, QStringLiteral("FACTURA DE VENDA"),
                                      QStringLiteral("EMPRESA ALFA, LDA"), QStringLiteral("VENDA A DINHEIRO"),
                                      QStringLiteral("LOJA CENTRAL"), QStringLiteral("  Eng. O'Neil  "),
                                      QStringLiteral("Material"), QStringLiteral("4281.24"),
                                      QStringLiteral("Administrador")}));
    Recordset h = query(Sql("select * from Header where ID = ") << id);
    ASSERT_EQ(h.recordCount(), 1);
    h.moveFirst();
    EXPECT_EQ(h.decimal(QStringLiteral("Total")).toString(), QStringLiteral("4281.24")) << "what the screen showed";
    // Stored trimmed and without the apostrophe, unlike the signal's copy above.
    EXPECT_EQ(h.text(QStringLiteral("ContactName")), QStringLiteral("Eng. ONeil"));
    EXPECT_EQ(h.text(QStringLiteral("Note1")), QStringLiteral("Entrega"));
    EXPECT_EQ(h.number(QStringLiteral("AccountID")), 11);
    EXPECT_EQ(h.number(QStringLiteral("WhID")), 1);
    EXPECT_EQ(h.value(QStringLiteral("Date")).toDate(), AppContext.BusinessDate);
    // Casting to float8 drops numeric's trailing zeros, so the quantities read 3 and 2.5; the
    // price keeps its three decimals, 155.333.
    EXPECT_EQ(scalar(Sql("select string_agg(ItemID || ':' || Qty::float8 || ':' || SellingPrice::float8, ' ' order by ID)"
                         " from InvoiceLine where InvoiceID = ") << id).toString(),
              QStringLiteral("1:3:155.333 420:2.5:1500"));
    // Cash has no debitor, so coalesce gives 0. Both payments credit account 11, the client. The
    // bank payment is stored as 3000.00.
    EXPECT_EQ(scalar(Sql("select string_agg(PaymentTypeID || ':' || coalesce(DebitorID, 0) || ':' || CreditorID || ':' || Amount,"
                         " ' ' order by ID) from InvoicePayments where InvoiceID = ") << id).toString(),
              QStringLiteral("1:0:11:1281.24 3:2:11:3000.00"));
    ASSERT_EQ(printed.size(), 1);
    const QString code = h.text(QStringLiteral("CodigoSystema"));
    // The print must carry the document code, the ORIGINAL mark, the line amount and the formatted
    // total.
    EXPECT_TRUE(printed[0].contains(code) && printed[0].contains(QStringLiteral("ORIGINAL"))
                && printed[0].contains(QStringLiteral("531.24")) && printed[0].contains(QStringLiteral("4,281.24")))
        << printed[0].toStdString();
}

TEST_F(InvoiceEditTest, RefusesAnEmptyInvoiceAndAnItemTwice)
{
    FrmInvoiceEdit editor;
    editor.setIsNew(true);
    const QString before = stored();
    ui->modalScripts.push_back([&](QDialog &e) {
        fillHeader(e);
        // A payment with no lines: the refusal must come from the empty invoice, and the messages
        // come as an information followed by a warning.
        addPayment(e, 1, 0, QStringLiteral("10"));
        child<QPushButton>(&e, "CmdSave")->click();
        EXPECT_TRUE(child<QPushButton>(&e, "CmdSave")->isEnabled()) << "enabled again after a refusal";
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{
                                    {QStringLiteral("A factura esta vasia."), Ui::Icon::Information, {}},
                                    {QStringLiteral("O factura vazia nao pode ser processada."), Ui::Icon::Warning, {}}}));
        ui->messages.clear();

        auto *lv = child<QTreeWidget>(&e, "LV");
        expectPick(QStringLiteral("000001"), QStringLiteral("1"), QStringLiteral("155"));
        press(lv, Qt::Key_Insert);
        // Picking item 000001 again with Insert is refused, so the list keeps one row.
        expectPick(QStringLiteral("000001"), QStringLiteral("4"), QStringLiteral("100"));
        press(lv, Qt::Key_Insert);
        // Redoing the line with the same item is refused too: the row keeps its figures.
        expectPick(QStringLiteral("000001"), QStringLiteral("9"), QStringLiteral("100"));
        // Return on the selected row redoes that row with the queued pick.
        lv->setCurrentItem(lv->topLevelItem(0));
        press(lv, Qt::Key_Return);
        ASSERT_EQ(lv->topLevelItemCount(), 1);
        EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("1"));
        // One "Item already exists." for each refused pick, one from Insert and one from Return.
        EXPECT_EQ(ui->texts(), (QStringList{"Item already exists.", "Item already exists."}));
        // Redone with another item, the row takes it.
        expectPick(QStringLiteral("000420"), QStringLiteral("2"), QStringLiteral("1500"));
        press(lv, Qt::Key_Return);
        ASSERT_EQ(lv->topLevelItemCount(), 1);
        EXPECT_EQ(lv->topLevelItem(0)->text(0), QStringLiteral("000420"));
        // 2 × 1500, IVA exempt, gives 3,000.00.
        EXPECT_EQ(total(e), QStringLiteral("3,000.00"));
        // Arrows: left stops at 1; right adds one.
        press(lv, Qt::Key_Left);
        // The second Left, at quantity 1, leaves the quantity at 1.
        press(lv, Qt::Key_Left);
        EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("1"));
        press(lv, Qt::Key_Right);
        EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("2"));
        // Down to 1 and back up to 2, so the total is again 2 × 1500.
        EXPECT_EQ(total(e), QStringLiteral("3,000.00"));
        lv->topLevelItem(0)->setToolTip(0, QStringLiteral("2")); // the stock figure reached
        press(lv, Qt::Key_Right);
        // With the tooltip's stock figure at 2, raising the quantity to 3 is refused and the
        // quantity stays 2.
        EXPECT_EQ(ui->texts().last(), QStringLiteral("Qty not exists."));
        EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("2"));
        // Delete removes the selected line.
        press(lv, Qt::Key_Delete);
        EXPECT_EQ(lv->topLevelItemCount(), 0);
        // An empty invoice's total is shown as ".00", with no leading zero.
        EXPECT_EQ(total(e), QStringLiteral(".00"));
    });
    editor.Showdialog();
    // Nothing was saved in the whole session, so the snapshot is unchanged.
    EXPECT_EQ(stored(), before);
}

TEST_F(InvoiceEditTest, APaymentHalfACentShortSavesButACentShortOrOverIsRefused)
{
    FrmInvoiceEdit editor;
    editor.setIsNew(true);
    QStringList printed;
    const QString before = stored();
    ui->modalScripts.push_back([&](QDialog &e) {
        fillHeader(e);
        expectPick(QStringLiteral("000001"), QStringLiteral("3"), QStringLiteral("155.333")); // 531.24
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        auto *payments = child<QTreeWidget>(&e, "LvPayments");
        auto *save = child<QPushButton>(&e, "CmdSave");
        // Queues the answer to the delete question before pressing Delete; false keeps the
        // payment.
        const auto removePayment = [&](bool yes) {
            payments->setCurrentItem(payments->topLevelItem(0));
            ui->answers.push_back(yes);
            press(payments, Qt::Key_Delete);
        };

        addPayment(e, 1, 0, QStringLiteral("531.23"));
        save->click();
        // One cent short, 531.23 against 531.24, is treated as a credit sale and refused.
        EXPECT_EQ(ui->messages.last(), (TestUi::Message{QStringLiteral("Credit sale is not permitted."), Ui::Icon::Warning, {}}));
        removePayment(false);
        EXPECT_EQ(payments->topLevelItemCount(), 1) << "No keeps the payment";
        EXPECT_EQ(ui->questions.last().text, QStringLiteral("Apagar este pagamento ?"));
        removePayment(true);
        EXPECT_EQ(payments->topLevelItemCount(), 0);

        addPayment(e, 1, 0, QStringLiteral("531.25"));
        // One cent over shows as -.01 in red, and Save refuses it because the amount must equal
        // the total.
        EXPECT_EQ(child<QLineEdit>(&e, "TxtFicou")->text(), QStringLiteral("-.01"));
        EXPECT_TRUE(child<QLineEdit>(&e, "TxtFicou")->styleSheet().contains(QStringLiteral("red")));
        save->click();
        EXPECT_EQ(ui->messages.last().text, QStringLiteral("O valor recibido deve estar equal a valor da factura."));
        removePayment(true);
        // Neither refusal stored anything.
        EXPECT_EQ(stored(), before);

        addPayment(e, 1, 0, QStringLiteral("531.236")); // 0.004 short
        expectPreview(&printed);
        save->click();
        EXPECT_FALSE(save->isEnabled());
    });
    editor.Showdialog();
    // The payment is stored as 531.24, equal to the total: the 0.004 does not survive into the
    // stored sum.
    EXPECT_EQ(scalar(Sql("select Total || '/' || (select sum(Amount) from InvoicePayments where InvoiceID = h.ID)"
                         " from Header h where ID = ") << firstNewInvoice).toString(),
              QStringLiteral("531.24/531.24"));
}

TEST_F(InvoiceEditTest, APaymentTheServerRejectsStoresNothingOfTheInvoice)
{
    // Bank account 9 exists while the payment is added and is deleted just before Save, so only
    // the server can catch it.
    exec("insert into BankAccounts (ID, BankName, AccountNumber, Active) values (9, 'BNI', 'AO06 9', 1)");
    FrmInvoiceEdit editor;
    editor.setIsNew(true);
    const QString before = stored();
    // Stock snapshot. A line posted and then undone would still show as a change here.
    const QString stock = scalar("select Qty from Wh_Item where WhID = 1 and ItemID = 1").toString();
    ui->modalScripts.push_back([&](QDialog &e) {
        fillHeader(e);
        expectPick(QStringLiteral("000001"), QStringLiteral("1"), QStringLiteral("155"));
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        addPayment(e, 1, 0, QStringLiteral("100"));
        addPayment(e, 3, 9, QStringLiteral("76.70"));
        exec("delete from BankAccounts where ID = 9"); // gone while the invoice was written
        child<QPushButton>(&e, "CmdSave")->click();
        ASSERT_FALSE(ui->messages.isEmpty());
        // The server's error text, naming account 9, is shown with an error icon.
        EXPECT_EQ(ui->messages.last(), (TestUi::Message{QStringLiteral("A conta bancaria 9 noa existe."), Ui::Icon::Error, {}}));
        // Save is enabled again and the title is still "Nova factura", so the same invoice can be
        // saved once corrected.
        EXPECT_TRUE(child<QPushButton>(&e, "CmdSave")->isEnabled());
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Nova factura"));
    });
    editor.Showdialog();
    EXPECT_EQ(stored(), before) << "no header, no number used";
    EXPECT_EQ(scalar("select Qty from Wh_Item where WhID = 1 and ItemID = 1").toString(), stock);
    // Counts every line from firstNewInvoice up, so a line left without a header would still be
    // caught.
    EXPECT_EQ(scalar(Sql("select count(*) from InvoiceLine where InvoiceID >= ") << firstNewInvoice).toInt(), 0);
}

TEST_F(InvoiceEditTest, ShowsAStoredInvoiceLockedWithItsLinesAndPayments)
{
    // The latest stored invoice whose Note1 is 'Entrega no local', opened for viewing.
    const int id = scalar("select max(ID) from Header where Note1 = 'Entrega no local'").toInt();
    tamper(Sql("update Header set Total = Total + 1 where ID = ") << id); // the lines decide what shows
    FrmInvoiceEdit editor;
    editor.setIsNew(false);
    editor.setInvoiceID(id);
    ui->modalScripts.push_back([&](QDialog &e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Facturas detalhas"));
        EXPECT_FALSE(child<QPushButton>(&e, "CmdSave")->isEnabled());
        EXPECT_FALSE(child<QComboBox>(&e, "CboClient")->isEnabled());
        EXPECT_EQ(child<QLineEdit>(&e, "TxtID")->text(), QString::number(id));
        EXPECT_EQ(child<QPushButton>(&e, "CmdType")->text(), QStringLiteral("FACTURA DE VENDA"));
        EXPECT_EQ(child<QComboBox>(&e, "CboClient")->currentText(), QStringLiteral("EMPRESA ALFA, LDA"));
        EXPECT_EQ(child<QComboBox>(&e, "CboJob")->currentText(), QStringLiteral("VENDA A CREDITO"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtContact")->text(), QStringLiteral("Eng. Paulo Sousa"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtNote1")->text(), QStringLiteral("Entrega no local"));
        EXPECT_EQ(child<QTreeWidget>(&e, "LV")->topLevelItemCount(), 2);
        auto *payments = child<QTreeWidget>(&e, "LvPayments");
        ASSERT_EQ(payments->topLevelItemCount(), 2);
        // A bank payment shows the bank and account number. The cash payment shows 0 and the
        // warehouse.
        EXPECT_EQ(payments->topLevelItem(0)->text(3), QStringLiteral("BFA AO06 0006 0000 9876 5432 1015 3"));
        EXPECT_EQ(payments->topLevelItem(1)->text(2), QStringLiteral("0"));
        EXPECT_EQ(payments->topLevelItem(1)->text(3), QStringLiteral("LOJA CENTRAL"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtFicou")->text(), QStringLiteral(".00"));
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Right); // a stored quantity does not move
    });
    editor.Showdialog();
    // Recomputes the total line by line, each rounded to cents with its tax. For example, 3 ×
    // 155.333 × 114 / 100 = 531.23886, which gives 531.24. The editor's total must match this sum,
    // not the tampered header.
    const QString lines = scalar(Sql("select sum(round(Qty * SellingPrice * (100 + TaxPercentage) / 100, 2))"
                                     " from InvoiceLine where InvoiceID = ") << id).toString();
    EXPECT_EQ(editor.Totals().total.toString(), Decimal::readLeading(lines).toString());
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(InvoiceEditTest, WithoutAWorkstationWarehouseItSaysSoAndAsksForOneBeforeALine)
{
    // With POS/WHID set to "x", the constructor reports the missing warehouse before any dialog
    // opens.
    Settings::SaveSetting(QStringLiteral("POS"), QStringLiteral("WHID"), QStringLiteral("x"));
    FrmInvoiceEdit editor;
    editor.setIsNew(true);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{
                                {QStringLiteral("Default warehouse not set.\r\nPlease call your system administrator."),
                                 Ui::Icon::None, {}}}));
    ui->messages.clear();
    ui->modalScripts.push_back([&](QDialog &e) {
        // No warehouse is selected, so Insert asks for one instead of opening the picker.
        EXPECT_EQ(child<QComboBox>(&e, "CboWH")->currentIndex(), -1);
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Seleciona armazem primeiro."), Ui::Icon::Warning, {}}}));
        // Escape in a header box closes the dialog without saving.
        press(child<QLineEdit>(&e, "TxtContact"), Qt::Key_Escape);
        EXPECT_FALSE(e.isVisible());
    });
    editor.Showdialog();
}

TEST_F(InvoiceEditTest, AClosedDayRefusedByTheServerShowsTheServersText)
{
    // The editor opens and lets the invoice be written; only the server's save refuses it.
    exec("update Config set PreventTransactions = 1"); // "Fechar Diaria" on another workstation
    FrmInvoiceEdit editor;
    editor.setIsNew(true);
    const QString before = stored();
    ui->modalScripts.push_back([&](QDialog &e) {
        fillHeader(e);
        expectPick(QStringLiteral("000420"), QStringLiteral("1"), QStringLiteral("1500"));
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        addPayment(e, 1, 0, QStringLiteral("1500"));
        child<QPushButton>(&e, "CmdSave")->click();
        // Exactly one message, the server's own text, shown with an error icon.
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Diaria fechada."), Ui::Icon::Error, {}}}));
        EXPECT_TRUE(child<QPushButton>(&e, "CmdSave")->isEnabled());
    });
    editor.Showdialog();
    EXPECT_EQ(stored(), before);
}

TEST_F(InvoiceEditTest, PaymentsThatDoNotPayTheTotalTheServerStoredAreRefused)
{
    FrmInvoiceEdit editor;
    editor.setIsNew(true);
    const QString before = stored();
    ui->modalScripts.push_back([&](QDialog &e) {
        fillHeader(e);
        // 2 × 100 × 1.14 = 228.00, so the payment matches the screen.
        expectPick(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("100")); // 228.00 with IVA
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        addPayment(e, 1, 0, QStringLiteral("228"));
        // The server stops applying IVA meanwhile: it stores 200.00.
        exec("update Config set ApplyIVA = 0");
        // With IVA off, the server stores 200.00. Save checks the payments against that stored
        // figure and refuses, leaving nothing stored.
        child<QPushButton>(&e, "CmdSave")->click();
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O valor recibido deve estar equal a valor da factura."),
                                                         Ui::Icon::Warning, {}}}));
        EXPECT_TRUE(child<QPushButton>(&e, "CmdSave")->isEnabled());
    });
    editor.Showdialog();
    EXPECT_EQ(stored(), before);
}

} // namespace

namespace {

TEST_F(InvoiceEditTest, AClientWithItsTaxpayerNumberIsAddedAndCorrectedAndABuyerCanBeNamedForOneInvoice)
{
    FrmInvoiceEdit editor;
    editor.setIsNew(true);
    QStringList printed;
    ui->modalScripts.push_back([&](QDialog &e) {
        auto *client = child<QComboBox>(&e, "CboClient");
        auto *nif = child<QLineEdit>(&e, "TxtNIF");
        EXPECT_EQ(nif->text(), QString()) << "the cash client has none";
        // A new client: the number's form is checked before anything is stored.
        ui->modalScripts.push_front([&](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Novo cliente"));
            child<QLineEdit>(&d, "TxtName")->setText(QStringLiteral("Hotel Baia, Lda"));
            // "541 700 00" has only 8 digits. Save is refused and the dialog stays open; this is
            // the one message checked after the run.
            child<QLineEdit>(&d, "TxtNIF")->setText(QStringLiteral("541 700 00"));
            child<QPushButton>(&d, "CmdSave")->click();
            EXPECT_TRUE(d.isVisible());
            // Accepted and kept as 5417000001, with the spaces and dash removed.
            child<QLineEdit>(&d, "TxtNIF")->setText(QStringLiteral("541 700-0001"));
            child<QLineEdit>(&d, "TxtAddress")->setText(QStringLiteral("Ilha de Luanda"));
            child<QPushButton>(&d, "CmdSave")->click();
        });
        child<QPushButton>(&e, "CmdNewClient")->click();
        EXPECT_EQ(client->currentText(), QStringLiteral("Hotel Baia, Lda"));
        EXPECT_EQ(nif->text(), QStringLiteral("5417000001"));
        // Its number corrected: the next invoices carry the new one.
        ui->modalScripts.push_front([&](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Corrigir o NIF do cliente"));
            EXPECT_TRUE(child<QLineEdit>(&d, "TxtName")->isReadOnly());
            child<QLineEdit>(&d, "TxtNIF")->setText(QStringLiteral("5417000002"));
            child<QPushButton>(&d, "CmdSave")->click();
        });
        child<QPushButton>(&e, "CmdClient")->click();
        EXPECT_EQ(nif->text(), QStringLiteral("5417000002"));

        fillHeader(e, QStringLiteral("Sr. Antunes"));
        expectPick(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("155"));
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        // Pays exactly the total as shown: 2 × 155 × 1.14 = 353.40.
        addPayment(e, 1, 0, total(e));
        expectPreview(&printed);
        child<QPushButton>(&e, "CmdSave")->click();
    });
    editor.Showdialog();
    EXPECT_EQ(ui->texts(), (QStringList{QStringLiteral("O NIF \"541 700 00\" nao e valido: o de uma empresa tem 10 algarismos; o "
                                                       "bilhete de identidade, 9 algarismos, 2 letras e 3 algarismos.")}));
    const int id = editor.InvoiceID();
    ASSERT_GT(id, 0);
    // The header keeps the client's number, name and address as they were when the invoice was
    // saved.
    EXPECT_EQ(scalar(Sql("select CustomerTaxID || '|' || CustomerName || '|' || CustomerAddress from Header where ID = ") << id)
                  .toString(),
              QStringLiteral("5417000002|Hotel Baia, Lda|Ilha de Luanda"));
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("NIF: 5417000002"))) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(QStringLiteral("Ilha de Luanda")));
    EXPECT_TRUE(printed[0].contains(QStringLiteral("Hotel Baia, Lda")));

    // A buyer who gives his number for one invoice of the cash client: the reference is his name.
    ui->messages.clear();
    FrmInvoiceEdit second;
    second.setIsNew(true);
    ui->modalScripts.push_back([&](QDialog &e) {
        auto *nif = child<QLineEdit>(&e, "TxtNIF");
        nif->setFocus();
        nif->selectAll();
        // Typed after selecting all, so the cash client's empty number is replaced.
        QTest::keyClicks(nif, QStringLiteral("004512345la042"));
        fillHeader(e, QStringLiteral("JOAO MANUEL"));
        expectPick(QStringLiteral("000420"), QStringLiteral("1"), QStringLiteral("150"));
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        addPayment(e, 1, 0, total(e));
        // The preview is rejected, and the invoice must still be stored without a message.
        ui->modalScripts.push_back([](QDialog &preview) { preview.reject(); });
        child<QPushButton>(&e, "CmdSave")->click();
    });
    second.Showdialog();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    // The account stays 10, the cash client. The number is stored in upper case, and the buyer's
    // name is taken from the reference.
    EXPECT_EQ(scalar(Sql("select AccountID || '|' || CustomerTaxID || '|' || CustomerName from Header where ID = ") << second.InvoiceID())
                  .toString(),
              QStringLiteral("10|004512345LA042|JOAO MANUEL"));
}

} // namespace
