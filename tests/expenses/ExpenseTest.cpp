// Expenses on the demo shop: the save checks, a new expense posted and printed, corrections of
// today's expenses, the closed day, the browser's range, opening rules and deletion.
#include "../reports/PdfText.h"
#include "BasMain.h"
#include "ExpenseCheck.h"
#include "ExpensePosting.h"
#include "FrmExpenseEditor.h"
#include "FrmExpenseView.h"
#include "FrmMain.h"
#include "MainCommands.h"
#include "TestDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

using Icon = Ui::Icon;

// Every case breaks the valid draft in two ways at once, so the expected answer proves which check
// runs first; for example, the third case clears both the movement type and the warehouse, and
// only the movement-type message may come back.
TEST(ExpenseCheckTest, TheFirstFailingCheckAnswersInTheShopsOrder)
{
    // A fixed date keeps this check independent of the database's business day; business date and
    // expense date start equal, so the draft counts as today's.
    const QDate today(2024, 3, 5);
    ExpenseDraft ok;
    ok.date = ok.businessDate = today;
    ok.hasTransType = ok.hasWarehouse = ok.hasAccount = true;
    // 1250 units at scale 2 is 12.50, a non-zero value that passes the value check.
    ok.value = Decimal::fromUnits(1250, 2);
    ok.note = QStringLiteral("Taxi");
    // The baseline must pass, so that each case's failure comes from its own change alone.
    EXPECT_FALSE(CheckExpense(ok).has_value());

    struct Case {
        std::function<void(ExpenseDraft &)> change;
        QString message;
        Icon icon;
        ExpenseField field;
    };
    // The cases follow the order the checks are answered in, and each one also breaks a check that
    // comes after it.
    const QList<Case> cases{
        // The closed day is answered before anything else, even another day's expense.
        {[&](ExpenseDraft &d) { d.dayClosed = true; d.date = today.addDays(-1); d.hasAccount = false; },
         "Diaria fechada.", Icon::Warning, ExpenseField::None},
        {[&](ExpenseDraft &d) { d.date = today.addDays(-1); d.hasTransType = false; },
         "Esta transicaoe nao pode ser alterada.", Icon::Warning, ExpenseField::None},
        {[](ExpenseDraft &d) { d.hasTransType = false; d.hasWarehouse = false; }, "Verifica tipo de movemento.",
         Icon::Information, ExpenseField::TransType},
        {[](ExpenseDraft &d) { d.hasWarehouse = false; d.hasAccount = false; }, "Verifica armazem.", Icon::Information,
         ExpenseField::Warehouse},
        {[](ExpenseDraft &d) { d.hasAccount = false; d.value = Decimal(); }, "Verifica tipo da gastos.",
         Icon::Information, ExpenseField::Account},
        {[](ExpenseDraft &d) { d.value = Decimal(); d.note.clear(); }, "O valor e obrigatorio.", Icon::Information,
         ExpenseField::Value},
        {[](ExpenseDraft &d) { d.note = QStringLiteral(" '' "); }, "Escreve o descrecao de gastos.", Icon::Information,
         ExpenseField::Note},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy of the valid draft, so changes never pile up from one
        // case to the next.
        ExpenseDraft d = ok;
        c.change(d);
        const auto problem = CheckExpense(d);
        // If no problem comes back, the whole test stops here, because the lines below dereference
        // the optional.
        ASSERT_TRUE(problem.has_value()) << c.message.toStdString();
        EXPECT_EQ(problem->message, c.message);
        EXPECT_EQ(problem->icon, c.icon) << c.message.toStdString();
        EXPECT_EQ(problem->field, c.field) << c.message.toStdString();
    }
}

