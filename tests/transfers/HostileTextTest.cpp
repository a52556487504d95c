// Hostile text in the transfer order's note, the one box of its that reaches the server: stored
// as typed within its column, apostrophes cleaned.
#include "FrmIBTOrderEditor.h"
#include "HostileText.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QPushButton>

namespace {

class HostileTransferTextTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // SetDate runs before BusinessDate() is read, and the result is copied into AppContext so
        // the editor works on the same day as the server.
        exec("call SetDate()");
        AppContext.BusinessDate = scalar("select BusinessDate()").toDate();
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
    }
    template <class T> static T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }
};

TEST_F(HostileTransferTextTest, TheNoteIsStoredAsTypedWithinItsColumn)
{
    // Each hostile case gets a fresh editor and a cleared message list, so the one expected
    // message belongs to that case alone, and every failure names the case.
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        FrmIBTOrderEditor editor;
        ui->modalScripts.push_back([&](QDialog &d) {
            // Picking a destination keeps the editor from refusing the save for a missing
            // warehouse, so only the note is under test.
            child<QComboBox>(d, "CboTo")->setCurrentIndex(2);
            HostileText::paste(child<QLineEdit>(d, "TxtNote"), c.text);
            child<QPushButton>(d, "CmdSave")->click();
        });
        editor.Showdialog();
        EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Pedido gravado.")}) << c.name;
        // The row is found by the ID the editor kept after saving, and the expected text comes
        // from HostileText::stored for a 255-wide column with the flags shown.
        EXPECT_EQ(scalar(Sql() << "select Note from IBTOrder where ID = " << editor.RecordID()).toString(),
                  HostileText::stored(c.text, {255, false, true}))
            << c.name;
    }
}

} // namespace
