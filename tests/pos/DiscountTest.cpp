/*
 * Drives the till's price-change dialog from the cart menu. Most tests open the sale screen, scan
 * 000001, queue a script on the test UI and then trigger MnuChangePrice, so the script runs inside
 * the dialog once it opens. The fixture sets warehouse 1's price to 1000 and grants the
 * price-editing and unlimited-discount rights that single tests later withdraw. The discount and
 * final-price boxes follow each other as keys are typed. Results are read back from the cart row,
 * the first column's tooltip and the total box.
 */
#include "FrmDiscountManager.h"
#include "PosTest.h"

#include <QMenu>
#include <QPushButton>

namespace {

/// 000001 priced 1000 in the warehouse, IVA 14 %.
class DiscountTest : public PosTest {
protected:
    void SetUp() override
    {
        PosTest::SetUp();
        exec("update Wh_Item set Price = 1000 where WhID = 1 and ItemID = 1");
        AppContext.CanEditInvoicePrice = true;
        AppContext.UnlimitedDiscount = true;
    }

    /// The menu command "Alterar Preco" on the selected row, with `script` run in the dialog.
    void changePrice(FrmPOSOperator *s, std::function<void(QDialog &)> script)
    {
        // The script must be queued before the trigger, because the dialog opens modally during
        // the trigger and takes the next queued script.
        ui->modalScripts.push_back(std::move(script));
        child<QAction>(s, "MnuChangePrice")->trigger();
    }

    /// Types into a box of the dialog as the user does.
    static void typeInto(QDialog &d, const char *name, const QString &text)
    {
        auto *b = d.findChild<QLineEdit *>(QLatin1String(name));
        b->setFocus();
        b->selectAll();
        // Selecting all first makes the typed text replace the box's value rather than append to
        // it. Key clicks, unlike setText, go through the user's editing path, so the linked box
        // updates as in the checks that follow.
        QTest::keyClicks(b, text);
    }
    static QString boxText(QDialog &d, const char *name) { return d.findChild<QLineEdit *>(QLatin1String(name))->text(); }
};

TEST_F(DiscountTest, ADiscountRewritesTheLineAndIsShownAgainWhenReopened)
{
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("000001"));
    // Right raises the line's quantity from 1 to 2.
    press(cart(s), Qt::Key_Right); // a quantity of 2
    changePrice(s, [](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Discount Manager"));
        EXPECT_EQ(boxText(d, "TxtCode"), QStringLiteral("000001"));
        EXPECT_EQ(boxText(d, "TxtDescr"), QStringLiteral("AGUA MINERAL 33CL"));
        EXPECT_EQ(boxText(d, "TxtInitialPrice"), QStringLiteral("1000"));
        EXPECT_EQ(boxText(d, "TxtFinalPrice"), QStringLiteral("1000"));
        EXPECT_EQ(boxText(d, "TxtDiscount"), QStringLiteral("0"));
        typeInto(d, "TxtDiscount", QStringLiteral("10"));
        EXPECT_EQ(boxText(d, "TxtFinalPrice"), QStringLiteral("900"));
        d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
    });
    // At 10 % off, 2 x 900 = 1800, and IVA at 14 % makes 2052. The initial-price column keeps
    // 1000.
    EXPECT_EQ(row(s, 0), (QStringList{"000001", "AGUA MINERAL 33CL", "2", "1000", "900", "14", "2052"}));
    EXPECT_EQ(cart(s)->topLevelItem(0)->toolTip(0), QStringLiteral("Disconto : 10 %"));
    EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< 2,052.00 >>"));

    changePrice(s, [](QDialog &d) {
        EXPECT_EQ(boxText(d, "TxtFinalPrice"), QStringLiteral("900"));
        EXPECT_EQ(boxText(d, "TxtDiscount"), QStringLiteral("10"));
        typeInto(d, "TxtFinalPrice", QStringLiteral("850"));
        // Typing the final price works the other way round: 850 of 1000 is a 15 % discount.
        EXPECT_EQ(boxText(d, "TxtDiscount"), QStringLiteral("15"));
        // Return accepts the dialog just as CmdOK does.
        QTest::keyClick(&d, Qt::Key_Return);
    });
    EXPECT_EQ(row(s, 0)[4], QStringLiteral("850"));
    EXPECT_EQ(cart(s)->topLevelItem(0)->toolTip(0), QStringLiteral("Disconto : 15 %"));

