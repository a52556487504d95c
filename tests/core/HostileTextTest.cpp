// Hostile text in the configuration editor's and the operators' boxes that reach the server:
// stored as typed within the column, or refused with a message of the program's own.
#include "FrmConfig.h"
#include "FrmSecurity.h"
#include "HostileText.h"
#include "TestDatabase.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

using HostileText::stored;

// Each test runs as user 1 with admin rights and Managed cleared both in Config and in the
// context, with a default account, warehouse and exchange rate set.
class HostileCoreTextTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("update Config set Managed = 0");
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
        AppContext.Managed = false;
        AppContext.DefAccountID = 10;
        AppContext.DefWHID = 1;
        AppContext.ExchangeRate = 830;
    }
    // All recorded message texts joined by '|', for one-string comparisons and failure output.
    QString messages() const { return ui->texts().join(QLatin1Char('|')); }
};

TEST_F(HostileCoreTextTest, CompanyDetailsAreStoredAsTypedOrRefusedWhenLongerThanTheirColumn)
{
    FrmConfig form;
    form.load();
    // Each grid row, with the column it writes, the caption its length warning uses (Tel's is
    // Tel1) and the column's length in characters.
    const struct {
        int row;
        const char *column;
        const char *caption;
        int length;
    } cells[] = {{0, "CompanyName", "CompanyName", 100}, {2, "Tel", "Tel1", 50}, {7, "Address", "Address", 200},
                 {9, "Invoice_Label", "Invoice_Label", 200}};
    for (const auto &c : HostileText::cases()) {
        for (const auto &cell : cells) {
            ui->messages.clear();
            // Sql::text makes the column name part of the statement rather than a bound value.
            const Sql column = Sql("select ") << Sql::text(QLatin1String(cell.column)) << " from Config";
            const QString before = scalar(column).toString();
            // Setting the cell's text makes the form write the value, which is read back right
            // after.
            form.DG->item(cell.row, 0)->setText(c.text);
            const QString held = scalar(column).toString();
            // The length of stored() with default options decides between storing and refusing,
            // not the typed length. For Tel, with 50, a 60-character result gives "Tel1 nao pode
            // ter mais de 50 caracteres." and leaves both the column and the grid cell as they
            // were.
            const QString expected = stored(c.text, {});
            if (expected.size() <= cell.length) {
                EXPECT_TRUE(ui->messages.isEmpty()) << c.name << " " << cell.column << ": " << messages().toStdString();
                EXPECT_EQ(held, expected) << c.name << " " << cell.column;
            } else {
                EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("%1 nao pode ter mais de %2 caracteres.")
                                                                      .arg(QLatin1String(cell.caption))
                                                                      .arg(cell.length),
                                                                  Ui::Icon::Warning, {}}}))
                    << c.name << " " << cell.column;
                EXPECT_EQ(held, before) << c.name << " " << cell.column;
                EXPECT_EQ(form.DG->item(cell.row, 0)->text(), before) << "the grid shows the row again";
            }
        }
    }
}

TEST_F(HostileCoreTextTest, TheHeadOfficeDatabaseAndScaleCodeAreStoredAsTypedWithinTheirBoxes)
{
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        // A fresh form for each case, so an earlier case's text never sits in the boxes.
        FrmConfig form;
        form.load();
        form.TxtCambio->setText(QStringLiteral("850"));
        HostileText::paste(form.TxtHeadOfficeDBName, c.text);
        HostileText::paste(form.TxtElectronicBalanceStartCode, c.text);
        // Queues a yes for the question the OK button may ask.
        ui->answers = {true};
        form.CmdOK->click();
        EXPECT_EQ(messages(), QStringLiteral("Operacao tem successo.")) << c.name;
        Recordset config = query("select * from Config");
        config.moveFirst();
        // Each box passes its own options to stored(), so the two columns may hold different forms
        // of the same typed text.
        EXPECT_EQ(config.text("HeadOffice_DB_Name"), stored(c.text, {100, false, true})) << c.name;
        EXPECT_EQ(config.text("ElectronicBalanceStartCode"), stored(c.text, {10, false, false})) << c.name;
    }
}

TEST_F(HostileCoreTextTest, ANewWarehouseIsStoredAsTypedOrRefusedWhenLongerThanItsColumn)
{
    FrmConfig form;
    form.load();
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        ui->inputs = {c.text};
        form.CmdAddWh->click();
        // The trimmed name's length decides. Up to 100 characters the warehouse is added once with
        // the "Ja esta." message; beyond that it is refused and none is added.
        const QString name = stored(c.text, {}).trimmed();
        const int warehouses = scalar(Sql() << "select count(*) from WH where Name::text = " << name).toInt();
        if (name.size() <= 100) {
            EXPECT_EQ(messages(), QStringLiteral("Ja esta.")) << c.name;
            EXPECT_EQ(warehouses, 1) << c.name;
        } else {
            EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O nome do armazem nao pode ter mais de 100 caracteres."),
                                                              Ui::Icon::Warning, {}}}))
                << c.name;
            EXPECT_EQ(warehouses, 0) << c.name;
        }
    }
}

TEST_F(HostileCoreTextTest, ANewOperatorIsStoredAsTypedOrRefusedWithTheOperatorsMessages)
{
    FrmSecurity form;
    form.load();
    const QString space = QStringLiteral("User name can not contain space.");
    const QString quote = QStringLiteral("You can not use the caracter <'> in the user name.");
    const QString taken = QStringLiteral("You must write a different name.");
    // Maps the case names the operators' rules refuse to the single message expected; every other
    // case must be stored once with no message.
    const QMap<QString, QString> refusal{{"sql", space}, {"metacharacters", quote}, {"control", space},
                                         {"10000 characters", taken}};
    for (const auto &c : HostileText::cases()) {
        ui->messages.clear();
        ui->inputs = {c.text};
        // One form serves every case, and each accepted name adds its own row.
        form.CmdInsert->click();
        const QString name = stored(c.text, {});
        const int operators = scalar(Sql() << R"(select count(*) from "user" where Name::text = )" << name).toInt();
        if (refusal.contains(QLatin1String(c.name))) {
            EXPECT_EQ(messages(), refusal[QLatin1String(c.name)]) << c.name;
            EXPECT_EQ(operators, 0) << c.name;
        } else {
            EXPECT_TRUE(ui->messages.isEmpty()) << c.name << ": " << messages().toStdString();
            EXPECT_EQ(operators, 1) << c.name;
        }
    }
}

} // namespace
