/*
 * Drives the operators' security form against the demo database, logged in as the built-in
 * administrator (user 1), with an extra non-cashier operator, ID 30, who holds three rights. Each
 * test selects rows in the operator list, clicks boxes, edits names or runs the form's commands.
 * It then reads the "user" and User_InvoiceType tables back to check which columns each on-screen
 * action writes, and that a refused write puts the screen back as it was. The helpers find rows by
 * exact name, read one column with NULL shown as -1, and list the ticked boxes sorted by object
 * name. Password resets are scripted through modal-dialog scripts that fill in and confirm the
 * reset dialog.
 */
#include "BasSecurity.h"
#include "FrmResetPassword.h"
#include "FrmSecurity.h"
#include "TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class FrmSecurityTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // User 1 with admin rights is the login under which the first test expects the built-in
        // administrator row to appear in the list.
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
        // An office operator with a few rights of his own.
        exec(R"(insert into "user" (ID, Name, Pass, IsAdmin, Enabled, IsCaixer, DefaultWhID, CanMakeExpense,
                CanEditInvoicePrice, UnlimitedDiscount) values (30, 'Rui', '', 0, 1, 0, 1, 1, 1, 1))");
        // The form is created and loaded after the insert, so operator 30 is already in its list.
        form = std::make_unique<FrmSecurity>();
        form->load();
    }

    QTreeWidgetItem *row(const QString &name) const
    {
        // Matches exactly in column 0, the name column; a name absent from the list gives nullptr
        // rather than an empty match list.
        const auto found = form->LV->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(const char *name)
    {
        QTreeWidgetItem *item = row(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        // Making the item current makes the form show that operator's rights, as a click in the
        // list would.
        form->LV->setCurrentItem(item);
    }
    int column(const char *name, int id = 30)
    {
        // The column name is streamed as a char pointer and becomes part of the statement.
        // coalesce turns NULL into -1, so a missing value never reads as 0. id defaults to 30, so
        // after another row is selected this still reads operator 30.
        Sql q(R"(select coalesce()");
        q << name << R"(, -1) from "user" where ID = )" << id;
        return scalar(q).toInt();
    }
    QStringList tickedBoxes() const
    {
        QStringList ticked;
        // Every QCheckBox child counts, enabled or not. Sorting the names makes the comparison
        // independent of widget order.
        for (QCheckBox *box : form->findChildren<QCheckBox *>())
            if (box->isChecked())
                ticked << box->objectName();
        ticked.sort();
        return ticked;
    }

    // Recreated for each test, so no screen state carries from one test into the next.
    std::unique_ptr<FrmSecurity> form;
};

} // namespace

