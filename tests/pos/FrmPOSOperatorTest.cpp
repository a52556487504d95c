/*
 * Tests the sale screen through PosTest's helpers: openScreen shows it, scan enters a code, press
 * and type send keys and text, and cart, row, box and child read widgets back. Dialogs, prompts,
 * questions and messages go through the test UI object. Its queued scripts, inputs and answers are
 * used in turn, and the messages, prompts and questions it records are compared afterwards. The
 * cases cover the opening state, scale labels, repeated codes, quantity changes by key and by
 * prompt, IVA, the item picker, the warehouse requirement, the cart menu, a second screen and
 * leaving the program.
 */
#include "FrmDiscountManager.h"
#include "FrmSelectItem.h"
#include "PosTest.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

using SaleScreenTest = PosTest;

TEST_F(SaleScreenTest, OpensWithTheCompanyTheClockTheWarehouseAndAnEmptySale)
{
    // The date shown is the business date loaded from the server, whatever the wall clock says
    // (at midnight the two differ): a fixed business date shows that the screen shows it.
    AppContext.BusinessDate = QDate(2024, 2, 29);
    FrmPOSOperator *s = openScreen();
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    // The company labels carry their own prefixes ("Cont.:", "Tel.:", "Fax:") in front of the
    // stored values.
    EXPECT_EQ(child<QLabel>(s, "LblCompany")->text(), QStringLiteral("TILLBOOK COMERCIO GERAL, LDA"));
    EXPECT_EQ(child<QLabel>(s, "LblContribuinte")->text(), QStringLiteral("Cont.: 5417123456"));
    EXPECT_EQ(child<QLabel>(s, "LblTel")->text(), QStringLiteral("Tel.: +244 222 123 456"));
    EXPECT_EQ(child<QLabel>(s, "LblFax")->text(), QStringLiteral("Fax: +244 222 123 457"));
    EXPECT_EQ(child<QLabel>(s, "LblDate")->text(), QStringLiteral("29/02/2024"));
    // Only the clock's HH:mm:ss shape is checked, because its value keeps moving.
    EXPECT_TRUE(QTime::fromString(child<QLabel>(s, "LblTime")->text(), QStringLiteral("HH:mm:ss")).isValid());
    auto *wh = child<QComboBox>(s, "CboWh");
    EXPECT_EQ(wh->currentText(), QStringLiteral("LOJA CENTRAL"));
    // The warehouse box is disabled by default. The next test shows that AllowMultiWh = 1 enables
    // it.
    EXPECT_FALSE(wh->isEnabled()) << "the cashier may not switch warehouse";
    // An empty sale's total is formatted without a leading zero, as ".00".
    EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< .00 >>"));
    EXPECT_EQ(box(s, "TxtClient")->text(), QStringLiteral("CLIENTE DE CAIXA"));
    // The operator's name letter by letter, in colours; the last label is empty.
    EXPECT_EQ(child<QLabel>(s, "LblUser_0")->text(), QStringLiteral("C"));
    // The first letter is drawn in magenta (255, 0, 255), and the label after the name's last
    // letter is empty.
    EXPECT_EQ(child<QLabel>(s, "LblUser_0")->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    EXPECT_EQ(child<QLabel>(s, "LblUser_4")->text(), QStringLiteral("a"));
    EXPECT_EQ(child<QLabel>(s, "LblUser_5")->text(), QString());
    const QStringList headers = {QStringLiteral("Code"), QStringLiteral("Descreçao"), QStringLiteral("Qtd"),
                                 QStringLiteral("Preço inicial"), QStringLiteral("Preço Final"),
                                 QStringLiteral("IVA %"), QStringLiteral("Total")};
    // This compares all seven cart column headers in order, spelling included.
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(cart(s)->headerItem()->text(c), headers[c]);
}

TEST_F(SaleScreenTest, ANameLongerThanThePaletteStartsTheColoursAgain)
{
    // In "MARIA DA CONCEICAO", index 13 is the "E" of CONCEICAO. It is drawn in the same magenta
    // as index 0, so the colour sequence has begun again. AllowMultiWh = 1 also enables the
    // warehouse box.
    AppContext.UserName = QStringLiteral("MARIA DA CONCEICAO");
    AppContext.AllowMultiWh = 1;
    FrmPOSOperator *s = openScreen();
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_EQ(child<QLabel>(s, "LblUser_13")->text(), QStringLiteral("E"));
    EXPECT_EQ(child<QLabel>(s, "LblUser_13")->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    EXPECT_TRUE(child<QComboBox>(s, "CboWh")->isEnabled());
}

TEST_F(SaleScreenTest, DoesNotOpenWithoutAReceiptPrinterOrAWarehouse)
{
    // Each case breaks one requirement while the other setting holds. An empty printer name gives
    // a message with no icon, and warehouse 0 gives a warning.
    const struct {
        const char *printer;
        qint16 warehouse;
        Ui::Icon icon;
        const char *message;
    } cases[] = {
        {"", 1, Ui::Icon::None, "Default printer not set for this operation."},
        {"_", 0, Ui::Icon::Warning, "O sua armazem noa esta definido.\r\nContacta informatica."},
    };
    for (const auto &c : cases) {
        ui->messages.clear();
        AppContext.DefaultPrinterName = QLatin1String(c.printer);
        AppContext.DefaultWhID = c.warehouse;
        // The screen is made with new and watched by a QPointer, because when refused it schedules
        // its own deletion and Showdialog returns false.
        QPointer<FrmPOSOperator> s = new FrmPOSOperator;
        EXPECT_FALSE(s->Showdialog());
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QLatin1String(c.message), c.icon, QString()}}));
        // Running the deferred deletes destroys the refused screen, so the QPointer becomes null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(s.isNull()) << "the screen closed itself";
    }
}

