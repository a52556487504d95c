// The item editor and the new-item dialog on the demo shop: rights, the managed shop's rules,
// the checks before saving, new families, new items through a transaction.
#include "FrmAddItem.h"
#include "FrmItemEdit.h"
#include "TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

/// Item 1 (000001 AGUA MINERAL 33CL, family 1) in warehouse 1, priced 1000 there.
class ItemEditTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // Item 1's price in warehouse 1 is fixed at 1000 so that the raise and lower checks have a
        // known starting point.
        exec("update Wh_Item set Price = 1000 where WhID = 1 and ItemID = 1");
        exec("update Config set Managed = 0");
        AppContext.Managed = false;
        AppContext.CanEditItemPrice = true;
        AppContext.CanEditItemInfo = true;
    }
    template <class T> static T *child(QDialog &d, const char *name) { return d.findChild<T *>(QLatin1String(name)); }
    static QLineEdit *box(QDialog &d, const char *name) { return child<QLineEdit>(d, name); }
    static void save(QDialog &d) { child<QPushButton>(d, "CmdSave")->click(); }
    // The stored price to two places, e.g. 1000 reads as "1000.00".
    QString price() { return Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 1")).toFixed(2); }

    /// Opens the editor on item 1 in warehouse 1 and runs `script` in it; the ItemChanged prices.
    QStringList edit(std::function<void(QDialog &)> script)
    {
        FrmItemEdit editor;
        editor.setItemID(1.0);
        editor.setWhID(1.0);
        QStringList changed;
        // Each ItemChanged signal adds "id code price", e.g. "1 000001 125.99", so an empty list
        // means no save was announced.
        QObject::connect(&editor, &FrmItemEdit::ItemChanged, [&](qint32 id, const QString &code, const QString &, const Decimal &p) {
            changed << QStringLiteral("%1 %2 %3").arg(id).arg(code, p.toString());
        });
        ui->modalScripts.push_back(std::move(script));
        editor.Showdialog();
        // The script leaves the queue only when the editor opens, so a script still queued means
        // it never ran.
        EXPECT_TRUE(ui->modalScripts.empty()) << "the editor did not open";
        return changed;
    }
};

TEST_F(ItemEditTest, WithoutTheInfoRightOnlyThePriceFamilyAndFlagCanChange)
{
    AppContext.CanEditItemInfo = false;
    const QStringList changed = edit([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Editar produto"));
        EXPECT_EQ(box(d, "TxtCode")->text(), QStringLiteral("000001"));
        EXPECT_EQ(box(d, "TxtPrice")->text(), QStringLiteral("1000"));
        EXPECT_EQ(child<QComboBox>(d, "CboFamily")->currentData().toInt(), 1);
        EXPECT_TRUE(child<QCheckBox>(d, "ChkEnabled")->isChecked());
        EXPECT_TRUE(box(d, "TxtCode")->isReadOnly());
        EXPECT_TRUE(box(d, "TxtName")->isReadOnly());
        EXPECT_FALSE(box(d, "TxtPrice")->isReadOnly());
        EXPECT_TRUE(child<QComboBox>(d, "CboFamily")->isEnabled());
        EXPECT_TRUE(child<QCheckBox>(d, "ChkEnabled")->isEnabled());
        // the price box refuses what is not a price as it is typed
        QLineEdit *p = box(d, "TxtPrice");
        p->clear();
        // Typed key by key, "12a,5.999" loses the letter and the comma and keeps only two
        // decimals, leaving "125.99".
        QTest::keyClicks(p, QStringLiteral("12a,5.999"));
        EXPECT_EQ(p->text(), QStringLiteral("125.99"));
        save(d);
    });
    EXPECT_EQ(changed, QStringList{QStringLiteral("1 000001 125.99")});
    EXPECT_EQ(price(), QStringLiteral("125.99"));
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ItemEditTest, AManagedShopRaisesPricesButNeverLowersThem)
{
    // Config and AppContext are both set to managed, as in SetUp where both are cleared.
    exec("update Config set Managed = 1");
    AppContext.Managed = true;
    const QStringList changed = edit([this](QDialog &d) {
        EXPECT_TRUE(box(d, "TxtCode")->isReadOnly()) << "the office's data";
        EXPECT_FALSE(child<QComboBox>(d, "CboFamily")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(d, "CmdAddFamily")->isEnabled());
        box(d, "TxtPrice")->setText(QStringLiteral("900"));
        save(d);
        EXPECT_EQ(ui->messages.value(0), (TestUi::Message{QStringLiteral("O preco novo noa pode ser minor de preco antigo."),
                                                          Ui::Icon::Warning, {}}));
        // The refused 900 leaves the stored 1000 untouched, and the dialog is still open for the
        // next try.
        EXPECT_EQ(price(), QStringLiteral("1000.00"));
        box(d, "TxtPrice")->setText(QStringLiteral("1100"));
        save(d);
    });
    EXPECT_EQ(changed, QStringList{QStringLiteral("1 000001 1100")});
    EXPECT_EQ(price(), QStringLiteral("1100.00"));
}

