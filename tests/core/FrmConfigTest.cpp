/*
 * Tests the configuration dialog against the demo database. It checks what load() shows and that
 * ticks and the default bank account are written at once. It also covers OK checking the rate and
 * defaults before saving the Config row, adding a warehouse, storing the logo, editing company
 * details, and closing with a zero rate. Messages, questions, prompts, typed inputs and picked
 * files go through the ui double; tests queue its answers before the click that needs them.
 */
#include "FrmConfig.h"
#include "Settings.h"
#include "TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

class FrmConfigTest : public DemoDbTest {
protected:
    // AppContext is filled before the form is created and loaded: an administrator of an unmanaged
    // shop with default account 10, warehouse 1 and rate 830. The first test shows load() displays
    // 830 as the rate.
    void SetUp() override
    {
        DemoDbTest::SetUp();
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
        AppContext.DefAccountID = 10;
        AppContext.DefWHID = 1;
        AppContext.ExchangeRate = 830;
        AppContext.Managed = false;
        form = std::make_unique<FrmConfig>();
        form->load();
    }

    // Returns the first exact match in the column, or null. Callers that dereference it rely on
    // the demo row being there.
    static QTreeWidgetItem *item(QTreeWidget *list, const QString &text, int column = 0)
    {
        const auto found = list->findItems(text, Qt::MatchExactly, column);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Collects the combo's texts in order so whole lists can be compared.
    static QStringList entries(const QComboBox *combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    std::unique_ptr<FrmConfig> form;
};

} // namespace

// The demo data gives eight accounts, of which seven reach the account combo, since unticked
// account 17 does not. It also gives three warehouses and four bank accounts, of which three are
// enabled and offered as defaults. The company grid has one row per field, named in the vertical
// header.
TEST_F(FrmConfigTest, ShowsTheListsTheDefaultsAndTheRow)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("POS Configuration"));
    QStringList tabs;
    for (int i = 0; i < form->SSTab1->count(); ++i)
        tabs << form->SSTab1->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Accounts", "Armazem", "Company", "Other", "Bank Accounts"}));

    EXPECT_EQ(form->LvAccount->topLevelItemCount(), 8);
    EXPECT_EQ(item(form->LvAccount, QStringLiteral("17"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(item(form->LvAccount, QStringLiteral("17"))->text(1), QStringLiteral("CLINICA BOA ESPERANCA"));
    EXPECT_EQ(form->CboAccount->count(), 7);
    EXPECT_EQ(form->CboAccount->currentText(), QStringLiteral("CLIENTE DE CAIXA"));
    EXPECT_EQ(entries(form->CboWH), (QStringList{"LOJA CENTRAL", "LOJA VIANA", "ARMAZEM CENTRAL"}));
    EXPECT_EQ(form->CboWH->currentData().toInt(), 1);
    EXPECT_EQ(form->LvBankAccounts->topLevelItemCount(), 4);
    EXPECT_EQ(form->CboDefMulticaixaBankAccount->count(), 3) << "only enabled accounts";
    EXPECT_EQ(form->CboDefMulticaixaBankAccount->currentData().toInt(), 1);
    EXPECT_EQ(form->TxtCambio->text(), QStringLiteral("830"));
    EXPECT_EQ(form->TxtHeadOfficeDBName->text(), QStringLiteral("tillbook_office"));
    EXPECT_EQ(form->TxtElectronicBalanceStartCode->text(), QStringLiteral("21"));
    EXPECT_EQ(form->TxtElectronicBalanceLength->text(), QStringLiteral("5"));
    EXPECT_FALSE(form->ChkShowComplexInvoiceOption->isChecked());
    EXPECT_EQ(form->DG->item(0, 0)->text(), QStringLiteral("TILLBOOK COMERCIO GERAL, LDA"));
    EXPECT_EQ(form->DG->verticalHeaderItem(2)->text(), QStringLiteral("Tel1"));
    EXPECT_EQ(form->DG->item(2, 0)->text(), QStringLiteral("+244 222 123 456"));
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

// A tick writes Active straight away. Account 17 gets 1 and joins the combo; warehouse 1 gets null
// and leaves its combo. That leaves no default warehouse, so OK refuses.
TEST_F(FrmConfigTest, TicksAreWrittenAtOnceAndTheDefaultListsFollow)
{
    item(form->LvAccount, QStringLiteral("17"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(scalar("select Active from Account where ID = 17").toInt(), 1);
    EXPECT_EQ(entries(form->CboAccount).last(), QStringLiteral("CLINICA BOA ESPERANCA"));

    item(form->LvWH, QStringLiteral("LOJA CENTRAL"))->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(scalar("select Active from WH where ID = 1").isNull());
    EXPECT_EQ(entries(form->CboWH), (QStringList{"LOJA VIANA", "ARMAZEM CENTRAL"}));
    form->CmdOK->click();
    EXPECT_EQ(ui->texts(), QStringList{"Por favor confirma o armazem."}) << "the default was unticked";

    ui->messages.clear();
    // The constraint makes the server refuse activating ID 3. A warning is shown, while the tick
    // and the default combo's three entries stay as they were.
    exec("alter table BankAccounts add constraint NoMoreBanks check (Active is null or ID <> 3)");
    QTreeWidgetItem *bic = form->LvBankAccounts->topLevelItem(2);
    bic->setCheckState(0, Qt::Checked);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Operacao falhou.", Ui::Icon::Warning, {}}}));
    EXPECT_EQ(bic->checkState(0), Qt::Checked) << "the tick stays as the user left it";
    EXPECT_EQ(form->CboDefMulticaixaBankAccount->count(), 3) << "the list is not touched";
}

// Setting the index in code writes nothing. Only activated, the signal of a user's choice, moves
// the stored default to ID 2 alone.
TEST_F(FrmConfigTest, TheMulticaixaDefaultIsWrittenOnlyByTheUsersChoice)
{
    EXPECT_EQ(scalar("select string_agg(ID::text, ',') from BankAccounts where MulticaixaDefault = 1").toString(),
              QStringLiteral("1"));
    const int bfa = form->CboDefMulticaixaBankAccount->findData(2);
    form->CboDefMulticaixaBankAccount->setCurrentIndex(bfa);
    EXPECT_EQ(scalar("select string_agg(ID::text, ',') from BankAccounts where MulticaixaDefault = 1").toString(),
              QStringLiteral("1"))
        << "choosing in code writes nothing";
    emit form->CboDefMulticaixaBankAccount->activated(bfa);
    EXPECT_EQ(scalar("select string_agg(ID::text, ',') from BankAccounts where MulticaixaDefault = 1").toString(),
              QStringLiteral("2"));

    // A choice the server refuses is said, and the list shows the default still stored.
    exec("alter table BankAccounts add constraint NotBpc check (MulticaixaDefault is null or ID <> 4)");
    // When the server refuses ID 4, a warning is shown and the combo goes back to ID 2, the
    // default still stored.
    const int bpc = form->CboDefMulticaixaBankAccount->findData(4);
    form->CboDefMulticaixaBankAccount->setCurrentIndex(bpc);
    emit form->CboDefMulticaixaBankAccount->activated(bpc);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Operacao falhou.", Ui::Icon::Warning, {}}}));
    EXPECT_EQ(form->CboDefMulticaixaBankAccount->currentData().toInt(), 2);
}

// All bank accounts are made inactive with no default, and the form is rebuilt so load() sees
// that. A tick then adds an entry but selects none and stores no default.
TEST_F(FrmConfigTest, ATickIntoAnEmptyDefaultListChoosesNothingByItself)
{
    exec("update BankAccounts set Active = null, MulticaixaDefault = null");
    form = std::make_unique<FrmConfig>();
    form->load();
    ASSERT_EQ(form->CboDefMulticaixaBankAccount->count(), 0);
    item(form->LvBankAccounts, QStringLiteral("AO06 0006 0000 9876 5432 1015 3"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(form->CboDefMulticaixaBankAccount->count(), 1);
    EXPECT_EQ(form->CboDefMulticaixaBankAccount->currentIndex(), -1) << "no default shown that was never stored";
    EXPECT_EQ(scalar("select count(*) from BankAccounts where MulticaixaDefault is not null").toInt(), 0);
    EXPECT_TRUE(ui->messages.isEmpty());
}

// A rate of 0.5, text, an empty field and 0 are each refused with the same message before any
// question.
TEST_F(FrmConfigTest, OkChecksTheChoicesAndTheRateThenSavesTheRow)
{
    for (const char *rate : {"0.5", "abc", "", "0"}) {
        ui->messages.clear();
        form->TxtCambio->setText(QString::fromLatin1(rate));
        form->CmdOK->click();
        EXPECT_EQ(ui->texts(), QStringList{"Por favor confirma o cambio."}) << rate;
    }
    EXPECT_TRUE(ui->questions.isEmpty());

    form->CboAccount->setCurrentIndex(form->CboAccount->findData(11));
    form->CboWH->setCurrentIndex(form->CboWH->findData(2));
    form->TxtCambio->setText(QStringLiteral("850.2575"));
    form->TxtHeadOfficeDBName->setText(QStringLiteral("office'db"));
    form->TxtElectronicBalanceStartCode->setText(QStringLiteral("22"));
    form->TxtElectronicBalanceLength->setText(QStringLiteral("6"));
    form->ChkShowComplexInvoiceOption->setChecked(true);
    ui->messages.clear();
    // Answering No to the save question leaves the Config rate at its stored 830.0000.
    ui->answers = {false};
    form->CmdOK->click();
    EXPECT_EQ(ui->questions.value(0).text, QStringLiteral("Gravao o modificacao?"));
    EXPECT_EQ(scalar("select ExchangeRate::text from Config").toString(), QStringLiteral("830.0000")) << "No saves nothing";

    // The form is shown so the test can see that a successful save hides it.
    form->show();
    ui->answers = {true};
    form->CmdOK->click();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Operacao tem successo.", Ui::Icon::Information, {}}}));
    EXPECT_FALSE(form->isVisible());
    // The rate keeps all four places, and the apostrophe typed in the head office name is stripped
    // before saving. AppContext and the POS WHID setting take the new defaults.
    Recordset config = query("select * from Config");
    config.moveFirst();
    EXPECT_EQ(config.decimal("ExchangeRate"), *Decimal::parse(u"850.2575"));
    EXPECT_EQ(config.number("DefWHID"), 2);
    EXPECT_EQ(config.number("defaccountid"), 11);
    EXPECT_EQ(config.text("HeadOffice_DB_Name"), QStringLiteral("officedb"));
    EXPECT_EQ(config.number("ShowComplexInvoiceOption"), 1);
    EXPECT_EQ(config.text("ElectronicBalanceStartCode"), QStringLiteral("22"));
    EXPECT_EQ(config.number("ElectronicBalanceLength"), 6);
    EXPECT_EQ(AppContext.DefWHID, 2);
    EXPECT_EQ(AppContext.DefAccountID, 11);
    EXPECT_DOUBLE_EQ(AppContext.ExchangeRate, 850.2575);
    EXPECT_TRUE(AppContext.ShowComplexInvoiceOption);
    EXPECT_EQ(Settings::GetSetting(QStringLiteral("POS"), QStringLiteral("WHID")), QStringLiteral("2"));
}

// A managed shop refuses the add before the name prompt. Otherwise the warehouse is inserted with
// Active null, listed unticked and selected, and kept out of the default combo.
TEST_F(FrmConfigTest, ANewWarehouseIsListedUntickedAndRefusedInAManagedShop)
{
    AppContext.Managed = true;
    form->CmdAddWh->click();
    EXPECT_EQ(ui->texts(), QStringList{"Tem que fazer refresh.\r\nEste operacao esta proibido."});
    EXPECT_TRUE(ui->prompts.isEmpty()) << "refused before any question";

    AppContext.Managed = false;
    exec("update Config set Managed = 0");
    ui->messages.clear();
    ui->inputs = {QStringLiteral("DEPOSITO NORTE")};
    form->CmdAddWh->click();
    EXPECT_EQ(ui->prompts, QStringList{"Escrev nome de novo armazem:"});
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Ja esta.", Ui::Icon::Information, {}}}));
    Recordset wh = query("select * from WH where Name = 'DEPOSITO NORTE'");
    ASSERT_EQ(wh.recordCount(), 1);
    wh.moveFirst();
    EXPECT_TRUE(wh.isNull("Active"));
    QTreeWidgetItem *added = item(form->LvWH, QStringLiteral("DEPOSITO NORTE"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->data(0, Qt::UserRole).toInt(), int(wh.number("ID")));
    EXPECT_EQ(added->checkState(0), Qt::Unchecked);
    EXPECT_EQ(form->LvWH->currentItem(), added);
    EXPECT_EQ(form->CboWH->findText(QStringLiteral("DEPOSITO NORTE")), -1);

    ui->messages.clear();
    // The same name in other letter case is refused with a warning and no second row.
    ui->inputs = {QStringLiteral("deposito norte")};
    form->CmdAddWh->click();
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Warning);
    EXPECT_TRUE(ui->messages[0].text.contains(QLatin1String("Ja existe"))) << ui->messages[0].text.toStdString();
    EXPECT_EQ(scalar("select count(*) from WH where lower(Name) = 'deposito norte'").toInt(), 1);
}

// The picked file's bytes are stored in Config.Logo unchanged. An empty path, as a cancelled
// dialog gives, leaves it null. A file that is not an image also leaves it null and shows one
// message.
TEST_F(FrmConfigTest, TheLogoIsStoredAsBytesAndShown)
{
    const QString png = programFolder.filePath(QStringLiteral("logo.png"));
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    ui->files = {QString()};
    form->ImgLogo_DblClick();
    EXPECT_TRUE(scalar("select Logo from Config").isNull()) << "cancelled";

    const QString text = programFolder.filePath(QStringLiteral("notes.txt"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    ui->files = {text};
    form->ImgLogo_DblClick();
    EXPECT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(scalar("select Logo from Config").isNull());

    ui->files = {png};
    form->ImgLogo_DblClick();
    EXPECT_EQ(ui->fileDialogTitles.last(), QStringLiteral("Browse for logo..."));
    EXPECT_EQ(scalar("select Logo from Config").toByteArray(), bytes);
    EXPECT_FALSE(form->ImgLogo->pixmap().isNull());

    // A fresh form shows the logo from the stored bytes at 8 x 4, and no Logo.jpg appears in the
    // program folder.
    FrmConfig again;
    again.load();
    EXPECT_EQ(again.ImgLogo->pixmap().size(), QSize(8, 4)) << "shown from the stored bytes";
    EXPECT_FALSE(QFile::exists(programFolder.filePath(QStringLiteral("Logo.jpg"))));
}

// Editing a cell writes that field at once; row 5 is Fax.
TEST_F(FrmConfigTest, CompanyDetailsAreEditedInTheGrid)
{
    form->DG->item(5, 0)->setText(QStringLiteral("+244 222 000 000"));
    EXPECT_EQ(scalar("select Fax from Config").toString(), QStringLiteral("+244 222 000 000"));
    // Sixty characters are longer than the Tel1 column. The server refuses them, one message
    // appears, and the cell shows the stored number again.
    form->DG->item(2, 0)->setText(QString(60, QLatin1Char('9')));
    ASSERT_EQ(ui->messages.size(), 1) << "longer than the column";
    EXPECT_EQ(form->DG->item(2, 0)->text(), QStringLiteral("+244 222 123 456")) << "the grid shows the row again";
}

// With a nonzero rate, reject just hides the form. With a zero rate it asks whether to leave the
// program: No keeps the form visible, and Yes throws ProgramEnded.
TEST_F(FrmConfigTest, ClosingWithAZeroRateAsksToLeaveTheProgram)
{
    form->show();
    form->reject();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(ui->questions.isEmpty());

    AppContext.ExchangeRate = 0;
    form->show();
    ui->answers = {false};
    form->reject();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ui->questions, (QList<TestUi::Message>{{"O cambio esta zero,\r\nTens certesa que vais sair de programa ?",
                                                      Ui::Icon::Warning, {}}}));
    ui->answers = {true};
    EXPECT_THROW(form->reject(), ProgramEnded);
}