TEST_F(SaleScreenTest, AScaleLabelSellsTheWeighedQuantityOfItsItem)
{
    FrmPOSOperator *s = openScreen();
    // One line sells 1.25 of PIMENTO at 1500 with IVA 0: 1.25 x 1500 = 1875. The line's UserRole
    // holds item ID 420, and the total box's Tag keeps the unformatted 1875. After the scan the
    // code box is empty and keeps the focus.
    scan(s, QStringLiteral("2100042012500"));
    ASSERT_EQ(cart(s)->topLevelItemCount(), 1);
    EXPECT_EQ(row(s, 0), (QStringList{"000420", "PIMENTO", "1.25", "1500", "1500", "0", "1875"}));
    EXPECT_EQ(cart(s)->topLevelItem(0)->toolTip(0), QStringLiteral("1000000000"));
    EXPECT_EQ(cart(s)->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 420);
    EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< 1,875.00 >>"));
    EXPECT_EQ(box(s, "TxtTotal")->property("Tag").toString(), QStringLiteral("1875"));
    EXPECT_EQ(box(s, "TxtBarCode")->text(), QString());
    EXPECT_EQ(s->focusWidget(), box(s, "TxtBarCode"));

    // A label of a shop without scale settings is an ordinary (unknown) code.
    AppContext.ElectronicBalanceStartCode.clear();
    AppContext.ElectronicBalanceLength = 0;
    scan(s, QStringLiteral("2100042012500"));
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1);
}

TEST_F(SaleScreenTest, TheScaleSettingsAreReadWhenNoMainWindowHasReadThem)
{
    // Here the settings are cleared before the screen opens, and the label still sells 1.25, so
    // opening reloads them.
    AppContext.ElectronicBalanceStartCode.clear();
    AppContext.ElectronicBalanceLength = 0;
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("2100042012500"));
    ASSERT_EQ(cart(s)->topLevelItemCount(), 1);
    EXPECT_EQ(row(s, 0)[2], QStringLiteral("1.25"));
}

