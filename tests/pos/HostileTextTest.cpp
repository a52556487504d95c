// Hostile text in the till's boxes that reach the server: the code box looks it up and finds
// nothing, the client box stores it with the sale as typed within its column.
#include "HostileText.h"
#include "PosTest.h"

namespace {

using HostileText::paste;
using HostileText::stored;

class HostilePosTextTest : public PosTest {
protected:
    QString messages() const { return ui->texts().join(QLatin1Char('|')); }
};

TEST_F(HostilePosTextTest, TheCodeBoxFindsNothingAndTheClientBoxIsStoredWithTheSale)
{
    FrmPOSOperator *s = openScreen();
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        QLineEdit *code = box(s, "TxtBarCode");
        code->setFocus();
        paste(code, c.text);
        QTest::keyClick(code, Qt::Key_Return);
        EXPECT_EQ(cart(s)->topLevelItemCount(), 0) << c.name;
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();

        scan(s, QStringLiteral("000420"));
        paste(box(s, "TxtClient"), c.text);
        type(box(s, "TxtReciptValueCash"), QStringLiteral("1500"));
        press(box(s, "TxtClient"), Qt::Key_Return);
        EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
        EXPECT_EQ(scalar("select ContactName from Header order by ID desc limit 1").toString(),
                  stored(c.text, {50, true, true}))
            << c.name;
    }
    EXPECT_EQ(newInvoices(), HostileText::cases().size());
}

} // namespace
