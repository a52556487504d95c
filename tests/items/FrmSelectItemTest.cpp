/*
 * Tests the warehouse item picker FrmSelectItem and the back-office picker FrmSelectItem_B against
 * the demo shop's database. Each test configures a picker, queues a script in ui->modalScripts
 * that drives the dialog while it is shown modally, then calls Showdialog and checks the reported
 * signals and UI messages once it returns. The PickerTest fixture switches IVA on and raises the
 * static PagedItemList::PageSize so the whole warehouse loads as one page, restoring it
 * afterwards. Expected lists are often recomputed from VwWhItem with the filter the picker is
 * shown to apply: enabled, price above zero and cost above zero.
 */
#include "AppContext.h"
#include "FrmSelectItem.h"
#include "FrmSelectItem_B.h"
#include "PagedItemList.h"
#include "TestDatabase.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

/// The demo shop's warehouse 1: 305 items, 000273 disabled; 000420 PIMENTO 1500 Kz, IVA 0;
/// 000001 AGUA MINERAL 33CL 155 Kz, IVA 14 %.
class PickerTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        // IVA is applied so the IVA column shows a rate (14 for 000001); the page size is saved
        // before it is raised to 400 so TearDown can put it back.
        DemoDbTest::SetUp();
        AppContext.ApplyIVA = 1;
        pageSize = PagedItemList::PageSize;
        PagedItemList::PageSize = 400; // the demo warehouse in one page
    }
    void TearDown() override
    {
        // PageSize is static and shared by every test, so it is restored before the base teardown
        // runs.
        PagedItemList::PageSize = pageSize;
        DemoDbTest::TearDown();
    }
    int pageSize = 0;
    // Finds the item list by its object name "LV"; null if the dialog has no such child.
    static QTreeWidget *list(QDialog &d) { return d.findChild<QTreeWidget *>(QStringLiteral("LV")); }
    static QLineEdit *box(QDialog &d, const char *name) { return d.findChild<QLineEdit *>(QLatin1String(name)); }
    // Reads columns 0 to 4 of a row as displayed: code, name, IVA, price and a fifth column; the
    // row must exist.
    static QStringList cells(QTreeWidget *lv, int row)
    {
        QStringList out;
        for (int c = 0; c < 5; ++c)
            out << lv->topLevelItem(row)->text(c);
        return out;
    }
    /// Types a search and presses Enter in the search box.
    static void search(QDialog &d, const QString &text)
    {
        QLineEdit *b = box(d, "TxtItem");
        // Focus is given to the box first so the Return goes to it as a user's key would; setText
        // replaces any earlier search text.
        b->setFocus();
        b->setText(text);
        QTest::keyClick(b, Qt::Key_Return);
    }
    // Number of items the picker should list in warehouse 1 once every page is loaded.
    int offered() { return scalar("select count(*) from VwWhItem where WhID = 1 and Enabled = 1 and Price > 0 and Cost > 0").toInt(); }
};

