// A shop's own new item: created, given a price and a cost in the editor, then sold at the till
// by scanning its code. The till offers only items whose price and cost are both above 0.
#include "FrmAddItem.h"
#include "FrmItemEdit.h"
#include "../db/DbCalls.h"
#include "../pos/PosTest.h"

#include <QPushButton>

namespace {

class NewItemAtTillTest : public PosTest {
protected:
    void SetUp() override
    {
        PosTest::SetUp();
        exec("update Config set Managed = 0");
        AppContext.Managed = false;
        AppContext.CanEditItemPrice = true;
        AppContext.CanEditItemInfo = true;
    }
    static QLineEdit *box(QDialog &d, const char *name) { return d.findChild<QLineEdit *>(QLatin1String(name)); }
    static void save(QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("CmdSave"))->click(); }

    /// Opens the editor on `itemId` in warehouse 1 and types a price and a cost.
    void price(qint32 itemId, const QString &price, const QString &cost)
    {
        FrmItemEdit editor;
        editor.setItemID(itemId);
        editor.setWhID(1.0);
        ui->modalScripts.push_back([&](QDialog &d) {
            EXPECT_FALSE(box(d, "TxtCost")->isReadOnly());
            box(d, "TxtPrice")->setText(price);
            box(d, "TxtCost")->setText(cost);
            save(d);
        });
        editor.Showdialog();
    }
};

TEST_F(NewItemAtTillTest, ANewItemSellsOnceTheEditorGaveItAPriceAndACost)
{
    FrmAddItem add;
    ui->modalScripts.push_back([](QDialog &d) {
        box(d, "TxtCode")->setText(QStringLiteral("7891000315507"));
        box(d, "TxtName")->setText(QStringLiteral("BOLACHA MARIA"));
        d.findChild<QComboBox *>(QStringLiteral("CboFamily"))->setCurrentIndex(0);
        save(d);
    });
    add.Run();
    const qint32 id = scalar("select ID from Item where Code = '7891000315507'").toInt();
    ASSERT_GT(id, 0);

    FrmPOSOperator *till = openScreen();
    price(id, QStringLiteral("350"), QStringLiteral("0"));
    scan(till, QStringLiteral("7891000315507"));
    EXPECT_EQ(cart(till)->topLevelItemCount(), 0) << "priced but without a cost, the till does not offer it";

    ui->messages.clear();
    price(id, QStringLiteral("350"), QStringLiteral("212.5"));
    EXPECT_EQ(scalar(Sql() << "select Cost::text || ' ' || Price::text from Wh_Item where WhID = 1 and ItemID = " << id)
                  .toString(),
              QStringLiteral("212.50 350.00"));
    scan(till, QStringLiteral("7891000315507"));
    ASSERT_EQ(cart(till)->topLevelItemCount(), 1) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(row(till, 0).mid(0, 2), (QStringList{"7891000315507", "BOLACHA MARIA"}));
}

TEST_F(NewItemAtTillTest, TheCostIsTheShopsOwnOnlyWhenTheOfficeDoesNotManageIt)
{
    // an empty cost box is refused before anything is saved
    FrmItemEdit editor;
    editor.setItemID(1.0);
    editor.setWhID(1.0);
    ui->modalScripts.push_back([](QDialog &d) {
        box(d, "TxtCost")->clear();
        save(d);
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    editor.Showdialog();
    EXPECT_EQ(ui->messages.value(0), (TestUi::Message{QStringLiteral("Custo invalido."), Ui::Icon::Warning, {}}));

    // managed: the office's cost is locked and stays; the server refuses one too
    exec("update Config set Managed = 1");
    AppContext.Managed = true;
    const QString before = scalar("select Cost::text from Wh_Item where WhID = 1 and ItemID = 1").toString();
    FrmItemEdit managed;
    managed.setItemID(1.0);
    managed.setWhID(1.0);
    ui->modalScripts.push_back([](QDialog &d) {
        EXPECT_TRUE(box(d, "TxtCost")->isReadOnly());
        box(d, "TxtPrice")->setText(QStringLiteral("2000"));
        save(d);
    });
    managed.Showdialog();
    EXPECT_EQ(scalar("select Cost::text || ' ' || Price::text from Wh_Item where WhID = 1 and ItemID = 1").toString(),
              before + QStringLiteral(" 2000.00"));
    EXPECT_FALSE(failureOf([&] {
                     exec("call AlterItem(1, 1, '000001', 'AGUA MINERAL 33CL', 1, 1, 2000, 1)");
                 }).isEmpty());

    // ...but an item the office has not costed (the shop's own) takes the shop's cost
    exec("update Wh_Item set Cost = 0 where WhID = 1 and ItemID = 1");
    price(1, QStringLiteral("2000"), QStringLiteral("1200"));
    EXPECT_EQ(scalar("select Cost::text from Wh_Item where WhID = 1 and ItemID = 1").toString(), QStringLiteral("1200.00"));
}

} // namespace