TEST_F(SaleScreenTest, TheSameItemCodeSelectsItsLineButABarcodeAddsALineEachTime)
{
    FrmPOSOperator *s = openScreen();
    // A second scan of 000001 selects its existing line, moves focus to the cart and leaves the
    // quantity alone.
    scan(s, QStringLiteral("000001"));
    scan(s, QStringLiteral("000420"));
    scan(s, QStringLiteral("000001"));
    ASSERT_EQ(cart(s)->topLevelItemCount(), 2);
    EXPECT_EQ(cart(s)->currentItem(), cart(s)->topLevelItem(0));
    EXPECT_TRUE(cart(s)->topLevelItem(0)->isSelected());
    EXPECT_FALSE(cart(s)->topLevelItem(1)->isSelected());
    EXPECT_EQ(s->focusWidget(), cart(s));
    EXPECT_EQ(row(s, 0)[2], QStringLiteral("1")) << "the quantity does not change";

    // Each scan of the barcode adds another line for 000001: 155 x 1.14 = 176.7. The total is
    // three such lines plus 1500 for 000420, which is 530.1 + 1500 = 2030.1.
    scan(s, QStringLiteral("5601234000016"));
    scan(s, QStringLiteral("5601234000016"));
    ASSERT_EQ(cart(s)->topLevelItemCount(), 4);
    EXPECT_EQ(row(s, 3), (QStringList{"000001", "AGUA MINERAL 33CL", "1", "155", "155", "14", "176.7"}));
    EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< 2,030.10 >>"));
}

TEST_F(SaleScreenTest, UnknownDisabledAndTypedCodesFollowTheirRules)
{
    FrmPOSOperator *s = openScreen();
    auto *status = child<QLabel>(s, "LblStatus");
    // Neither an unknown code, a disabled item nor a partial code adds a line. Each refused code
    // is left selected in the box so the next scan overwrites it, and LblStatus names it.
    for (const char *code : {"NOPE", "000273" /* disabled */, "0004"}) {
        scan(s, QLatin1String(code));
        EXPECT_EQ(cart(s)->topLevelItemCount(), 0) << code;
        EXPECT_EQ(box(s, "TxtBarCode")->selectedText(), QLatin1String(code)) << "the next scan replaces it";
        EXPECT_EQ(status->text(), QStringLiteral("Codigo desconhecido: ") + QLatin1String(code)) << "said on the screen";
    }
    EXPECT_TRUE(ui->messages.isEmpty()) << "no box to dismiss between scans";

    // Typed by hand: capitals, no apostrophe; blanks around the code are trimmed.
    QLineEdit *code = box(s, "TxtBarCode");
    code->clear();
    code->setFocus();
    // The code box filters keys and drops the apostrophe. The leading blank stays in the text but
    // is trimmed when the code is looked up.
    QTest::keyClicks(code, QStringLiteral(" 00'0001"));
    EXPECT_EQ(code->text(), QStringLiteral(" 000001"));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1);
    EXPECT_TRUE(status->text().isEmpty()) << "a known code clears the word";
    // In the client box, letters come out in capitals and the apostrophe is dropped, so "ONEIL" is
    // appended to the default client name.
    QTest::keyClicks(box(s, "TxtClient"), QStringLiteral("o'neil"));
    EXPECT_EQ(box(s, "TxtClient")->text(), QStringLiteral("CLIENTE DE CAIXAONEIL"));
}