/// The demo shop on its business day, logged in as operator 2 with the expense right.
class ExpenseTest : public DemoDbTest {
protected:
    // Resets the business day, opens it, empties Expenses so counts start at zero, and mirrors the
    // server's business date into AppContext so the screens and the server agree on "today".
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        exec("update Config set PreventTransactions = 0");
        exec("delete from Expenses"); // the demo's own
        // The date is read back from the server, not the machine clock, because it is the server
        // that judges today's expenses.
        today = scalar("select BusinessDate()").toDate();
        AppContext.BusinessDate = today;
        AppContext.UserID = 2;
        AppContext.CanMakeExpense = true;
    }
    // Finds a descendant widget by its objectName; the helpers below go through it.
    template <class T> static T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }
    static QComboBox *combo(QWidget &w, const char *name) { return child<QComboBox>(w, name); }
    static QLineEdit *box(QWidget &w, const char *name) { return child<QLineEdit>(w, name); }
    // Selects by item data (the row's id), not by position; an id that is not offered gives -1 and
    // leaves the combo with nothing chosen.
    static void choose(QComboBox *c, int id) { c->setCurrentIndex(c->findData(id)); }
    /// Fills the editor as a user would: type 1, warehouse 1, account 2 (TRANSPORTE).
    static void fill(QDialog &d, const QString &value, const QString &note)
    {
        // The ids match what the tests expect later: movement type 1, warehouse 1 and account 2,
        // which the saved signal reports as TRANSPORTE.
        choose(combo(d, "CboTransType"), 1);
        choose(combo(d, "CboWh"), 1);
        choose(combo(d, "CboType"), 2);
        // keyClicks appends to what is already there, so the box is cleared first; otherwise a
        // stored expense's value would be typed onto.
        box(d, "TxtValue")->clear();
        // Typing key by key passes each character through the box's own filtering, which the
        // new-expense test relies on.
        QTest::keyClicks(box(d, "TxtValue"), value);
        box(d, "TxtNote")->clear();
        QTest::keyClicks(box(d, "TxtNote"), note);
    }
    // Inserts straight into the table, skipping the editor and its checks: account 3, user 2,
    // warehouse 1, movement type 4, note 'Limpeza', value 100.00 unless given; returns the new ID.
    qint32 storeExpense(const QDate &date, const char *value = "100.00")
    {
        Sql sql;
        // The value is spliced in as text and cast to numeric, so callers pass a decimal literal
        // such as "7.10".
        sql << "insert into Expenses (Date, AccountID, Value, Note, UserID, WhID, TransTypeID) values (" << date
            << ", 3, " << QString::fromLatin1(value) << "::numeric, 'Limpeza', 2, 1, 4) returning ID";
        return scalar(sql).toInt();
    }
    /// The voucher's preview: exported to PDF, its text kept.
    void expectVoucher(QString *text)
    {
        // The PDF goes into the test's program folder, where PdfText can read it back.
        const QString pdf = QDir(programFolder.path()).filePath(QStringLiteral("voucher.pdf"));
        // The path is queued in ui->files, from which the PDF export takes its file name.
        ui->files.push_back(pdf);
        // The next modal dialog must be the print preview; its PDF export is triggered and the
        // exported text is handed back through text.
        ui->modalScripts.push_back([pdf, text](QDialog &dialog) {
            ASSERT_NE(qobject_cast<QPrintPreviewDialog *>(&dialog), nullptr) << "no voucher";
            dialog.findChild<QAction *>(QStringLiteral("ExportPdfAction"))->trigger();
            *text = PdfText(pdf);
        });
    }
    // The server's business date, set in SetUp.
    QDate today;
};