TEST_F(ItemEditTest, AManagedShopRaisesThePriceWhateverTheStoredNameEndsIn)
{
    exec("update Config set Managed = 1");
    AppContext.Managed = true;
    const QString names[] = {QStringLiteral("AGUA MINERAL\t"), QStringLiteral("AGUA MINERAL\u00a0"),
                             QStringLiteral("AGUA D'OURO"), QStringLiteral("  AGUA  ")};
    int newPrice = 1000;
    for (const QString &name : names) {
        // Each pass gives the code an apostrophe and the name's last character, so every pass
        // stores a different code.
        exec(Sql() << "update Item set Name = " << name << ", Code = " << (QStringLiteral("0'01") + name.right(1))
                   << " where ID = 1");
        // The price goes 1100, 1200, 1300, 1400, so every save is a raise over the one before.
        newPrice += 100;
        ui->messages.clear();
        edit([newPrice](QDialog &d) {
            box(d, "TxtPrice")->setText(QString::number(newPrice));
            save(d);
        });
        EXPECT_TRUE(ui->messages.isEmpty()) << name.toStdString() << ": " << ui->texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(price(), QStringLiteral("%1.00").arg(newPrice)) << name.toStdString();
        EXPECT_EQ(scalar("select Name from Item where ID = 1").toString(), name) << "the office's name stays as it was";
    }
}

TEST_F(ItemEditTest, AnItemWhoseIdIsAboveTheSixteenBitRangeOpensAndSaves)
{
    // ID 40000 is above 32767, the largest signed 16-bit value.
    exec("insert into Item (ID, Code, Name, Price, Cost, Enabled, TaxID, FamilyID) values (40000, 'BIG1', 'ITEM GRANDE', 100, 50, 1, 2, 1)");
    exec("insert into Wh_Item (WhID, ItemID, Qty, Cost, Price) values (1, 40000, 10, 50, 100)");
    FrmItemEdit editor;
    editor.setItemID(40000.0);
    editor.setWhID(1.0);
    ui->modalScripts.push_back([](QDialog &d) {
        EXPECT_EQ(box(d, "TxtCode")->text(), QStringLiteral("BIG1"));
        box(d, "TxtPrice")->setText(QStringLiteral("150"));
        save(d);
    });
    editor.Showdialog();
    EXPECT_TRUE(ui->modalScripts.empty()) << "the editor did not open";
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 40000")), Decimal(150));
}

TEST_F(ItemEditTest, AZeroPriceIsSavedOnlyAfterTheQuestionAndServerRefusalsKeepTheDialogOpen)
{
    // Answers are used in order: the first zero-price question gets No, the next two get Yes.
    ui->answers = {false, true, true};
    const QStringList changed = edit([this](QDialog &d) {
        box(d, "TxtPrice")->setText(QStringLiteral("0"));
        save(d);
        EXPECT_EQ(price(), QStringLiteral("1000.00")) << "No keeps the price";
        EXPECT_TRUE(d.isVisible());
        // the server refuses a code another item has: its text, the dialog stays
        box(d, "TxtCode")->setText(QStringLiteral("000002"));
        save(d);
        EXPECT_EQ(ui->messages.value(0),
                  (TestUi::Message{QStringLiteral("Operacao falhou.\r\nO codigo \"000002\" ja existe (produto 2)."), Ui::Icon::Warning, {}}));
        EXPECT_TRUE(d.isVisible());
        box(d, "TxtCode")->setText(QStringLiteral("000001"));
        save(d);
    });
    // Three questions, one for each save made with price 0.
    EXPECT_EQ(ui->questions.size(), 3) << "asked for each try at 0";
    EXPECT_EQ(ui->questions.value(0), (TestUi::Message{QStringLiteral("Tem certesa que vai meter preco = 0 ?"), Ui::Icon::Question, {}}));
    EXPECT_EQ(changed, QStringList{QStringLiteral("1 000001 0")});
    EXPECT_EQ(price(), QStringLiteral("0.00"));
}