TEST_F(SaleScreenTest, ArrowKeysChangeTheQuantityAndDeleteRemovesTheLine)
{
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("000420"));
    scan(s, QStringLiteral("5601234000016"));
    QTreeWidget *lv = cart(s);
    // The quantity keys act on the current line, so the first line (000420) is made current.
    lv->setCurrentItem(lv->topLevelItem(0));

    press(lv, Qt::Key_Right);
    press(lv, Qt::Key_Right);
    EXPECT_EQ(row(s, 0)[2], QStringLiteral("3"));
    // 3 x 1500 with IVA 0 makes 4500.
    EXPECT_EQ(row(s, 0)[6], QStringLiteral("4500"));
    press(lv, Qt::Key_Left);
    EXPECT_EQ(row(s, 0)[2], QStringLiteral("2"));
    press(lv, Qt::Key_Left);
    press(lv, Qt::Key_Left);
    EXPECT_EQ(row(s, 0)[2], QStringLiteral("1")) << "a quantity of 1 does not go lower";
    // Back at a quantity of 1, the total is 1500 + 176.7 = 1676.7.
    EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< 1,676.70 >>"));

    // Up or Down elsewhere brings the focus to the cart.
    press(box(s, "TxtClient"), Qt::Key_Down);
    EXPECT_EQ(s->focusWidget(), lv);

    // The cash typed before the lines are removed shows as change once the cart is empty: 100 - 0
    // = 100.00.
    type(box(s, "TxtReciptValueCash"), QStringLiteral("100"));
    // Delete removes the current line and makes the remaining line current, with the focus kept on
    // the cart. F6 then removes that last line.
    press(lv, Qt::Key_Delete);
    EXPECT_EQ(lv->topLevelItemCount(), 1);
    EXPECT_EQ(lv->currentItem(), lv->topLevelItem(0));
    EXPECT_EQ(s->focusWidget(), lv);
    press(lv, Qt::Key_F6);
    EXPECT_EQ(lv->topLevelItemCount(), 0);
    EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< .00 >>"));
    EXPECT_EQ(box(s, "TxtTroco")->text(), QStringLiteral("100.00"));
    press(lv, Qt::Key_Delete); // nothing left: nothing happens
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(SaleScreenTest, WithoutIvaEveryLineIsQuantityTimesPrice)
{
    // With ApplyIVA at 0 the line shows IVA 0 and totals 155 instead of 176.7.
    AppContext.ApplyIVA = 0;
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("000001"));
    EXPECT_EQ(row(s, 0), (QStringList{"000001", "AGUA MINERAL 33CL", "1", "155", "155", "0", "155"}));
}

TEST_F(SaleScreenTest, TheQuantityCommandAsksAndChecksTheAnswer)
{
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("000001"));
    QTreeWidget *lv = cart(s);
    // Five prompts, one answer each. "3" is taken, and "abc", "0" and "-2" each give the check
    // message. The empty answer leaves the line as it is and adds no message. 3 x 155 x 1.14 =
    // 530.1.
    ui->inputs = {QStringLiteral("3"), QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("-2"), QString()};
    for (int i = 0; i < 5; ++i)
        press(lv, Qt::Key_Space);
    EXPECT_EQ(ui->prompts, QStringList(5, QStringLiteral("Aponta quantidade:")));
    EXPECT_EQ(row(s, 0)[2], QStringLiteral("3"));
    EXPECT_EQ(row(s, 0)[6], QStringLiteral("530.1"));
    EXPECT_EQ(ui->texts(), QStringList(3, QStringLiteral("Por favor verifica o quantidade.")));
    EXPECT_EQ(box(s, "TxtTotal")->text(), QStringLiteral("<< 530.10 >>"));
}