// A new expense goes from the editor's boxes to the table, the SaveComplete signal and the printed
// voucher, with typed letters and apostrophes dropped along the way.
TEST_F(ExpenseTest, ANewExpenseIsPostedOnTheBusinessDayWithoutApostrophesAndPrinted)
{
    FrmExpenseEditor editor;
    editor.setIsNew(true);
    QSignalSpy saved(&editor, &FrmExpenseEditor::SaveComplete);
    QString voucher;
    // Runs when the editor opens modally inside Showdialog, so every check on the form happens
    // while it is shown.
    ui->modalScripts.push_back([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Gastos"));
        EXPECT_EQ(box(d, "TxtDate")->text(), DateText(today));
        // No movement type is preselected, so the user must choose one.
        EXPECT_EQ(combo(d, "CboTransType")->currentIndex(), -1);
        EXPECT_EQ(combo(d, "CboTransType")->itemText(0), QStringLiteral("SAIDA DE CAIXA"));
        EXPECT_EQ(combo(d, "CboType")->findData(1), -1) << "the till's own account is never offered";
        EXPECT_EQ(combo(d, "CboType")->findData(17), -1) << "inactive";
        // The value mixes letters into digits and the note carries two apostrophes, to exercise
        // both the value filter and the apostrophe cleaning.
        fill(d, QStringLiteral("abc1250.75x"), QStringLiteral("Taxi d'Ana's"));
        EXPECT_EQ(box(d, "TxtValue")->text(), QStringLiteral("1250.75")) << "letters are refused as they are typed";
        // The voucher script is queued before the save, because the preview opens from inside that
        // save while this script is still running.
        expectVoucher(&voucher);
        QTest::keyClick(box(d, "TxtNote"), Qt::Key_Return); // Enter saves
        // A successful save closes the editor.
        EXPECT_FALSE(d.isVisible());
    });
    editor.Showdialog();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join('|').toStdString();
    ASSERT_EQ(saved.count(), 1);
    Recordset rs = query("select * from Expenses");
    ASSERT_EQ(rs.recordCount(), 1);
    // SaveComplete arguments as read here: 0 is the ID, 2 the value, 3 the account's name, and 5
    // whether the expense is new (false for a correction, as the correction test shows).
    EXPECT_EQ(saved.at(0).at(0).toInt(), rs.value("ID").toInt());
    EXPECT_EQ(saved.at(0).at(2).value<Decimal>(), Decimal::fromUnits(125075, 2));
    EXPECT_EQ(saved.at(0).at(3).toString(), QStringLiteral("TRANSPORTE"));
    EXPECT_TRUE(saved.at(0).at(5).toBool());
    // "Taxi d'Ana's" is stored as "Taxi dAnas": both apostrophes are removed and nothing else
    // changes.
    EXPECT_EQ(rs.text("Note"), QStringLiteral("Taxi dAnas"));
    EXPECT_EQ(rs.decimal("Value"), Decimal::fromUnits(125075, 2));
    EXPECT_EQ(rs.value("Date").toDate(), today);
    EXPECT_EQ(rs.value("UserID").toInt(), 2);
    EXPECT_EQ(rs.value("TransTypeID").toInt(), 1);
    EXPECT_TRUE(voucher.contains(QStringLiteral("Taxi dAnas"))) << voucher.toStdString();
    // The voucher prints 125075 hundredths with a thousands separator, as 1,250.75.
    EXPECT_TRUE(voucher.contains(QStringLiteral("1,250.75"))) << voucher.toStdString();
}