TEST_F(PickerTest, ListsTheOfferedItemsByCodeAPageAtATime)
{
    // Fifty per page forces the list to load in several pages; TearDown still restores the
    // default.
    PagedItemList::PageSize = 50;
    // With no price, item 2 drops out, so the second row must be 000003.
    exec("update Wh_Item set Price = 0 where WhID = 1 and ItemID = 2");
    FrmSelectItem picker;
    picker.setWhID(1.0);
    ui->modalScripts.push_back([this](QDialog &d) {
        QTreeWidget *lv = list(d);
        EXPECT_EQ(lv->topLevelItemCount(), 50);
        // On opening, the first row is current.
        EXPECT_EQ(lv->currentItem(), lv->topLevelItem(0));
        EXPECT_EQ(cells(lv, 0), (QStringList{"000001", "AGUA MINERAL 33CL", "14", "155.00", ""}));
        EXPECT_EQ(lv->topLevelItem(1)->text(0), QStringLiteral("000003")) << "no price: not offered";
        // Moving to the end of the list brings the next page, until every item is there.
        for (int guard = 0; guard < 20 && lv->topLevelItemCount() < offered(); ++guard)
            lv->setCurrentItem(lv->topLevelItem(lv->topLevelItemCount() - 1));
        // If paging stopped early, the loop ends at its guard of 20 and this check fails instead
        // of looping forever.
        EXPECT_EQ(lv->topLevelItemCount(), offered());
        QStringList codes;
        for (int i = 0; i < lv->topLevelItemCount(); ++i)
            codes << lv->topLevelItem(i)->text(0);
        EXPECT_FALSE(codes.contains(QStringLiteral("000273"))) << "disabled";
        QStringList sorted = codes;
        sorted.sort();
        // Pages joined end to end stay in code order with no row repeated at a page boundary;
        // removeDuplicates returns the number removed, here zero.
        EXPECT_EQ(codes, sorted);
        EXPECT_EQ(codes.removeDuplicates(), 0);
        // Escape closes the dialog, which must emit Cancelar once.
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    QSignalSpy cancelled(&picker, &FrmSelectItem::Cancelar);
    // Showdialog runs the queued script while the dialog is open and returns after it closes.
    picker.Showdialog();
    EXPECT_EQ(cancelled.count(), 1);
}

TEST_F(PickerTest, SearchesCodesAndNamesForTheTextAnywhere)
{
    FrmSelectItem picker;
    picker.setWhID(1);
    ui->modalScripts.push_back([this](QDialog &d) {
        // "42" may match in the code or in the name; every row must hold it in one of them.
        search(d, QStringLiteral("42"));
        QTreeWidget *lv = list(d);
        ASSERT_GT(lv->topLevelItemCount(), 0);
        for (int i = 0; i < lv->topLevelItemCount(); ++i)
            EXPECT_TRUE(lv->topLevelItem(i)->text(0).contains(QStringLiteral("42"))
                        || lv->topLevelItem(i)->text(1).contains(QStringLiteral("42")));
        // The lower-case text finds upper-case names, so the search ignores case.
        search(d, QStringLiteral("mineral"));
        EXPECT_GT(lv->topLevelItemCount(), 0);
        EXPECT_TRUE(lv->topLevelItem(0)->text(1).contains(QStringLiteral("MINERAL")));
        // An empty result leaves the dialog open with focus back in the search box and no message
        // shown.
        search(d, QStringLiteral("NO SUCH THING"));
        EXPECT_EQ(lv->topLevelItemCount(), 0);
        EXPECT_EQ(d.focusWidget(), box(d, "TxtItem"));
        EXPECT_TRUE(d.isVisible()) << "finding nothing is no failure";
        EXPECT_TRUE(ui->messages.isEmpty());
    });
    picker.Showdialog();
}

TEST_F(PickerTest, AOneOrTwoCharacterSearchListsExactlyWhatTheTextMatches)
{
    // Short texts go through the item grams first: the list must still be the plain match.
    exec("insert into Item (ID, Code, Name, Pack, Price, Cost, FamilyID, Enabled, TaxID)"
         " values (9001, 'X9001', 'MAÇÃ DE ALCOBAÇA', 'KG', 900, 500, 1, 1, 1)");
    exec("insert into Wh_Item (WhID, ItemID, Qty, Cost, Price) values (1, 9001, 10, 500, 900)");
    // Builds the expected codes with ilike, with the text spliced into the pattern, so "%" and "_"
    // act as wildcards here too; for no match string_agg yields null, which toString turns into
    // the empty string that an empty list joins to.
    const auto expected = [this](const QString &text) {
        Sql q;
        q << "select string_agg(Code, ',' order by Code) from VwWhItem where WhID = 1 and Enabled = 1 and Price > 0"
             " and Cost > 0 and (Code ilike '%' || " << text << "::text || '%' or Name ilike '%' || " << text
          << "::text || '%')";
        return scalar(q).toString();
    };
    FrmSelectItem picker;
    picker.setWhID(1);
    ui->modalScripts.push_back([&](QDialog &d) {
        // Rare, absent, case-folded, accented, frequent (every code holds "0"), and wildcards.
        for (const char *text : {"QZ", "ag", "AG", "ç", "Ã", "0", "00", "%", "_", "a%"}) {
            const QString t = QString::fromUtf8(text);
            search(d, t);
            QTreeWidget *lv = list(d);
            QStringList codes;
            for (int i = 0; i < lv->topLevelItemCount(); ++i)
                codes << lv->topLevelItem(i)->text(0);
            // Comparing the joined codes checks order as well as content, since string_agg orders
            // by Code.
            EXPECT_EQ(codes.join(QLatin1Char(',')), expected(t)) << text;
        }
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    picker.Showdialog();
    // No search in the loop may raise a message.
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(PickerTest, ThePriceIsListedAndReportedExactlyAsTheTillCharges)
{
    // Without IVA the IVA column shows "0" and the reported rate is 0.
    AppContext.ApplyIVA = 0;
    // Prices with cents: 0.40 must be listed as "0.40" and reported as the decimal 0.4.
    exec("update Wh_Item set Price = 0.40 where WhID = 1 and ItemID = 1");
    exec("update Wh_Item set Price = 2.5 where WhID = 1 and ItemID = 3");
    exec("update Wh_Item set Price = 3.5 where WhID = 1 and ItemID = 4");
    FrmSelectItem picker;
    picker.setWhID(1);
    QList<QVariantList> chosen;
    QObject::connect(&picker, &FrmSelectItem::SelectComplete,
                     [&](qint32 id, const QString &code, const QString &name, const QString &pack, const Decimal &price,
                         const Decimal &cost, const Decimal &iva) {
                         // FrmSelectItem hides before it emits SelectComplete.
                         EXPECT_FALSE(picker.isVisible()) << "the picker closes before it reports";
                         chosen.append({id, code, name, pack, price.toString(), cost.toString(), iva.toString()});
                     });
    ui->modalScripts.push_back([](QDialog &d) {
        QTreeWidget *lv = list(d);
        // Listed to the cent: a price is never rounded to whole kwanzas.
        EXPECT_EQ(cells(lv, 0), (QStringList{"000001", "AGUA MINERAL 33CL", "0", "0.40", ""}));
        EXPECT_EQ(lv->topLevelItem(2)->text(3), QStringLiteral("2.50"));
        EXPECT_EQ(lv->topLevelItem(3)->text(3), QStringLiteral("3.50"));
        // A letter typed into the list goes to the search box, and the typing goes on there;
        // Enter searches.
        lv->setFocus();
        // A letter typed in the list moves focus to the search box; the box then holds the text in
        // capitals ("AGUA") although it was typed in lower case.
        QTest::keyClick(lv, Qt::Key_A);
        EXPECT_EQ(d.focusWidget(), box(d, "TxtItem"));
        QTest::keyClicks(box(d, "TxtItem"), QStringLiteral("gua"));
        EXPECT_EQ(box(d, "TxtItem")->text(), QStringLiteral("AGUA"));
        EXPECT_EQ(d.focusWidget(), box(d, "TxtItem"));
        QTest::keyClick(box(d, "TxtItem"), Qt::Key_Return);
        EXPECT_EQ(lv->topLevelItem(0)->text(0), QStringLiteral("000001"));
        lv->setFocus();
        QTest::keyClick(lv, Qt::Key_Return);
        // The first Return chooses and closes; the second must not report a second choice.
        QTest::keyClick(lv, Qt::Key_Return); // chosen once
    });
    picker.Showdialog();
    ASSERT_EQ(chosen.size(), 1);
    // The cost is read from Wh_Item so the expectation follows the demo data.
    const QString cost = Decimal::fromVariant(scalar("select Cost from Wh_Item where WhID = 1 and ItemID = 1")).toString();
    // The pack is reported empty for this item.
    EXPECT_EQ(chosen[0], (QVariantList{1, QStringLiteral("000001"), QStringLiteral("AGUA MINERAL 33CL"), QString(),
                                       QStringLiteral("0.4"), cost, QStringLiteral("0")}));
}

TEST_F(PickerTest, AFailedSearchSaysWhyAndEndsThePickerWithoutAnEvent)
{
    // Renaming the view makes every picker query on it fail, the first load included.
    exec("alter view VwWhItem rename to VwWhItemGone");
    FrmSelectItem picker;
    picker.setWhID(1);
    QSignalSpy chosen(&picker, &FrmSelectItem::SelectComplete);
    QSignalSpy cancelled(&picker, &FrmSelectItem::Cancelar);
    ui->modalScripts.push_back([this](QDialog &d) {
        EXPECT_TRUE(d.isVisible()) << "shown empty after a failed first search";
        EXPECT_EQ(list(d)->topLevelItemCount(), 0);
        // Messages from the failed first load are dropped so the count below covers only the
        // search.
        ui->messages.clear();
        search(d, QStringLiteral("AGUA"));
        // A failed search closes the dialog.
        EXPECT_FALSE(d.isVisible());
    });
    picker.Showdialog();
    // The adapter's error box, then the picker's own (no icon).
    ASSERT_EQ(ui->messages.size(), 2);
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Error);
    EXPECT_EQ(ui->messages[1].icon, Ui::Icon::None);
    EXPECT_EQ(ui->messages[1].text, ui->messages[0].text);
    // Closing after a failure emits neither SelectComplete nor Cancelar.
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(cancelled.count(), 0);
}

TEST_F(PickerTest, TheBackOfficePickerWithoutWarehouseOffersTheWholeCatalogue)
{
    // Item 272 loses its price and cost, which would keep it out of a warehouse list.
    exec("update Item set Price = 0, Cost = 0 where ID = 272");
    FrmSelectItem_B picker;
    // Warehouse 0: the whole catalogue, with no price, cost or enabled filter.
    picker.setWhID(0);
    ui->modalScripts.push_back([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Selecionar o produto"));
        // "00027" matches codes 000272 and 000273 among others.
        search(d, QStringLiteral("00027"));
        QTreeWidget *lv = list(d);
        QStringList codes;
        for (int i = 0; i < lv->topLevelItemCount(); ++i)
            codes << lv->topLevelItem(i)->text(0);
        EXPECT_TRUE(codes.contains(QStringLiteral("000272"))) << "no price";
        EXPECT_TRUE(codes.contains(QStringLiteral("000273"))) << "disabled";
        EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("0")) << "no IVA without a warehouse";
        EXPECT_EQ(lv->topLevelItem(0)->text(4), QStringLiteral("***"));
        EXPECT_EQ(lv->topLevelItem(0)->toolTip(0), QStringLiteral("1000000000"));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    QSignalSpy cancelled(&picker, &FrmSelectItem_B::Cancelar);
    // Empty text and zero quantity and price open the picker for a new line.
    picker.Showdialog(QString(), 0, 0);
    EXPECT_EQ(cancelled.count(), 1);
}

TEST_F(PickerTest, TheBackOfficePickerChecksQuantityAndPriceThenReportsBeforeClosing)
{
    // As admin the price box can be edited; without it the box is read-only, as the test for an
    // existing line shows.
    AppContext.IsAdmin = true;
    FrmSelectItem_B picker;
    picker.setWhID(1);
    QList<QVariantList> chosen;
    QObject::connect(&picker, &FrmSelectItem_B::SelectComplete,
                     [&](qint32 id, const QString &code, const QString &, const QString &, const Decimal &price,
                         const Decimal &selling, const Decimal &qty, bool isNew, const Decimal &, const Decimal &rest,
                         const Decimal &iva) {
                         // Unlike FrmSelectItem, this picker emits SelectComplete while still
                         // visible.
                         EXPECT_TRUE(picker.isVisible()) << "reported before it closes";
                         chosen.append({id, code, price.toDouble(), selling.toDouble(), qty.toDouble(), isNew,
                                        rest.toDouble(), iva.toDouble()});
                     });
    ui->modalScripts.push_back([this](QDialog &d) {
        QTreeWidget *lv = list(d);
        EXPECT_EQ(lv->topLevelItem(0)->text(4), QStringLiteral("1000000000"));
        // The price box is filled from the current row, here the first one, 000001 at 155.
        EXPECT_EQ(box(d, "TxtPrice")->text(), QStringLiteral("155")) << "the first row's price";
        EXPECT_EQ(box(d, "TxtQty")->text(), QStringLiteral("1"));
        auto *ok = d.findChild<QPushButton *>(QStringLiteral("CmdOK"));
        // The quantity box takes digits and the point only; not even Backspace.
        QLineEdit *qty = box(d, "TxtQty");
        qty->setFocus();
        // With the cursor after "1", the letters "a" and "x" are dropped, ".5" is kept and
        // Backspace is ignored, leaving "1.5".
        qty->setCursorPosition(1);
        QTest::keyClicks(qty, QStringLiteral("a.5x"));
        QTest::keyClick(qty, Qt::Key_Backspace);
        EXPECT_EQ(qty->text(), QStringLiteral("1.5"));
        // Zero, empty and negative quantities are each refused with "Confirma qtd.", then with a
        // valid quantity of 2 a zero and a negative price are refused with "Preco invalido.", five
        // messages in this order.
        qty->setText(QStringLiteral("0"));
        ok->click();
        box(d, "TxtQty")->setText(QString());
        ok->click();
        box(d, "TxtQty")->setText(QStringLiteral("-1"));
        ok->click();
        box(d, "TxtQty")->setText(QStringLiteral("2"));
        box(d, "TxtPrice")->setText(QStringLiteral("0"));
        ok->click();
        box(d, "TxtPrice")->setText(QStringLiteral("-140"));
        ok->click();
        const TestUi::Message qtyRefused{QStringLiteral("Confirma qtd."), Ui::Icon::Information, {}};
        const TestUi::Message priceRefused{QStringLiteral("Preco invalido."), Ui::Icon::Information, {}};
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{qtyRefused, qtyRefused, qtyRefused, priceRefused, priceRefused}));
        box(d, "TxtPrice")->setText(QStringLiteral("140"));
        // Enter in the quantity box goes to the price box; Enter there chooses.
        QTest::keyClick(box(d, "TxtQty"), Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), box(d, "TxtPrice"));
        QTest::keyClick(box(d, "TxtPrice"), Qt::Key_Return);
    });
    picker.Showdialog(QString(), 0, 0);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], (QVariantList{1, QStringLiteral("000001"), 155.0, 140.0, 2.0, true, 1000000000.0, 14.0}));
}

