// Hostile text in the invoice boxes that reach the server: the editor's reference and notes are
// stored as typed within their columns (apostrophes cleaned), the browser's search finds
// nothing without an error.
#include "FrmInvoiceEdit.h"
#include "FrmInvoiceView.h"
#include "HostileText.h"
#include "InvoiceListModel.h"
#include "InvoiceTest.h"

#include <QCheckBox>
#include <QTableView>

namespace {

using HostileText::paste;
using HostileText::stored;

class HostileInvoiceTextTest : public InvoiceTest {
protected:
    // Joins the texts of all UI messages with '|' so a failing expectation prints them on one
    // line.
    QString messages() const { return ui->texts().join(QLatin1Char('|')); }
};

TEST_F(HostileInvoiceTextTest, TheEditorStoresReferenceAndNotesAsTypedWithinTheirColumns)
{
    // Each box is paired with the Header column it fills and that column's length. stored uses the
    // length to compute the value expected in the database.
    const struct {
        const char *box;
        const char *column;
        int length;
    } boxes[] = {{"TxtContact", "ContactName", 50}, {"TxtNote", "Note", 100}, {"TxtNote1", "Note1", 100},
                 {"TxtNote2", "Note2", 100}, {"TxtNote3", "Note3", 100}};
    for (const auto &c : HostileText::cases()) {
        // Messages are cleared and a fresh editor is built for each case, so one text's errors are
        // not blamed on the next.
        ui->messages.clear();
        FrmInvoiceEdit editor;
        editor.setIsNew(true);
        QStringList printed;
        ui->modalScripts.push_back([&](QDialog &e) {
            for (const auto &b : boxes)
                paste(child<QLineEdit>(&e, b.box), c.text);
            expectPick(QStringLiteral("000420"), QStringLiteral("1"), QStringLiteral("1500"));
            child<QPushButton>(&e, "CmdInsert")->click();
            addPayment(e, 1, 0, QStringLiteral("1500"));
            expectPreview(&printed);
            child<QPushButton>(&e, "CmdSave")->click();
        });
        editor.Showdialog();
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
        // The highest ID is taken as the invoice this case just saved.
        Recordset h = query("select * from Header order by ID desc limit 1");
        ASSERT_EQ(h.recordCount(), 1) << c.name;
        for (const auto &b : boxes)
            EXPECT_EQ(h.text(QLatin1String(b.column)), stored(c.text, {b.length, false, true})) << c.name << " " << b.column;
    }
}

TEST_F(HostileInvoiceTextTest, TheBrowsersSearchFindsNothingWithoutAnError)
{
    FrmInvoiceView view;
    view.Showdialog();
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        paste(child<QLineEdit>(&view, "TxtNote"), c.text);
        // Each hostile text must match no invoice and raise no message, whatever characters it
        // holds.
        EXPECT_EQ(view.Model()->rowCount(), 0) << c.name;
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
    }
}

TEST_F(HostileInvoiceTextTest, ANewClientNameIsStoredAsTypedOrRefusedWhenLongerThanItsColumn)
{
    // Takes the demo's last type-1 invoice of the day before. Unchecking ChkDe lets its number
    // select it alone, and the row is selected so ChangeClientName acts on it.
    const int id = scalar(Sql("select max(ID) from Header where InvoiceTypeID = 1 and Date = ")
                          << AppContext.BusinessDate.addDays(-1)).toInt();
    FrmInvoiceView view;
    view.Showdialog();
    child<QCheckBox>(&view, "ChkDe")->click();
    child<QLineEdit>(&view, "TxtNote")->setText(QString::number(id));
    ASSERT_EQ(view.Model()->rowCount(), 1);
    child<QTableView>(&view, "LV")->selectRow(0);
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        ui->inputs = {c.text};
        view.ChangeClientName();
        // stored with a limit of 32767 gives the text as it would be kept uncut. That length then
        // decides the outcome against ContactName's 50: up to 50 it is saved exactly, and longer
        // it is refused with Update Client Failed.
        const QString name = stored(c.text, {32767, false, true});
        if (name.size() <= 50) {
            EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
            EXPECT_EQ(scalar(Sql("select ContactName from Header where ID = ") << id).toString(), name) << c.name;
        } else {
            EXPECT_EQ(messages(), QStringLiteral("Update Client Failed.")) << c.name;
        }
    }
}

} // namespace