// Covers two paths: a day closed locally is refused before anything reaches the server, and a day
// closed only on the server is refused by the server.
TEST_F(ExpenseTest, AClosedDayRefusesEveryExpenseAndTheServerKeepsToItToo)
{
    const qint32 stored = storeExpense(today);
    // Closed on this workstation: answered before anything is sent, new or stored alike.
    AppContext.PreventTransactions = true;
    // ID 0 opens the editor empty and the stored ID opens the stored expense, so both new and
    // existing expenses meet the local refusal.
    for (qint32 id : {0, stored}) {
        FrmExpenseEditor editor;
        editor.setExpenseID(id);
        ui->modalScripts.push_back([](QDialog &d) {
            fill(d, QStringLiteral("10"), QStringLiteral("Agua"));
            child<QPushButton>(d, "CmdSave")->click();
            // The refusal leaves the editor open.
            EXPECT_TRUE(d.isVisible());
        });
        editor.Showdialog();
    }
    // One Warning for each of the two openings.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Diaria fechada.", Icon::Warning, {}}, {"Diaria fechada.", Icon::Warning, {}}}));

    // Closed by another workstation after this one loaded the day: the server refuses it, the
    // form stays open with "Gravar" enabled, and nothing is stored.
    ui->messages.clear();
    AppContext.PreventTransactions = false;
    // The server is closed while AppContext still says open, so only the server can refuse.
    exec("update Config set PreventTransactions = 1");
    FrmExpenseEditor editor;
    ui->modalScripts.push_back([](QDialog &d) {
        fill(d, QStringLiteral("10"), QStringLiteral("Agua"));
        child<QPushButton>(d, "CmdSave")->click();
        EXPECT_TRUE(d.isVisible());
        // "Gravar" stays enabled after the server's refusal, so the user can try again.
        EXPECT_TRUE(child<QPushButton>(d, "CmdSave")->isEnabled());
    });
    editor.Showdialog();
    // The server's refusal arrives as an Error, unlike the local check's Warning.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Diaria fechada.", Icon::Error, {}}}));
    // Only the expense stored at the start remains.
    EXPECT_EQ(scalar("select count(*) from Expenses").toInt(), 1);
}

// Today's stored expense loads into the editor and is updated under the same ID; once its date is
// moved to yesterday, the editor refuses it and the stored value stays.
TEST_F(ExpenseTest, TodaysExpenseIsCorrectedInPlaceAndYesterdaysIsRefused)
{
    const qint32 id = storeExpense(today);
    FrmExpenseEditor editor;
    editor.setExpenseID(id);
    QSignalSpy saved(&editor, &FrmExpenseEditor::SaveComplete);
    QString voucher;
    ui->modalScripts.push_back([&](QDialog &d) {
        EXPECT_EQ(box(d, "TxtDate")->text(), DateText(today));
        // Account 3, as storeExpense wrote it.
        EXPECT_EQ(combo(d, "CboType")->currentData().toInt(), 3);
        EXPECT_EQ(combo(d, "CboWh")->currentData().toInt(), 1);
        // 100.00 is shown as "100", with no trailing decimals.
        EXPECT_EQ(box(d, "TxtValue")->text(), QStringLiteral("100"));
        EXPECT_EQ(box(d, "TxtNote")->text(), QStringLiteral("Limpeza"));
        EXPECT_EQ(combo(d, "CboTransType")->currentIndex(), -1) << "the movement type is chosen again";
        child<QPushButton>(d, "CmdSave")->click();
        // Saving without a movement type gives just this one message, and the editor stays open
        // for the retry below.
        EXPECT_EQ(ui->texts(), QStringList{"Verifica tipo de movemento."});
        choose(combo(d, "CboTransType"), 2);
        box(d, "TxtValue")->setText(QStringLiteral("80.5"));
        // Queued only now, because the failed save above opens no voucher.
        expectVoucher(&voucher);
        child<QPushButton>(d, "CmdSave")->click();
    });
    editor.Showdialog();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toInt(), id);
    // Argument 5 is false for a correction.
    EXPECT_FALSE(saved.at(0).at(5).toBool());
    Recordset rs = query("select * from Expenses");
    ASSERT_EQ(rs.recordCount(), 1);
    // "80.5" is stored as 8050 hundredths.
    EXPECT_EQ(rs.decimal("Value"), Decimal::fromUnits(8050, 2));
    EXPECT_EQ(rs.value("TransTypeID").toInt(), 2);
    EXPECT_EQ(rs.value("Date").toDate(), today);
    // The voucher prints two decimals, so 80.5 appears as 80.50.
    EXPECT_TRUE(voucher.contains(QStringLiteral("80.50"))) << voucher.toStdString();

    ui->messages.clear();
    // Moves the stored expense to yesterday directly in the database, bypassing the editor.
    exec("update Expenses set Date = Date - 1");
    FrmExpenseEditor again;
    again.setExpenseID(id);
    ui->modalScripts.push_back([](QDialog &d) {
        choose(combo(d, "CboTransType"), 2);
        child<QPushButton>(d, "CmdSave")->click();
        EXPECT_TRUE(d.isVisible());
    });
    again.Showdialog();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Esta transicaoe nao pode ser alterada.", Icon::Warning, {}}}));
    // The value is still 80.50, so the refused save changed nothing.
    EXPECT_EQ(Decimal::fromVariant(scalar("select Value from Expenses")), Decimal::fromUnits(8050, 2));
}