TEST_F(PickerTest, OpenedForAnExistingLineItWaitsForASearch)
{
    FrmSelectItem_B picker;
    picker.setWhID(1);
    QSignalSpy chosen(&picker, &FrmSelectItem_B::SelectComplete);
    ui->modalScripts.push_back([](QDialog &d) {
        // The boxes come from the Showdialog arguments; fromUnits(25, 1) shows as "2.5".
        EXPECT_EQ(box(d, "TxtItem")->text(), QStringLiteral("000420"));
        EXPECT_EQ(box(d, "TxtQty")->text(), QStringLiteral("2.5"));
        EXPECT_EQ(box(d, "TxtPrice")->text(), QStringLiteral("1400"));
        EXPECT_TRUE(box(d, "TxtPrice")->isReadOnly()) << "no right to change prices";
        // No list is loaded until a search runs.
        EXPECT_EQ(list(d)->topLevelItemCount(), 0);
        d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click(); // nothing highlighted: nothing happens
        EXPECT_TRUE(d.isVisible());
        // Return searches for "000420", giving one row, and refills price and quantity from that
        // row.
        QTest::keyClick(box(d, "TxtItem"), Qt::Key_Return);
        ASSERT_EQ(list(d)->topLevelItemCount(), 1);
        EXPECT_EQ(box(d, "TxtPrice")->text(), QStringLiteral("1500")) << "the search resets the boxes";
        EXPECT_EQ(box(d, "TxtQty")->text(), QStringLiteral("1"));
        d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
    });
    picker.Showdialog(QStringLiteral("000420"), Decimal::fromUnits(25, 1), 1400);
    ASSERT_EQ(chosen.count(), 1);
    // Index 7 is the IsNewLine argument, false because the picker was opened with an existing
    // line's code.
    EXPECT_EQ(chosen[0][7].toBool(), false) << "IsNewLine";
}