TEST_F(FrmSecurityTest, TheBuiltInAdministratorIsListedOnlyForItself)
{
    EXPECT_NE(row(QStringLiteral("Administrador")), nullptr);
    // As seen by user 1, the administrator is the list's first top-level row.
    EXPECT_EQ(form->LV->topLevelItem(0)->text(0), QStringLiteral("Administrador")) << "the first operator is shown";

    // Logged in as operator 30 instead, a freshly loaded form leaves the built-in administrator
    // out. It still lists the cashier and operator rows, with their kind in column 1.
    AppContext.UserID = 30;
    FrmSecurity other;
    other.load();
    EXPECT_TRUE(other.LV->findItems(QStringLiteral("Administrador"), Qt::MatchExactly, 0).isEmpty());
    EXPECT_EQ(other.LV->findItems(QStringLiteral("Caixa"), Qt::MatchExactly, 0).value(0)->text(1),
              QStringLiteral("CAIXERA"));
    EXPECT_EQ(other.LV->findItems(QStringLiteral("Rui"), Qt::MatchExactly, 0).value(0)->text(1),
              QStringLiteral("OPERADOR"));
    // The joined texts are printed only when a message slipped through.
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(FrmSecurityTest, ShowingAnOperatorWritesNothingAndCashiersRightsAreLocked)
{
    select("Rui");
    // The three ticked boxes are exactly the three rights inserted for operator 30 in SetUp, so
    // showing the row neither adds nor drops any.
    EXPECT_EQ(tickedBoxes(), (QStringList{"ChkChangeInvoicePrice", "ChkExpense", "ChkUnLimitedDiscount"}));
    EXPECT_TRUE(form->FraRules->isEnabled());
    // The unlimited-discount box is enabled because the invoice-price box is ticked; the discount
    // test shows it disabled once that box is cleared.
    EXPECT_TRUE(form->ChkUnLimitedDiscount->isEnabled());
    EXPECT_FALSE(form->LvType->isEnabled()) << "no invoices, no invoice types";
    EXPECT_EQ(form->CboDefWh->currentData().toInt(), 1);

    // Moving to the cashier row greys out the rules frame but leaves the default warehouse
    // editable.
    select("Caixa");
    EXPECT_FALSE(form->FraRules->isEnabled());
    EXPECT_TRUE(form->CboDefWh->isEnabled());
    // These read operator 30 again: leaving that row and showing the cashier wrote nothing back to
    // it.
    EXPECT_EQ(column("CanMakeExpense"), 1);
    EXPECT_EQ(column("UnlimitedDiscount"), 1);
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(FrmSecurityTest, TheAdminBoxTicksEverythingOnScreenButWritesOnlyIsAdmin)
{
    select("Rui");
    // The admin box ticks every box on screen, but of the rights read back here only IsAdmin
    // changes.
    form->ChkAdmin->click();
    EXPECT_EQ(tickedBoxes().size(), form->findChildren<QCheckBox *>().size()) << "every box on screen";
    EXPECT_EQ(column("IsAdmin"), 1);
    for (const char *right : {"CanMakeInvoice", "CanConfigure", "CanEditItemPrice", "ViewSalesFromDateToDate"})
        EXPECT_EQ(column(right), 0) << right;

    // Selecting another row and coming back reloads the operator from the table.
    select("Caixa");
    select("Rui");
    // With IsAdmin stored, the reload ticks every box but one; the multi-warehouse box stays clear
    // because AllowMultiWh is still 0.
    EXPECT_EQ(tickedBoxes().size(), form->findChildren<QCheckBox *>().size() - 1) << "the same picture again";
    EXPECT_FALSE(form->ChkMultiWh->isChecked()) << "Multi-Armazem shows the operator's own column";

    // Clearing the admin box clears every box on screen, yet the three stored rights survive, as
    // the reload after switching rows shows.
    form->ChkAdmin->click();
    EXPECT_TRUE(tickedBoxes().isEmpty());
    EXPECT_EQ(column("IsAdmin"), 0);
    select("Caixa");
    select("Rui");
    EXPECT_EQ(tickedBoxes(), (QStringList{"ChkChangeInvoicePrice", "ChkExpense", "ChkUnLimitedDiscount"}))
        << "the stored rights reappear";
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(FrmSecurityTest, EachRightIsOneStatementAndAFailurePutsTheBoxBack)
{
    select("Rui");
    // Each pair maps a rights box to the one column it should write.
    const struct {
        QCheckBox *box;
        const char *column;
    } rights[] = {{form->ChkConfig, "CanConfigure"},           {form->ChkInvoice, "CanMakeInvoice"},
                  {form->ChkChangeItemPrice, "CanEditItemPrice"}, {form->ChkCanMakePurchase, "CanMakePurchase"},
                  {form->ChkAddNewAccount, "CanAddNewAccount"},   {form->ChkConfirmInvoice, "CanConfirmOfficeInvoice"},
                  {form->ChkViewSalesFromDateToDate, "ViewSalesFromDateToDate"}, {form->ChkMultiWh, "AllowMultiWh"},
                  {form->ChkAddNewItem, "CanAddNewtem"}};
    // Each box goes on and then off again, so every right is back to 0 before the next box is
    // tried and one box's write cannot hide another's.
    for (const auto &r : rights) {
        r.box->click();
        EXPECT_EQ(column(r.column), 1) << r.column;
        r.box->click();
        EXPECT_EQ(column(r.column), 0) << r.column;
    }
    form->ChkAddNewItem->click();
    EXPECT_EQ(column("CanEditItemInfo"), 1) << "adding and editing items is one right";

    // Granting invoices enables the invoice-type list, which stayed disabled while the operator
    // had no invoice right.
    form->ChkInvoice->click();
    EXPECT_TRUE(form->LvType->isEnabled());

    // The check constraint makes the server refuse CanConfigure = 1 for operator 30 only, so the
    // next click's update fails.
    exec(R"(alter table "user" add constraint NoConfig check (ID <> 30 or CanConfigure = 0))");
    form->ChkConfig->click();
    // The failed write shows one error message and unticks the box again, matching the column that
    // still holds 0.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Operation failed; Please try again later", Ui::Icon::Error, {}}}));
    EXPECT_FALSE(form->ChkConfig->isChecked());
    EXPECT_EQ(column("CanConfigure"), 0);
}

TEST_F(FrmSecurityTest, ClearingDiscountsClearsTheUnlimitedDiscountToo)
{
    select("Rui");
    // Operator 30 starts with both discount rights. Clearing the invoice-price right also clears
    // and disables the unlimited-discount box, and writes 0 to both columns.
    form->ChkChangeInvoicePrice->click();
    EXPECT_FALSE(form->ChkUnLimitedDiscount->isChecked());
    EXPECT_FALSE(form->ChkUnLimitedDiscount->isEnabled());
    EXPECT_EQ(column("CanEditInvoicePrice"), 0);
    EXPECT_EQ(column("UnlimitedDiscount"), 0);

    // Granting the invoice-price right again re-enables the box but does not restore the unlimited
    // discount, which stays 0 on screen and in the table.
    form->ChkChangeInvoicePrice->click();
    EXPECT_TRUE(form->ChkUnLimitedDiscount->isEnabled());
    EXPECT_FALSE(form->ChkUnLimitedDiscount->isChecked());
    EXPECT_EQ(column("UnlimitedDiscount"), 0);
}

TEST_F(FrmSecurityTest, InvoiceTypesAndTheDefaultWarehouse)
{
    select("Rui");
    // The first invoice type carries ID 1 in its user data; the assert stops the test if the list
    // is ordered differently.
    QTreeWidgetItem *sale = form->LvType->topLevelItem(0);
    ASSERT_EQ(sale->data(0, Qt::UserRole).toInt(), 1);
    // Setting the check state directly is enough: the form reacts to the change by inserting or
    // deleting the User_InvoiceType row.
    sale->setCheckState(0, Qt::Checked);
    EXPECT_EQ(scalar("select count(*) from User_InvoiceType where UserID = 30 and InvoiceTypeID = 1").toInt(), 1);
    sale->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(scalar("select count(*) from User_InvoiceType where UserID = 30").toInt(), 0);

    exec("insert into User_InvoiceType (UserID, InvoiceTypeID) values (30, 1)");
    sale->setCheckState(0, Qt::Checked); // the row is already there: the server refuses
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Error);
    EXPECT_EQ(sale->checkState(0), Qt::Unchecked) << "the tick is put back";

    select("Caixa");
    // The cashier row, ID 2, already has the sale type ticked in the demo data.
    EXPECT_EQ(form->LvType->topLevelItem(0)->checkState(0), Qt::Checked) << "the cashier sells";
    const int viana = form->CboDefWh->findText(QStringLiteral("LOJA VIANA"));
    ASSERT_GE(viana, 0);
    // setCurrentIndex does not emit activated, which Qt raises only on user interaction, so the
    // signal is emitted by hand to make the form save.
    form->CboDefWh->setCurrentIndex(viana);
    emit form->CboDefWh->activated(viana);
    // Reads row 2, the cashier, and expects the chosen warehouse's ID, 2.
    EXPECT_EQ(column("DefaultWhID", 2), 2);
}

TEST_F(FrmSecurityTest, RenamingRefusesBlanksAndApostrophesAndTakenNames)
{
    select("Rui");
    QTreeWidgetItem *rui = row(QStringLiteral("Rui"));
    const struct {
        const char *name;
        QStringList messages;
    } refused[] = {
        {"Rui Costa", {"User name can not contain space."}},
        {"Rui'", {"You can not use the caracter <'> in the user name."}},
        {"Caixa", {"You must write a different name.", "Operaion failed."}},
        {"caixa", {"You must write a different name.", "Operaion failed."}},
    };
    // Each refused rename shows its messages, puts the old name back in the item and leaves the
    // table unchanged. A taken name is refused whatever its case.
    for (const auto &r : refused) {
        ui->messages.clear();
        // Editing the item text is what triggers the rename, as an in-place edit would.
        rui->setText(0, QString::fromLatin1(r.name));
        EXPECT_EQ(ui->texts(), r.messages) << r.name;
        EXPECT_EQ(rui->text(0), QStringLiteral("Rui")) << r.name;
        EXPECT_EQ(scalar(R"(select Name from "user" where ID = 30)").toString(), QStringLiteral("Rui")) << r.name;
    }
    ui->messages.clear();
    // A valid name is written at once, with no message.
    rui->setText(0, QStringLiteral("Ruben"));
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_EQ(scalar(R"(select Name from "user" where ID = 30)").toString(), QStringLiteral("Ruben"));
}

TEST_F(FrmSecurityTest, ANewOperatorIsACashierNobodyCanLogInAs)
{
    // The test UI answers the next input prompt with this text.
    ui->inputs = {QStringLiteral("Maria Jose")};
    form->CmdInsert->click();
    EXPECT_EQ(ui->prompts, QStringList{"Enter the new operator name:"});
    // The name is refused before any insert, under the same no-space rule as a rename.
    EXPECT_EQ(ui->texts(), QStringList{"User name can not contain space."});

    ui->messages.clear();
    ui->inputs = {QStringLiteral("Maria")};
    form->CmdInsert->click();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
    QTreeWidgetItem *maria = row(QStringLiteral("Maria"));
    ASSERT_NE(maria, nullptr);
    EXPECT_EQ(maria->text(1), QStringLiteral("CAIXERA"));
    // A new operator is drawn green in both columns.
    EXPECT_EQ(maria->foreground(0).color(), QColor(0, 192, 0));
    EXPECT_EQ(maria->foreground(1).color(), QColor(0, 192, 0));
    Recordset user = query(R"(select * from "user" where Name = 'Maria')");
    ASSERT_EQ(user.recordCount(), 1);
    user.moveFirst();
    // The row's user data holds the new database ID.
    EXPECT_EQ(maria->data(0, Qt::UserRole).toInt(), int(user.number("ID")));
    EXPECT_TRUE(user.text("Pass").startsWith(QLatin1String("$argon2id$"))) << "a secret nobody knows";
    EXPECT_EQ(user.text("PassKey").size(), 64) << "a lookup key no typed password has: the login never checks this hash";
    EXPECT_EQ(user.number("IsCaixer"), 1);
    EXPECT_EQ(user.number("Enabled"), 1);
    for (const char *right : {"IsAdmin", "CanMakeInvoice", "CanConfigure", "CanEditInvoicePrice", "UnlimitedDiscount"})
        EXPECT_EQ(user.number(QString::fromLatin1(right)), 0) << right;
    // A new operator gets no default warehouse.
    EXPECT_TRUE(user.isNull("DefaultWhID"));

    // The message list is not cleared here, so the single text is the refusal of the upper-case
    // name: name clashes ignore case.
    ui->inputs = {QStringLiteral("MARIA")};
    form->CmdInsert->click();
    EXPECT_EQ(ui->texts(), QStringList{"You must write a different name."});
    // An answer of only spaces ends the command without adding to the one message already
    // recorded.
    ui->inputs = {QStringLiteral("   ")};
    form->CmdInsert->click();
    EXPECT_EQ(ui->texts().size(), 1) << "a blank answer stops";
}

TEST_F(FrmSecurityTest, SetCaseSwitchesBetweenCashierAndOperator)
{
    select("Rui");
    // The caption names the switch SetCase will make, so it flips with the row's state.
    EXPECT_EQ(form->SetCaseCaption(), QStringLiteral("Set As Caixer"));
    // Turning the operator into a cashier relabels the row, disables the rules and clears every
    // box, while writing IsCaixer.
    form->SetCase();
    EXPECT_EQ(row(QStringLiteral("Rui"))->text(1), QStringLiteral("CAIXERA"));
    EXPECT_FALSE(form->FraRules->isEnabled());
    EXPECT_TRUE(tickedBoxes().isEmpty());
    EXPECT_EQ(column("IsCaixer"), 1);
    EXPECT_EQ(column("CanMakeExpense"), 1) << "the rights are cleared on screen only";

    EXPECT_EQ(form->SetCaseCaption(), QStringLiteral("Set as Operator"));
    // Switching back relabels the row and enables the rules again, storing IsCaixer 0 with IsAdmin
    // still 0.
    form->SetCase();
    EXPECT_EQ(row(QStringLiteral("Rui"))->text(1), QStringLiteral("OPERADOR"));
    EXPECT_TRUE(form->FraRules->isEnabled());
    EXPECT_EQ(column("IsCaixer"), 0);
    EXPECT_EQ(column("IsAdmin"), 0);
}

TEST_F(FrmSecurityTest, ResetPasswordChecksLengthAndConfirmation)
{
    select("Rui");
    // The third case shows that length is counted after trimming: nine characters with blanks
    // count as five and fail the six-character minimum. An all-blank entry asks whether to disable
    // the account; answering no changes nothing, and answering yes stores an empty code and key.
    const struct {
        const char *typed, *confirmed;
        std::deque<bool> answers;
        QStringList messages;
        const char *logsIn; ///< a password that works afterwards; nullptr when the code is ""
        bool changed;
    } cases[] = {
        {"secret1", "secret2", {}, {"The confirmation that you typed does not mach your entry!"}, nullptr, false},
        {"abcde", "abcde", {}, {"The password length can not be less than 6 digit."}, nullptr, false},
        {"  abcde  ", "  abcde  ", {}, {"The password length can not be less than 6 digit."}, nullptr, false},
        {"      ", "      ", {false}, {}, nullptr, false},
        {"abc'def", "abc'def", {}, {"You can not use the caracter <'> in the password."}, nullptr, false},
        {"abc\tdef", "abc\tdef", {}, {"The password can not contain control characters."}, nullptr, false},
        {"abcdef", "abcdef", {}, {"Password set successfully!"}, "abcdef", true},
        {"      ", "      ", {true}, {"Password set successfully!"}, nullptr, true},
    };
    // In each case a modal script fills both boxes of the reset dialog and presses OK. closed
    // records whether OK hid the dialog, which happens only when a password is set, so every
    // refusal leaves the dialog open.
    for (const auto &c : cases) {
        const QString before = scalar(R"(select Pass from "user" where ID = 30)").toString();
        ui->messages.clear();
        ui->questions.clear();
        ui->answers = c.answers;
        bool closed = false;
        // The script runs when ResetPassword opens the dialog, inside this iteration, so its
        // by-reference captures of c and closed are still alive.
        ui->modalScripts.push_back([&](QDialog &d) {
            auto &reset = static_cast<FrmResetPassword &>(d);
            EXPECT_EQ(reset.windowTitle(), QStringLiteral("Reset password"));
            EXPECT_EQ(reset.Txt1->echoMode(), QLineEdit::Password);
            reset.Txt1->setText(QString::fromLatin1(c.typed));
            reset.Txt2->setText(QString::fromLatin1(c.confirmed));
            reset.CmdOK->click();
            closed = !reset.isVisible();
        });
        form->ResetPassword();
        EXPECT_EQ(ui->texts(), c.messages) << c.typed;
        EXPECT_EQ(closed, c.changed) << c.typed;
        // Only the all-blank cases ask a question, one each.
        EXPECT_EQ(ui->questions.size(), c.answers.size()) << c.typed;
        if (!c.answers.empty())
            EXPECT_EQ(ui->questions[0].text, QStringLiteral("Are you sure you want to disable this user account?"));
        const QString after = scalar(R"(select Pass from "user" where ID = 30)").toString();
        const QString lookupKey = scalar(R"(select PassKey from "user" where ID = 30)").toString();
        // before and after compare the stored code, so every refused case must leave it exactly as
        // it was.
        EXPECT_EQ(after != before, c.changed) << c.typed;
        if (c.logsIn) {
            // A set password both verifies against the stored hash and has its lookup key stored
            // beside it.
            EXPECT_TRUE(VerifyPassword(after, QString::fromLatin1(c.logsIn)));
            EXPECT_EQ(lookupKey, PasswordLookupKey(QString::fromLatin1(c.logsIn)));
        } else if (c.changed) {
            EXPECT_EQ(after, QString()) << "a disabled account has no code";
            EXPECT_EQ(lookupKey, QString());
        }
    }
}

TEST_F(FrmSecurityTest, ResetPasswordRefusesAPasswordAnotherOperatorHolds)
{
    // Ana's password was set with its lookup key; Beto's before the shop had a key.
    exec(Sql() << R"(insert into "user" (ID, Name, Pass, PassKey, Enabled) values (31, 'Ana', )"
               << EncodePassword(QStringLiteral("segredo1")) << ", " << PasswordLookupKey(QStringLiteral("segredo1")) << ", 1)");
    exec(Sql() << R"(insert into "user" (ID, Name, Pass, Enabled) values (32, 'Beto', )"
               << EncodePassword(QStringLiteral("antigo22")) << ", 1)");
    select("Rui");
    // The inner script captures pass by reference; it runs inside ResetPassword during this call,
    // while pass is still in scope.
    const auto reset = [&](const char *pass) {
        ui->messages.clear();
        ui->modalScripts.push_back([&](QDialog &d) {
            auto &dialog = static_cast<FrmResetPassword &>(d);
            dialog.Txt1->setText(QString::fromLatin1(pass));
            dialog.Txt2->setText(QString::fromLatin1(pass));
            dialog.CmdOK->click();
        });
        form->ResetPassword();
        return ui->texts();
    };
    const QStringList taken{"Another operator already uses this password.\r\nPlease choose a different one."};
    const QStringList set{"Password set successfully!"};
    const struct {
        const char *pass;
        QStringList messages;
    } cases[] = {
        {"segredo1", taken}, // Ana's
        {"antigo22", taken}, // Beto's, found through his hash
        {"proprio3", set},
        {"proprio3", set}, // Rui's own: giving it again is no clash
    };
    // Operator 31's password is found through its lookup key and operator 32's through its stored
    // hash, since 32 has none. The same new password given twice to operator 30 is accepted both
    // times.
    for (const auto &c : cases)
        EXPECT_EQ(reset(c.pass), c.messages) << c.pass;
    // After the refusals and the two accepted resets, operator 30 holds the last password and 31's
    // code is untouched.
    EXPECT_TRUE(VerifyPassword(scalar(R"(select Pass from "user" where ID = 30)").toString(), QStringLiteral("proprio3")));
    EXPECT_TRUE(VerifyPassword(scalar(R"(select Pass from "user" where ID = 31)").toString(), QStringLiteral("segredo1")));
}