// Calls ExpensePosting::Correct with no screen involved; each case gives an age and a day state,
// and expects either the correction or the server's refusal text.
TEST_F(ExpenseTest, TheServerCorrectsOnlyTheOpenBusinessDaysExpenses)
{
    // What the screen may not know: the day closed on another workstation, an expense of
    // another day. The server answers for itself.
    const struct {
        int daysBack;
        bool dayClosed;
        QString refusal; // empty: corrected
    } cases[] = {
        {0, false, {}},
        {1, false, QStringLiteral("Esta transicaoe nao pode ser alterada.")},
        {0, true, QStringLiteral("Diaria fechada.")},
        {3, true, QStringLiteral("Diaria fechada.")},
    };
    // The case {3, true} shows that a closed day is reported ahead of the expense being from
    // another day.
    for (const auto &c : cases) {
        // Emptying the table keeps a single row, so the unqualified selects below read this case's
        // expense.
        exec("delete from Expenses");
        const qint32 id = storeExpense(today.addDays(-c.daysBack));
        exec(Sql() << "update Config set PreventTransactions = " << (c.dayClosed ? 1 : 0));
        ExpenseEntry entry;
        entry.accountId = 2;
        entry.value = Decimal(55);
        entry.note = QStringLiteral("Taxi");
        entry.userId = 2;
        entry.whId = 1;
        entry.transTypeId = 1;
        QString error;
        // Returns whether the row was updated; on refusal, error holds the server's message.
        const bool corrected = ExpensePosting::Correct(id, entry, error);
        EXPECT_EQ(corrected, c.refusal.isEmpty()) << c.daysBack << c.dayClosed;
        EXPECT_EQ(error, c.refusal) << c.daysBack << c.dayClosed;
        // 100 is storeExpense's default value, so a refusal must leave it untouched.
        EXPECT_EQ(Decimal::fromVariant(scalar("select Value from Expenses")), corrected ? Decimal(55) : Decimal(100));
        EXPECT_EQ(scalar("select Date from Expenses").toDate(), today.addDays(-c.daysBack)) << "the date stays";
    }
}

// The queued inputs answer the three account prompts in turn: a new name, an existing name, then
// an empty answer that cancels.
TEST_F(ExpenseTest, ANewAccountBecomesTheChoiceAndTheMovementTypeIsChosenAgain)
{
    FrmExpenseEditor editor;
    // " Seguran'ca " is expected back as "Seguranca": trimmed, with its apostrophe removed.
    ui->inputs = {QStringLiteral(" Seguran'ca "), QStringLiteral("TRANSPORTE"), QString()};
    ui->modalScripts.push_back([this](QDialog &d) {
        choose(combo(d, "CboTransType"), 1);
        // Without the right, the click is refused before any prompt, so no input is used up.
        AppContext.CanAddNewAccount = false;
        child<QPushButton>(d, "CmdAddNewAccount")->click();
        EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Permission denied", Icon::Error, {}}})) << "the right is needed";
        EXPECT_TRUE(ui->prompts.isEmpty());
        ui->messages.clear();
        AppContext.CanAddNewAccount = true;
        child<QPushButton>(d, "CmdAddNewAccount")->click();
        EXPECT_EQ(combo(d, "CboType")->currentText(), QStringLiteral("Seguranca"));
        // Adding an account clears the chosen movement type.
        EXPECT_EQ(combo(d, "CboTransType")->currentIndex(), -1);
        child<QPushButton>(d, "CmdAddNewAccount")->click(); // a duplicate
        child<QPushButton>(d, "CmdAddNewAccount")->click(); // cancelled: nothing happens
    });
    editor.Showdialog();
    // Three prompts for four clicks: the refused click never asked.
    EXPECT_EQ(ui->prompts, (QStringList{"Conta nova:", "Conta nova:", "Conta nova:"}));
    EXPECT_EQ(scalar("select count(*) from Account where Name = 'Seguranca'").toInt(), 1);
    ASSERT_EQ(ui->messages.size(), 2);
    // Of the two messages left after the clear, the second is the duplicate's refusal.
    EXPECT_EQ(ui->messages.at(1), (TestUi::Message{"Adiciona familia falhou.", Icon::Warning, {}}));
}