TEST_F(PickerTest, TheBackOfficePickerReportsThePriceOfTheRowChosenByKeyboardOrMouse)
{
    AppContext.IsAdmin = true;
    FrmSelectItem_B picker;
    picker.setWhID(1);
    QList<QVariantList> chosen;
    QObject::connect(&picker, &FrmSelectItem_B::SelectComplete,
                     [&](qint32 id, const QString &code, const QString &, const QString &, const Decimal &price,
                         const Decimal &selling, const Decimal &qty, bool, const Decimal &, const Decimal &,
                         const Decimal &) {
                         chosen.append({id, code, price.toString(), selling.toString(), qty.toString()});
                     });
    // Arrow keys down to the third row, Enter in the list: the third row's own price.
    ui->modalScripts.push_back([](QDialog &d) {
        // "000" matches enough rows for the moves below.
        search(d, QStringLiteral("000"));
        QTreeWidget *lv = list(d);
        ASSERT_GT(lv->topLevelItemCount(), 3);
        EXPECT_EQ(box(d, "TxtPrice")->text(), lv->topLevelItem(0)->text(3));
        lv->setFocus();
        // Each move to another row refills the price from column 3 of that row and sets the
        // quantity back to 1.
        QTest::keyClick(lv, Qt::Key_Down);
        QTest::keyClick(lv, Qt::Key_Down);
        ASSERT_EQ(lv->currentItem(), lv->topLevelItem(2));
        EXPECT_EQ(box(d, "TxtPrice")->text(), lv->topLevelItem(2)->text(3));
        EXPECT_EQ(box(d, "TxtQty")->text(), QStringLiteral("1"));
        QTest::keyClick(lv, Qt::Key_Return);
    });
    picker.Showdialog(QString(), 0, 0);
    // A mouse click on another row refills the boxes the same way.
    FrmSelectItem_B second;
    second.setWhID(1);
    QObject::connect(&second, &FrmSelectItem_B::SelectComplete,
                     [&](qint32 id, const QString &code, const QString &, const QString &, const Decimal &price,
                         const Decimal &selling, const Decimal &qty, bool, const Decimal &, const Decimal &,
                         const Decimal &) {
                         chosen.append({id, code, price.toString(), selling.toString(), qty.toString()});
                     });
    ui->modalScripts.push_back([](QDialog &d) {
        QTreeWidget *lv = list(d);
        // The quantity typed here must be reset to 1 by the click.
        box(d, "TxtQty")->setText(QStringLiteral("7"));
        const QRect r = lv->visualItemRect(lv->topLevelItem(1));
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_EQ(lv->currentItem(), lv->topLevelItem(1));
        EXPECT_EQ(box(d, "TxtPrice")->text(), lv->topLevelItem(1)->text(3));
        EXPECT_EQ(box(d, "TxtQty")->text(), QStringLiteral("1"));
        d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
    });
    second.Showdialog(QString(), 0, 0);
    ASSERT_EQ(chosen.size(), 2);
    const auto expected = [this](int row) {
        // The row at the given offset in code order with the picker's filter, the order the list
        // is shown in.
        Recordset rs = query(Sql("select ID, Code, Price from VwWhItem where WhID = 1 and Enabled = 1 and Price > 0"
                                 " and Cost > 0 order by Code offset ")
                             << row << " limit 1");
        rs.moveFirst();
        // The row's own price, exact, both as listed and as chosen.
        const QString price = rs.decimal(QStringLiteral("Price")).toString();
        return QVariantList{rs.value(QStringLiteral("ID")).toInt(), rs.text(QStringLiteral("Code")), price, price,
                            QStringLiteral("1")};
    };
    EXPECT_EQ(chosen[0], expected(2));
    EXPECT_EQ(chosen[1], expected(1));
}

} // namespace
