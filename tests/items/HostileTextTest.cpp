// Hostile text in every items box that reaches the server: the editor's and the new-item
// dialog's code and name, a new family's name, the catalogue's and the pickers' search boxes.
// The text is stored as typed (cut to its column, cleaned where the screen cleans it) or
// refused with a message of the shop's own; the server never has to refuse it.
#include "FrmAddItem.h"
#include "FrmItemEdit.h"
#include "FrmItemView.h"
#include "FrmSelectItem.h"
#include "FrmSelectItem_B.h"
#include "HostileText.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

using HostileText::paste;
using HostileText::stored;

// CodeBox and NameBox tell stored() what the editor's code and name columns take: the first field
// is the length the expected text is cut to, 50 for a code and 100 for a name, and the two flags
// are passed as they stand.
const HostileText::Box CodeBox{50, false, true};
const HostileText::Box NameBox{100, false, true};

class HostileItemTextTest : public DemoDbTest {
protected:
    // Both Config and AppContext are set to an unmanaged shop, and both edit rights are granted,
    // because a managed shop or a missing info right makes the code and name boxes read-only and
    // nothing typed would reach the server.
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("update Config set Managed = 0");
        AppContext.Managed = false;
        AppContext.CanEditItemPrice = true;
        AppContext.CanEditItemInfo = true;
    }
    // findChild matches the objectName exactly and returns null when no widget has it, so a
    // renamed widget crashes the script instead of failing an expectation.
    template <class T> static T *child(QWidget &d, const char *name) { return d.findChild<T *>(QLatin1String(name)); }
    static QLineEdit *box(QWidget &d, const char *name) { return child<QLineEdit>(d, name); }
    // Joins the text of every message shown so far with '|', so a failure reports all of them on
    // one line.
    QString messages() const { return ui->texts().join(QLatin1Char('|')); }
};

TEST_F(HostileItemTextTest, TheEditorStoresCodeAndNameAsTypedWithinTheirColumns)
{
    // Each case gets a fresh dialog and an empty message list, so one case's warnings cannot fail
    // the next; item 1 is overwritten on every pass and read back right after each save.
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        FrmItemEdit editor;
        editor.setItemID(1.0);
        editor.setWhID(1.0);
        // The script is queued before Showdialog because it is what fills the modal dialog's boxes
        // and presses Save while Showdialog is still running.
        ui->modalScripts.push_back([&](QDialog &d) {
            paste(box(d, "TxtCode"), c.text);
            paste(box(d, "TxtName"), c.text);
            child<QPushButton>(d, "CmdSave")->click();
        });
        editor.Showdialog();
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
        // Code is cast to text in the query so that it compares as a plain string with what
        // stored() returns.
        Recordset rs = query("select Code::text as Code, Name from Item where ID = 1");
        // For example, a case of 60 characters is expected back as its first 50 in Code, while
        // Name keeps all 60.
        EXPECT_EQ(rs.text(QStringLiteral("Code")), stored(c.text, CodeBox)) << c.name;
        EXPECT_EQ(rs.text(QStringLiteral("Name")), stored(c.text, NameBox)) << c.name;
    }
}

TEST_F(HostileItemTextTest, ANewItemStoresCodeAndNameAsTypedWithinTheirColumns)
{
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        FrmAddItem add;
        ui->modalScripts.push_back([&](QDialog &d) {
            // A family is chosen before Save, so the dialog's own checks cannot stop the save
            // before the text reaches the server.
            child<QComboBox>(d, "CboFamily")->setCurrentIndex(0);
            paste(box(d, "TxtCode"), c.text);
            paste(box(d, "TxtName"), c.text);
            child<QPushButton>(d, "CmdSave")->click();
        });
        add.Run();
        // The only message allowed is the dialog's success text; a refusal or server error would
        // show up here as another entry.
        EXPECT_EQ(messages(), QStringLiteral("Ja esta.")) << c.name;
        // The row is found by its expected stored code, so a code that did not round-trip finds no
        // row and its name compares as empty.
        EXPECT_EQ(scalar(Sql() << "select Name from Item where Code::text = " << stored(c.text, CodeBox)).toString(),
                  stored(c.text, NameBox))
            << c.name;
    }
}

TEST_F(HostileItemTextTest, ANewFamilyIsStoredAsTypedOrRefusedWhenLongerThanItsColumn)
{
    // All cases run inside one modal script on a single dialog, so families pile up across cases
    // and every new one lands in the same combo box.
    FrmAddItem add;
    ui->modalScripts.push_back([&](QDialog &d) {
        for (const auto &c : HostileText::cases()) {
            ui->messages.clear();
            // The queued input is the answer the family prompt receives when CmdAddFamily is
            // clicked.
            ui->inputs.push_back(c.text);
            child<QPushButton>(d, "CmdAddFamily")->click();
            // A length of 32767 means stored() cleans but does not cut, so name is what the family
            // would hold in full; its length alone decides between accepting and refusing, e.g. a
            // 150-character name must give the warning and no row.
            const QString name = stored(c.text, {32767, false, true});
            const int families = scalar(Sql() << "select count(*) from Family where Name::text = " << name).toInt();
            if (name.size() <= 100) {
                EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
                EXPECT_EQ(families, 1) << c.name;
                EXPECT_EQ(child<QComboBox>(d, "CboFamily")->currentText(), name) << c.name;
            } else {
                // A refusal must be exactly the shop's own warning, with no second message from
                // the server.
                EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O nome da familia nao pode ter mais de 100 caracteres."),
                                                                  Ui::Icon::Warning, {}}}))
                    << c.name;
                EXPECT_EQ(families, 0) << c.name;
            }
        }
    });
    add.Run();
}

TEST_F(HostileItemTextTest, SearchBoxesFindNothingWithoutAnError)
{
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        FrmItemView view;
        // The view lives on the stack, so it must not delete itself when closed, or it would be
        // destroyed twice.
        view.setAttribute(Qt::WA_DeleteOnClose, false);
        view.Showdialog();
        QLineEdit *b = box(view, "TxtNote");
        // The box needs focus so the Return key click goes to it and starts the search.
        b->setFocus();
        paste(b, c.text);
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << " in the catalogue: " << messages().toStdString();

        FrmSelectItem picker;
        picker.setWhID(1);
        ui->modalScripts.push_back([&](QDialog &d) {
            paste(box(d, "TxtItem"), c.text);
            QTest::keyClick(box(d, "TxtItem"), Qt::Key_Return);
            // A search that matches nothing must leave the picker open rather than pick an item
            // and close it.
            EXPECT_TRUE(d.isVisible()) << c.name;
        });
        picker.Showdialog();
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << " in the till's picker: " << messages().toStdString();

        FrmSelectItem_B office;
        office.setWhID(0);
        ui->modalScripts.push_back([&](QDialog &d) {
            paste(box(d, "TxtItem"), c.text);
            QTest::keyClick(box(d, "TxtItem"), Qt::Key_Return);
            // Escape closes the office picker so that Showdialog returns.
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        office.Showdialog(QString(), 0, 0);
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << " in the office picker: " << messages().toStdString();
    }
}

} // namespace