// Each test gets its own browser as a member, which the helpers below operate on.
class ExpenseViewTest : public ExpenseTest {
protected:
    QTreeWidget *list() { return child<QTreeWidget>(view, "LV"); }
    int rows() { return list()->topLevelItemCount(); }
    // The row is made both current and selected, so handlers that read either one find it.
    void selectRow(int i)
    {
        list()->setCurrentItem(list()->topLevelItem(i));
        list()->topLevelItem(i)->setSelected(true);
    }
    void doubleClick(int i)
    {
        selectRow(i);
        // Emits the signal directly instead of clicking, so no item geometry is needed.
        emit list()->itemDoubleClicked(list()->topLevelItem(i), 0);
    }
    FrmExpenseView view;
};

// The browser opens on today alone; a wider range appears only after Command1, and opening an
// expense from another day or on a closed day is refused.
TEST_F(ExpenseViewTest, TheRangeIsListedOnlyWhenAskedAndOtherDaysStayClosed)
{
    storeExpense(today.addDays(-1), "7.10");
    const qint32 todays = storeExpense(today, "1500");
    view.Showdialog();
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(list()->topLevelItem(0)->text(0), QString::number(todays));
    EXPECT_EQ(list()->topLevelItem(0)->text(1), DateText(today));
    EXPECT_EQ(list()->topLevelItem(0)->text(3), QStringLiteral("LIMPEZA"));
    // The list shows two decimals, so 1500 appears as 1500.00.
    EXPECT_EQ(list()->topLevelItem(0)->text(4), QStringLiteral("1500.00"));

    child<QDateEdit>(view, "DtFrom")->setDate(today.addDays(-1));
    // Changing the start date clears the rows until the range is asked for again.
    EXPECT_EQ(rows(), 0) << "a new date empties the list at once";
    child<QPushButton>(view, "Command1")->click();
    ASSERT_EQ(rows(), 2);

    // Row 0 is yesterday's expense, so the list runs oldest first.
    doubleClick(0); // yesterday's
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Esta transicaoe nao pode ser alterada.", Icon::Warning, {}}}));

    ui->messages.clear();
    AppContext.PreventTransactions = true;
    doubleClick(1); // today's, but the day is closed
    // Here the closed day is reported as Information, unlike the editor's Warning.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Diaria fechada.", Icon::Information, {}}}));

    // After the editor saves, the same range is listed again.
    AppContext.PreventTransactions = false;
    ui->modalScripts.push_back([this](QDialog &d) {
        fill(d, QStringLiteral("3"), QStringLiteral("Pao"));
        // Queued from inside the editor's script, so it is the very next dialog and answers the
        // voucher preview that the save opens.
        ui->modalScripts.push_back([](QDialog &) {}); // the voucher
        child<QPushButton>(d, "CmdSave")->click();
    });
    view.LaunchNew();
    // Three rows: the two stored expenses plus the new one, relisted over the same range from
    // yesterday.
    EXPECT_EQ(rows(), 3);
}

