// Hostile text in the expense editor's boxes that reach the server: the note is stored as typed
// within its box (apostrophes cleaned), a new account's name is stored or refused by its length.
#include "../reports/PdfText.h"
#include "FrmExpenseEditor.h"
#include "HostileText.h"
#include "TestDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPushButton>

namespace {

using HostileText::paste;
using HostileText::stored;

// Unlike ExpenseTest, existing expenses are kept, so the note test reads the newest row by ID; the
// right to add accounts is granted up front.
class HostileExpenseTextTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        exec("update Config set PreventTransactions = 0");
        AppContext.BusinessDate = scalar("select BusinessDate()").toDate();
        AppContext.UserID = 2;
        AppContext.CanMakeExpense = true;
        AppContext.CanAddNewAccount = true;
    }
    template <class T> static T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }
    // Selects by the item's id; an id that is not offered leaves nothing chosen.
    static void choose(QWidget &d, const char *name, int id)
    {
        auto *c = child<QComboBox>(d, name);
        c->setCurrentIndex(c->findData(id));
    }
    // All message texts joined with '|', shown when an expectation fails.
    QString messages() const { return ui->texts().join(QLatin1Char('|')); }
};

// Each hostile text is placed in a new expense's note and saved; the stored note must equal
// stored() applied with a 50-character limit.
TEST_F(HostileExpenseTextTest, TheNoteIsStoredAsTypedWithinItsBox)
{
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        FrmExpenseEditor editor;
        editor.setIsNew(true);
        ui->modalScripts.push_back([&](QDialog &d) {
            choose(d, "CboTransType", 1);
            choose(d, "CboWh", 1);
            choose(d, "CboType", 2);
            child<QLineEdit>(d, "TxtValue")->setText(QStringLiteral("100"));
            // The text is put in through HostileText::paste instead of being typed.
            paste(child<QLineEdit>(d, "TxtNote"), c.text);
            const QString pdf = QDir(programFolder.path()).filePath(QStringLiteral("voucher.pdf"));
            ui->files.push_back(pdf);
            // The voucher's PDF is exported only if the dialog has the export action, so a
            // different dialog is not dereferenced.
            ui->modalScripts.push_back([](QDialog &voucher) {
                if (QAction *a = voucher.findChild<QAction *>(QStringLiteral("ExportPdfAction")))
                    a->trigger();
            });
            child<QPushButton>(d, "CmdSave")->click();
        });
        editor.Showdialog();
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
        // A fresh editor for each case makes the newest row this case's expense.
        EXPECT_EQ(scalar("select Note from Expenses order by ID desc limit 1").toString(), stored(c.text, {50, false, true}))
            << c.name;
    }
}

// All cases run inside one editor session; each adds an account whose stored form must be found
// exactly once, or refused with a message and not stored.
TEST_F(HostileExpenseTextTest, ANewAccountIsStoredAsTypedOrRefusedWhenLongerThanItsColumn)
{
    FrmExpenseEditor editor;
    ui->modalScripts.push_back([&](QDialog &d) {
        choose(d, "CboTransType", 1);
        for (const auto &c : HostileText::cases()) {
            ui->messages.clear();
            // One prompt answer per case.
            ui->inputs = {c.text};
            child<QPushButton>(d, "CmdAddNewAccount")->click();
            // The expected name uses a 32767 limit, so the 100-character check below does the
            // refusing.
            const QString name = stored(c.text, {32767, false, true});
            const int accounts = scalar(Sql() << "select count(*) from Account where Name::text = " << name).toInt();
            // A name of 100 characters is still accepted; 101 is refused.
            if (name.size() <= 100) {
                EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
                EXPECT_EQ(accounts, 1) << c.name;
                EXPECT_EQ(child<QComboBox>(d, "CboType")->currentText(), name) << c.name;
            } else {
                EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O nome da conta nao pode ter mais de 100 caracteres."),
                                                                  Ui::Icon::Warning, {}}}))
                    << c.name;
                EXPECT_EQ(accounts, 0) << c.name;
            }
        }
    });
    editor.Showdialog();
}

} // namespace