TEST_F(ItemEditTest, ANewFamilyIsAddedCleanedOnceAndSelected)
{
    // " FERR'AGENS " must be stored trimmed, upper-cased and without the apostrophe as FERRAGENS;
    // "ferragens" then differs only in case and must be refused as a duplicate.
    ui->inputs = {QStringLiteral(" FERR'AGENS "), QStringLiteral("ferragens")};
    edit([this](QDialog &d) {
        auto *families = child<QComboBox>(d, "CboFamily");
        const int before = families->count();
        child<QPushButton>(d, "CmdAddFamily")->click();
        EXPECT_EQ(families->count(), before + 1);
        EXPECT_EQ(families->currentText(), QStringLiteral("FERRAGENS"));
        child<QPushButton>(d, "CmdAddFamily")->click(); // the same name in lower case
        EXPECT_EQ(families->count(), before + 1);
        // The duplicate gives two messages, the first naming the family as it was typed.
        EXPECT_EQ(ui->texts(), (QStringList{QStringLiteral("Ja existe uma familia com o nome \"ferragens\"."),
                                            QStringLiteral("Adiciona familia falhou.")}));
    });
    EXPECT_EQ(ui->prompts.value(0), QStringLiteral("Familia nova:"));
    EXPECT_EQ(scalar("select count(*) from Family where Name = 'FERRAGENS'").toInt(), 1);
}

TEST_F(ItemEditTest, AnItemNotInTheWarehouseIsNotOpened)
{
    FrmItemEdit editor;
    // Item 9999 is not in warehouse 1, so the editor does not open.
    editor.setItemID(9999.0);
    editor.setWhID(1.0);
    editor.Showdialog();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Can not find selected item."), Ui::Icon::Warning, {}}}));
}

TEST_F(ItemEditTest, ANewItemIsCreatedAndADuplicateCodeKeepsTheDialogOpenWithSaveEnabled)
{
    FrmAddItem add;
    ui->modalScripts.push_back([this](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Adicionar Produto"));
        auto *cmdSave = child<QPushButton>(d, "CmdSave");
        EXPECT_TRUE(cmdSave->isEnabled());
        save(d);
        // An empty code is refused by the dialog itself, before anything reaches the server.
        EXPECT_EQ(ui->messages.value(0), (TestUi::Message{QStringLiteral("Escreve o codico."), Ui::Icon::Warning, {}}));
        box(d, "TxtCode")->setText(QStringLiteral("000001"));
        box(d, "TxtName")->setText(QStringLiteral("OUTRA AGUA"));
        // A family is chosen, so the next save reaches the duplicate code check.
        child<QComboBox>(d, "CboFamily")->setCurrentIndex(0);
        ui->messages.clear();
        save(d);
        EXPECT_EQ(ui->messages.value(0), (TestUi::Message{QStringLiteral("O codigo \"000001\" ja existe (produto 1)."), Ui::Icon::Warning, {}}));
        EXPECT_TRUE(cmdSave->isEnabled());
        EXPECT_TRUE(d.isVisible());
        // The lower-case code is found as SUMO-1 below, and the apostrophe in the name is not
        // stored.
        box(d, "TxtCode")->setText(QStringLiteral("sumo-1"));
        box(d, "TxtName")->setText(QStringLiteral("SUMO D'LARANJA"));
        save(d);
        EXPECT_FALSE(d.isVisible());
    });
    add.Run();
    EXPECT_EQ(ui->texts().last(), QStringLiteral("Ja esta."));
    EXPECT_EQ(scalar("select Name from Item where Code = 'SUMO-1'").toString(), QStringLiteral("SUMO DLARANJA"))
        << "found in any case, stored without the apostrophe";
}

} // namespace