// The Delete key does nothing for operator 2; for user 1, it asks first and deletes only on a yes.
TEST_F(ExpenseViewTest, OnlyTheBuiltInAdministratorDeletesWithTheDeleteKey)
{
    storeExpense(today.addDays(-3));
    view.Showdialog();
    child<QDateEdit>(view, "DtFrom")->setDate(today.addDays(-5));
    child<QPushButton>(view, "Command1")->click();
    ASSERT_EQ(rows(), 1);
    selectRow(0);
    // For operator 2, the key neither asks nor deletes.
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_TRUE(ui->questions.isEmpty()) << "operator 2 is not asked";
    EXPECT_EQ(rows(), 1);

    AppContext.UserID = 1;
    // Answers the two questions in order: no, then yes.
    ui->answers = {false, true};
    QTest::keyClick(list(), Qt::Key_Delete);
    // The "no" leaves the row in place.
    EXPECT_EQ(rows(), 1);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(ui->questions.size(), 2);
    EXPECT_EQ(ui->questions.at(0).text, QStringLiteral("Delete this line ?"));
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Line deleted.", Icon::Information, {}}}));
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(scalar("select count(*) from Expenses").toInt(), 0);
}

} // namespace

namespace {

/// The main window with the expense browser registered as the program registers it.
class ExpenseMainWindowTest : public ExpenseTest {
protected:
    // Empties the command registry, registers only the expense browser, and records each report
    // request as "name|statement" in reports; the main window is created after this setup.
    void SetUp() override
    {
        ExpenseTest::SetUp();
        MainCommands::Clear();
        MainCommands::Register(QString::fromLatin1(MainCommands::ExpenseView), [] { FrmExpenseView::Open(); });
        MainCommands::SetShowReport([this](const QString &name, const Sql &sql) { reports << name + '|' + sql.statement(); });
        main = new FrmMain;
    }
    void TearDown() override
    {
        // The window is deleted before the registry is cleared.
        delete main;
        MainCommands::Clear();
        ExpenseTest::TearDown();
    }
    FrmMain *main = nullptr;
    QStringList reports;
};

// The menu and the EXPENSE button reach one shared browser; NEW on the toolbar needs the expense
// right, and PRINT requests report A007.
TEST_F(ExpenseMainWindowTest, GastosOpensOneBrowserWhoseNewNeedsTheRightAndWhoseReportIsA007)
{
    storeExpense(today);
    main->MneGastos->trigger();
    main->TB_ButtonClick(QStringLiteral("EXPENSE"));
    // Opening twice still leaves a single sub-window.
    ASSERT_EQ(main->MdiArea->subWindowList().size(), 1) << "one window serves every opening";
    auto *view = qobject_cast<FrmExpenseView *>(main->MdiArea->currentSubWindow()->widget());
    ASSERT_NE(view, nullptr);
    // The browser lists the one expense stored for today.
    EXPECT_EQ(view->findChild<QTreeWidget *>(QStringLiteral("LV"))->topLevelItemCount(), 1);

    AppContext.CanMakeExpense = false;
    main->TB_ButtonClick(QStringLiteral("NEW"));
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Permission denied", Icon::Error, {}}}));

    AppContext.CanMakeExpense = true;
    bool opened = false;
    // Records whether the dialog that opens is the expense editor.
    ui->modalScripts.push_back([&](QDialog &d) { opened = d.objectName() == QLatin1String("FrmExpenseEditor"); });
    main->TB_ButtonClick(QStringLiteral("NEW"));
    EXPECT_TRUE(opened);

    main->TB_ButtonClick(QStringLiteral("PRINT"));
    // A007 is requested with an empty statement.
    EXPECT_EQ(reports, QStringList{"A007|"});
}

} // namespace