TEST_F(SaleScreenTest, ThePickerAddsALineAtItsListedPrice)
{
    FrmPOSOperator *s = openScreen();
    // The script searches by name, expects a single match and takes it with Return. The ASSERT
    // inside the lambda can only leave the lambda, not the test.
    ui->modalScripts.push_back([](QDialog &picker) {
        auto *search = picker.findChild<QLineEdit *>(QStringLiteral("TxtItem"));
        search->setFocus();
        search->setText(QStringLiteral("PIMENTO"));
        QTest::keyClick(search, Qt::Key_Return);
        auto *list = picker.findChild<QTreeWidget *>(QStringLiteral("LV"));
        ASSERT_EQ(list->topLevelItemCount(), 1);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
    });
    press(box(s, "TxtBarCode"), Qt::Key_Return); // Enter on an empty code box opens the picker
    ASSERT_EQ(cart(s)->topLevelItemCount(), 1);
    const QTreeWidgetItem *r = cart(s)->topLevelItem(0);
    EXPECT_EQ(row(s, 0), (QStringList{"000420", "PIMENTO", "1", "1500", "1500", "0", "1500"}));
    // A picked line shows its initial price in blue and has an empty tooltip, unlike a scanned
    // line.
    EXPECT_EQ(r->foreground(3).color(), QColor(Qt::blue));
    EXPECT_EQ(r->toolTip(0), QString()) << "no stock figure";
    EXPECT_EQ(s->focusWidget(), box(s, "TxtBarCode"));

    // Insert opens it as well; cancelling adds nothing. A picker line has no stock figure to
    // check a new quantity against.
    ui->modalScripts.push_back([](QDialog &picker) { QTest::keyClick(&picker, Qt::Key_Escape); });
    press(cart(s), Qt::Key_Insert);
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1);
    EXPECT_TRUE(ui->modalScripts.empty());
    ui->inputs = {QStringLiteral("2")};
    cart(s)->setCurrentItem(cart(s)->topLevelItem(0));
    // On the picked line the quantity command refuses with "Qty noa exist.".
    press(cart(s), Qt::Key_Space);
    EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Qty noa exist.")});
}

TEST_F(SaleScreenTest, NothingIsLookedUpWithoutAWarehouse)
{
    FrmPOSOperator *s = openScreen();
    // With no warehouse selected, both the scan and Insert show the same warning, and nothing is
    // added.
    child<QComboBox>(s, "CboWh")->setCurrentIndex(-1);
    scan(s, QStringLiteral("000001"));
    press(cart(s), Qt::Key_Insert);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>(2, {QStringLiteral("Seleciona armazem primeiro."), Ui::Icon::Warning, {}})));
    EXPECT_EQ(cart(s)->topLevelItemCount(), 0);
}

TEST_F(SaleScreenTest, TheCartMenuPopsUpOnlyOverASelectedRow)
{
    FrmPOSOperator *s = openScreen();
    auto *menu = child<QMenu>(s, "MnuOption");
    // The menu key over an empty cart shows nothing. Once a line has been scanned and selected, it
    // opens MnuOption with its two entries.
    press(cart(s), Qt::Key_Menu);
    EXPECT_FALSE(menu->isVisible());
    scan(s, QStringLiteral("000001"));
    press(cart(s), Qt::Key_Menu);
    EXPECT_TRUE(menu->isVisible());
    QStringList entries;
    for (QAction *a : menu->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Modificare quantidade"), QStringLiteral("Alterar Preco")}));
    menu->hide();
}

TEST_F(SaleScreenTest, NOpensAnIndependentScreenAndLeavingWithoutMainWindowEndsTheProgram)
{
    FrmPOSOperator *s = openScreen();
    scan(s, QStringLiteral("000001"));
    // The queued Yes answers "Abrir nova factura ?". The new screen is found among the top-level
    // widgets and added to the fixture's screens, and it starts empty while the first keeps its
    // line.
    ui->answers = {true};
    child<QPushButton>(s, "CmdNew")->click();
    FrmPOSOperator *second = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<FrmPOSOperator *>(w); p && p != s && p->isVisible())
            second = p;
    ASSERT_NE(second, nullptr);
    screens.append(second);
    EXPECT_EQ(cart(second)->topLevelItemCount(), 0);
    EXPECT_EQ(cart(s)->topLevelItemCount(), 1);
    EXPECT_EQ(ui->questions.last().text, QStringLiteral("Abrir nova factura ?"));

    // No to "Sair de programa?" keeps the screen. Yes, with no main window, ends the program; the
    // test UI throws ProgramEnded and counts one end.
    ui->answers = {false};
    child<QPushButton>(s, "CmdExit")->click();
    EXPECT_TRUE(s->isVisible()) << "No keeps the screen";
    ui->answers = {true};
    EXPECT_THROW(child<QPushButton>(s, "CmdExit")->click(), ProgramEnded);
    EXPECT_EQ(ui->questions.last().text, QStringLiteral("Sair de programa?"));
    EXPECT_EQ(ui->endCount, 1);
}

} // namespace