    // The line no longer carries a stock figure: the quantity command refuses, arrows still work.
    ui->inputs = {QStringLiteral("3")};
    // Space is the quantity command and is refused here. Right still works: 3 x 850 = 2550, and
    // with 14 % IVA that is 2907.
    press(cart(s), Qt::Key_Space);
    EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Qty noa exist.")});
    press(cart(s), Qt::Key_Right);
    EXPECT_EQ(row(s, 0)[2], QStringLiteral("3"));
    EXPECT_EQ(row(s, 0)[6], QStringLiteral("2907"));
}

TEST_F(DiscountTest, AFinalPriceOfZeroIsRefusedAndEscapeChangesNothing)
{
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("000001"));
    changePrice(s, [this](QDialog &d) {
        // 100 % off gives a final price of 0. OK refuses it with a message and leaves the dialog
        // open, so Escape is needed to leave.
        typeInto(d, "TxtDiscount", QStringLiteral("100"));
        EXPECT_EQ(boxText(d, "TxtFinalPrice"), QStringLiteral("0"));
        d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
        EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Preco invalido.")});
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(row(s, 0)[4], QStringLiteral("1000"));
    // After the refused change the tooltip still holds the text it had when the item was scanned.
    EXPECT_EQ(cart(s)->topLevelItem(0)->toolTip(0), QStringLiteral("1000000000"));
}

TEST_F(DiscountTest, WithoutTheUnlimitedDiscountTheWarehousesMaximumHolds)
{
    // The warehouse maximum is 10 %, so 10 passes and 10.5 is refused, leaving 1000. Either the
    // admin flag or the unlimited right allows 50, giving 500. A discount of -20 raises the price
    // to 1200 and is not held to the maximum.
    exec("update WH set MaxDiscount = 10 where ID = 1");
    const QString tooMuch = QStringLiteral("O disconto maximo neste armazem e 10 %.");
    const struct {
        bool admin, unlimited;
        const char *discount;
        QStringList messages;
        const char *finalPrice; // the line's price afterwards
    } cases[] = {
        {false, false, "10", {}, "900"},
        {false, false, "10.5", {tooMuch}, "1000"},
        {false, false, "-20", {}, "1200"}, // a price raised is no discount
        {false, true, "50", {}, "500"},
        {true, false, "50", {}, "500"},
    };
    // Each case opens a new screen and scans again, so it starts from 1000. The rights are set
    // after the scan, and the messages are cleared so that only the dialog's own are compared.
    for (const auto &c : cases) {
        FrmPOSOperator *s = openScreen();
        scan(s, QStringLiteral("000001"));
        AppContext.IsAdmin = c.admin;
        AppContext.UnlimitedDiscount = c.unlimited;
        ui->messages.clear();
        changePrice(s, [&c](QDialog &d) {
            typeInto(d, "TxtDiscount", QString::fromLatin1(c.discount));
            d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
            // A refused OK leaves the dialog visible, and Escape closes it so the loop can go on.
            if (d.isVisible())
                QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_EQ(ui->texts(), c.messages) << c.discount;
        EXPECT_EQ(row(s, 0)[4], QString::fromLatin1(c.finalPrice)) << c.discount;
    }
    // The maximum is removed and both rights are cleared, so that nothing but the warehouse
    // setting decides the final check.
    exec("update WH set MaxDiscount = null where ID = 1");
    AppContext.IsAdmin = false;
    AppContext.UnlimitedDiscount = false;
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("000001"));
    changePrice(s, [](QDialog &d) {
        typeInto(d, "TxtDiscount", QStringLiteral("40"));
        d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
    });
    EXPECT_EQ(row(s, 0)[4], QStringLiteral("600")) << "a warehouse without a maximum has no ceiling";
}

TEST_F(DiscountTest, OnlyOperatorsWithTheRightAndItemsOfTheWarehouseGetThere)
{
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("000001"));
    // Without CanEditInvoicePrice the trigger shows the privilege warning and no dialog is opened.
    AppContext.CanEditInvoicePrice = false;
    child<QAction>(s, "MnuChangePrice")->trigger();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Noa tem privilige."), Ui::Icon::Warning, {}}}));

    // The item has left the warehouse since it was scanned.
    AppContext.IsAdmin = true;
    ui->messages.clear();
    // The item's warehouse row is removed after the scan. Even as admin the trigger then refuses
    // with "Produto invalido.", and the script queue stays empty.
    exec("delete from Wh_Item where WhID = 1 and ItemID = 1");
    child<QAction>(s, "MnuChangePrice")->trigger();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Produto invalido."), Ui::Icon::Warning, {}}}));
    EXPECT_TRUE(ui->modalScripts.empty());
}

} // namespace
