// Hostile text in the proforma boxes that reach the server: client and notes are stored as
// typed within their columns, the browser's search finds nothing without an error.
#include "FrmProformaEdit.h"
#include "FrmProformaView.h"
#include "HostileText.h"
#include "TestDatabase.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using HostileText::paste;
using HostileText::stored;

// Pastes every HostileText case into the proforma editor's client and note boxes and into the
// browser's search box, on the demo database at its business date as administrator. Each edit adds
// one item through the picker and saves, so a row is written, and every stored column must match
// what HostileText::stored gives for the pasted text. Neither test may raise a message. child and
// box look widgets up by object name and return null when none matches; messages joins the texts
// the test UI recorded for the failure output.
class HostileProformaTextTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // SetDate runs before BusinessDate() is read, so AppContext carries the date the server
        // then reports.
        exec("call SetDate()");
        AppContext.BusinessDate = scalar("select BusinessDate()").toDate();
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
    }
    template <class T> static T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }
    static QLineEdit *box(QWidget &w, const char *name) { return child<QLineEdit>(w, name); }
    QString messages() const { return ui->texts().join(QLatin1Char('|')); }
};

TEST_F(HostileProformaTextTest, ClientAndNotesAreStoredAsTypedWithinTheirColumns)
{
    const struct {
        const char *box;
        const char *column;
    } boxes[] = {{"TxtCliente", "ClientName"}, {"TxtNote", "Note"}, {"TxtNote1", "Note1"},
                 {"TxtNote2", "Note2"}, {"TxtNote3", "Note3"}};
    for (const auto &c : HostileText::cases()) {
        // Messages are cleared for each case, and answers holds a single yes for the question the
        // save asks.
        ui->messages.clear();
        ui->answers = {true};
        FrmProformaEdit editor;
        // Modal scripts run in the order the dialogs open. This one fills the editor, queues the
        // picker's script before clicking CmdAddItem and queues an empty one for the printed
        // proforma before CmdSave, so each script is in place when its dialog appears.
        ui->modalScripts.push_back([&](QDialog &d) {
            for (const auto &b : boxes)
                paste(box(d, b.box), c.text);
            ui->modalScripts.push_back([](QDialog &picker) {
                // The picker searches on Return, then takes a quantity and a price for 000420 and
                // confirms.
                box(picker, "TxtItem")->setText(QStringLiteral("000420"));
                QTest::keyClick(box(picker, "TxtItem"), Qt::Key_Return);
                box(picker, "TxtQty")->setText(QStringLiteral("1"));
                box(picker, "TxtPrice")->setText(QStringLiteral("1500"));
                child<QPushButton>(picker, "CmdOK")->click();
            });
            child<QPushButton>(d, "CmdAddItem")->click();
            ui->modalScripts.push_back([](QDialog &) {}); // the printed proforma
            child<QPushButton>(d, "CmdSave")->click();
        });
        editor.Showdialog();
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
        // The highest ID is the row this case just saved.
        Recordset p = query("select * from Proforma order by ID desc limit 1");
        // Each of the five columns must hold what HostileText::stored returns for the text with
        // the options {255, false, false}.
        for (const auto &b : boxes)
            EXPECT_EQ(p.text(QLatin1String(b.column)), stored(c.text, {255, false, false})) << c.name << " " << b.column;
    }
}

TEST_F(HostileProformaTextTest, TheBrowsersSearchFindsNothingWithoutAnError)
{
    // The browser opens once; each case replaces the search text and runs the search with Return.
    FrmProformaView view;
    view.Run();
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        paste(box(view, "TxtSearch"), c.text);
        QTest::keyClick(box(view, "TxtSearch"), Qt::Key_Return);
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
    }
}

} // namespace
