// Transfer orders on the demo shop: the browser's range, the editor's checks, saving new and
// loaded orders in one server transaction, the report after saving, and the export of one
// order as ADO recordset XML read back by an XML reader.
#include "AdoRecordsetXml.h"
#include "FrmIBTOrderEditor.h"
#include "FrmIBTOrderViewer.h"
#include "FrmMain.h"
#include "MainCommands.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QXmlStreamReader>

namespace {

using Icon = Ui::Icon;

/// The rows of an ADO recordset XML document as an independent reader sees them, and the
/// column names of its schema.
struct ParsedRowset {
    // Column names in the order their AttributeType elements appear in the schema.
    QStringList columns;
    // One map per row element; a column absent from a row's attributes is simply missing from that
    // map.
    QList<QMap<QString, QString>> rows;
    bool ok = false;
};

// Walks the document once with a streaming reader: each schema AttributeType adds its name to
// columns, and once the rowset data element has started, each row element becomes a map from
// attribute local names to values, so columns read back by their bare names.
ParsedRowset parse(const QByteArray &xml)
{
    ParsedRowset out;
    QXmlStreamReader r(xml);
    // Elements are matched by namespace URI rather than prefix, so the check holds whatever
    // prefixes the writer used.
    const QString rs = QStringLiteral("urn:schemas-microsoft-com:rowset");
    const QString z = QStringLiteral("#RowsetSchema");
    const QString s = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
    bool inData = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.namespaceUri() == s && r.name() == QLatin1String("AttributeType"))
            out.columns << r.attributes().value(QLatin1String("name")).toString();
        if (r.isStartElement() && r.namespaceUri() == rs && r.name() == QLatin1String("data"))
            inData = true;
        if (inData && r.isStartElement() && r.namespaceUri() == z && r.name() == QLatin1String("row")) {
            QMap<QString, QString> row;
            for (const QXmlStreamAttribute &a : r.attributes())
                row.insert(a.name().toString(), a.value().toString());
            out.rows << row;
        }
    }
    // ok is false when the reader stopped on malformed XML; whatever was gathered before the error
    // is still returned.
    out.ok = !r.hasError();
    return out;
}

/// The demo shop on its business day: warehouses 1 LOJA CENTRAL, 2 LOJA VIANA, 3 ARMAZEM CENTRAL.
class TransferTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        // Removing the demo's orders first makes every count and list in these tests start from
        // zero.
        exec("delete from IBTOrder"); // the demo's own
        // The server's business day after SetDate, used for AppContext, for dating orders in
        // storeOrder and in the date checks.
        today = scalar("select BusinessDate()").toDate();
        AppContext.BusinessDate = today;
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
    }
    template <class T> static T *child(QWidget &w, const char *name) { return w.findChild<T *>(QLatin1String(name)); }
    static QTreeWidget *lines(QWidget &d) { return child<QTreeWidget>(d, "LvItems"); }
    /// An order to warehouse `to` with lines (item, qty), made the way the editor makes them.
    qint32 storeOrder(int to, const QString &note, const QList<QPair<int, QString>> &items, int daysAgo = 0)
    {
        Sql make;
        // The order always comes from warehouse 1, dated daysAgo days before today, and RETURNING
        // ID gives back its new key.
        make << "insert into IBTOrder (Date, FromWHID, ToWHID, Note) values (" << today.addDays(-daysAgo) << ", 1, " << to
             << ", " << note << ") returning ID";
        const qint32 id = scalar(make).toInt();
        // Lines are inserted in list order, so their ID order, which linesOf follows, matches the
        // list.
        for (const auto &[item, qty] : items) {
            Sql line;
            line << "insert into IBTOrderLine (OrderID, ItemID, Qty) values (" << id << ", " << item << ", " << qty
                 << "::numeric)";
            exec(line);
        }
        return id;
    }
    QString linesOf(qint32 id)
    {
        Sql sql;
        // Renders the lines as ItemIDxQty joined by commas in line ID order; item 420 with 2.5
        // reads 420x2.5000 since Qty keeps four decimals, and an order without lines gives an
        // empty string instead of null.
        sql << "select coalesce(string_agg(ItemID || 'x' || Qty::text, ',' order by ID), '') from IBTOrderLine where OrderID = "
            << id;
        return scalar(sql).toString();
    }
    /// Picks `code` in the back-office picker with `qty`.
    void pickNext(const QString &code, const QString &qty)
    {
        // The script is only queued: it runs when the next modal dialog opens, the picker the
        // caller opens next, so code and qty are captured by value to outlive this call.
        ui->modalScripts.push_back([code, qty](QDialog &d) {
            auto *search = child<QLineEdit>(d, "TxtItem");
            search->setText(code);
            // Return in the search box looks the item up before the quantity is typed and OK
            // pressed.
            QTest::keyClick(search, Qt::Key_Return);
            child<QLineEdit>(d, "TxtQty")->setText(qty);
            child<QPushButton>(d, "CmdOK")->click();
        });
    }
    QDate today;
};

TEST_F(TransferTest, ANewOrderWithLinesIsSavedInOneTransactionAndShownForPrinting)
{
    FrmIBTOrderViewer viewer;
    viewer.Showdialog();
    QString previewed;
    // The editor runs modally inside LaunchNew, so all checks on it live in this queued script.
    ui->modalScripts.push_back([this](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Ordem de pedido"));
        auto *to = child<QComboBox>(d, "CboTo");
        EXPECT_EQ(to->count(), 3);
        EXPECT_EQ(to->currentIndex(), -1);
        // The first save has neither warehouse nor note, the second a warehouse and a note of only
        // spaces and apostrophes; each is refused with its own message, in that order, and the
        // save button stays enabled.
        child<QPushButton>(d, "CmdSave")->click();
        child<QLineEdit>(d, "TxtNote")->setText(QStringLiteral(" ' '' "));
        to->setCurrentIndex(to->findData(2));
        child<QPushButton>(d, "CmdSave")->click();
        EXPECT_EQ(ui->texts(), (QStringList{"Seleciona armazem.", "Nota obrigatorio."}));
        EXPECT_TRUE(child<QPushButton>(d, "CmdSave")->isEnabled());

        // Each pickNext queues the picker's script before CmdLine opens the picker; the list then
        // shows the quantity as typed, 2.5.
        pickNext(QStringLiteral("000420"), QStringLiteral("2.5"));
        child<QPushButton>(d, "CmdLine")->click();
        pickNext(QStringLiteral("000001"), QStringLiteral("12"));
        child<QPushButton>(d, "CmdLine")->click();
        ASSERT_EQ(lines(d)->topLevelItemCount(), 2);
        EXPECT_EQ(lines(d)->topLevelItem(0)->text(0), QStringLiteral("000420"));
        EXPECT_EQ(lines(d)->topLevelItem(0)->text(2), QStringLiteral("2.5"));
        child<QLineEdit>(d, "TxtNote")->setText(QStringLiteral("Reposicao d'agua"));
        // Queued from within the editor's script so it meets the dialog opened after a successful
        // save, which must be a print preview.
        ui->modalScripts.push_back([](QDialog &report) {
            EXPECT_NE(qobject_cast<QPrintPreviewDialog *>(&report), nullptr);
        });
        child<QPushButton>(d, "CmdSave")->click();
        EXPECT_FALSE(d.isVisible());
    });
    viewer.LaunchNew();
    // A script still queued here means the preview never opened.
    EXPECT_TRUE(ui->modalScripts.empty()) << "the report was not shown";
    EXPECT_EQ(ui->messages.last(), (TestUi::Message{"Pedido gravado.", Icon::Information, {}}));
    Recordset order = query("select * from IBTOrder");
    ASSERT_EQ(order.recordCount(), 1);
    // The apostrophe typed in the note is gone from the stored value.
    EXPECT_EQ(order.text("Note"), QStringLiteral("Reposicao dagua"));
    EXPECT_EQ(order.value("ToWHID").toInt(), 2);
    EXPECT_EQ(order.value("Date").toDate(), today);
    const qint32 id = order.value("ID").toInt();
    // Lines are stored in the order they were picked, item 420 first, with quantities at four
    // decimals.
    EXPECT_EQ(linesOf(id), QStringLiteral("420x2.5000,1x12.0000"));
    auto *lv = child<QTreeWidget>(viewer, "Lv");
    // The viewer's list is refreshed after saving and shows the destination's name for warehouse
    // 2.
    ASSERT_EQ(lv->topLevelItemCount(), 1) << "the list is searched again";
    EXPECT_EQ(lv->topLevelItem(0)->text(2), QStringLiteral("LOJA VIANA"));
    (void)previewed;
}

TEST_F(TransferTest, AnOrderWithoutLinesIsSavedWithItsHeaderOnly)
{
    FrmIBTOrderEditor editor;
    // The spy records each SaveComplete emission; exactly one is expected, carrying the ID the
    // editor now holds.
    QSignalSpy saved(&editor, &FrmIBTOrderEditor::SaveComplete);
    ui->modalScripts.push_back([](QDialog &d) {
        child<QComboBox>(d, "CboTo")->setCurrentIndex(2);
        child<QLineEdit>(d, "TxtNote")->setText(QStringLiteral("So o pedido"));
        child<QPushButton>(d, "CmdSave")->click();
    });
    editor.Showdialog();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(editor.RecordID(), saved.at(0).at(0).toInt());
    EXPECT_EQ(scalar("select count(*) from IBTOrder").toInt(), 1);
    // With no lines the header row is the whole order.
    EXPECT_EQ(scalar("select count(*) from IBTOrderLine").toInt(), 0);
}

TEST_F(TransferTest, ReSavingSendsTheListAsItIsAndAFailedLineLeavesTheOrderAsItWas)
{
    // A stored order with three lines is loaded into the editor through setRecordID before it
    // opens.
    const qint32 id = storeOrder(3, QStringLiteral("Semanal"), {{1, "5"}, {2, "1.25"}, {3, "7"}});
    FrmIBTOrderEditor editor;
    editor.setRecordID(id);
    // The single true answer confirms the delete-line question the Delete key raises.
    ui->answers = {true};
    ui->modalScripts.push_back([](QDialog &d) {
        EXPECT_EQ(child<QComboBox>(d, "CboTo")->currentData().toInt(), 3);
        EXPECT_EQ(child<QLineEdit>(d, "TxtNote")->text(), QStringLiteral("Semanal"));
        QTreeWidget *lv = lines(d);
        ASSERT_EQ(lv->topLevelItemCount(), 3);
        EXPECT_EQ(lv->topLevelItem(1)->text(2), QStringLiteral("1.25"));
        lv->setCurrentItem(lv->topLevelItem(0));
        QTest::keyClick(lv, Qt::Key_Delete);
        EXPECT_EQ(lv->topLevelItemCount(), 2);

        // A line the server refuses: the whole save is rolled back and the editor stays open.
        lv->topLevelItem(1)->setData(2, Qt::UserRole + 1, QVariant::fromValue(Decimal()));
        child<QLineEdit>(d, "TxtNote")->setText(QStringLiteral("Mudada"));
        child<QPushButton>(d, "CmdSave")->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(child<QPushButton>(d, "CmdSave")->isEnabled());
    });
    editor.Showdialog();
    EXPECT_EQ(ui->questions.at(0).text, QStringLiteral("Apagar este linha ?"));
    ASSERT_EQ(ui->messages.size(), 1);
    // Only the refusal message appears; its text must begin with Quantidade invalida and the rest
    // is not checked.
    EXPECT_TRUE(ui->messages.at(0).text.startsWith(QStringLiteral("Quantidade invalida"))) << ui->texts().join('|').toStdString();
    // The line deleted in the failed attempt is still stored too: all three lines and the old note
    // remain.
    EXPECT_EQ(linesOf(id), QStringLiteral("1x5.0000,2x1.2500,3x7.0000"));
    EXPECT_EQ(scalar("select Note from IBTOrder").toString(), QStringLiteral("Semanal"));

    ui->messages.clear();
    FrmIBTOrderEditor again;
    again.setRecordID(id);
    ui->answers = {true};
    ui->modalScripts.push_back([](QDialog &d) {
        QTreeWidget *lv = lines(d);
        lv->setCurrentItem(lv->topLevelItem(0));
        QTest::keyClick(lv, Qt::Key_Delete);
        child<QPushButton>(d, "CmdSave")->click();
    });
    again.Showdialog();
    EXPECT_EQ(again.RecordID(), id);
    // Re-saving writes exactly the lines left in the list, so the deleted first line is gone while
    // the order keeps its ID.
    EXPECT_EQ(linesOf(id), QStringLiteral("2x1.2500,3x7.0000")) << "deleted lines excluded";
    EXPECT_EQ(scalar("select count(*) from IBTOrder").toInt(), 1);
}

TEST_F(TransferTest, TheBrowserListsTheRangeAndEmptiesForAReversedOne)
{
    storeOrder(2, QStringLiteral("Hoje"), {{1, "1"}, {2, "2"}});
    storeOrder(3, QStringLiteral("Ontem"), {}, 1);
    FrmIBTOrderViewer viewer;
    viewer.Showdialog();
    auto *lv = child<QTreeWidget>(viewer, "Lv");
    // Today's order has two lines but yields one entry; the day-old order falls outside the
    // starting range.
    ASSERT_EQ(lv->topLevelItemCount(), 1) << "one entry per order, not per line";
    EXPECT_EQ(lv->topLevelItem(0)->text(3), QStringLiteral("Hoje"));
    child<QDateEdit>(viewer, "DtFrom")->setDate(today.addDays(-1));
    // Changing DtFrom refreshes the list with no button pressed.
    EXPECT_EQ(lv->topLevelItemCount(), 2) << "a date change lists at once";
    child<QDateEdit>(viewer, "DtFrom")->setDate(today.addDays(1));
    // A from-date after today gives an empty list, not an error.
    EXPECT_EQ(lv->topLevelItemCount(), 0);
}

TEST_F(TransferTest, OneOrderIsExportedAsRecordsetXmlThatReadsBackAsTheOrder)
{
    // The note mixes XML specials, an accented letter, quotes and a newline, all of which must
    // come back unchanged from the attribute.
    const qint32 id = storeOrder(2, QStringLiteral("Urgente & <frágil> \"já\"\nsegunda linha"), {{420, "2.5"}, {1, "12"}});
    storeOrder(3, QStringLiteral("Outro"), {{5, "1"}});
    // An apostrophe in item 1's name checks escaping in a joined column.
    exec("update Item set Name = 'AGUA D''OURO' where ID = 1");
    FrmIBTOrderViewer viewer;
    viewer.Showdialog();
    auto *lv = child<QTreeWidget>(viewer, "Lv");
    ASSERT_EQ(lv->topLevelItemCount(), 2);
    lv->setCurrentItem(lv->topLevelItem(0));

    // An empty file name from the save dialog counts as cancelled.
    ui->files.push_back(QString()); // cancelled: no message, no file
    viewer.ExportSelected();
    EXPECT_TRUE(ui->messages.isEmpty());

    const QString path = QDir(programFolder.path()).filePath(QStringLiteral("pedido.xml"));
    ui->files.push_back(path);
    viewer.ExportSelected();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Ja esta.", Icon::Information, {}}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    const ParsedRowset parsed = parse(xml);
    ASSERT_TRUE(parsed.ok) << xml.toStdString();
    // The first six columns are fixed in this order; ItemCode only has to be present.
    EXPECT_EQ(parsed.columns.mid(0, 6), (QStringList{"ID", "Date", "FromWHID", "FromWhName", "ToWHID", "ToWhName"}));
    EXPECT_TRUE(parsed.columns.contains(QStringLiteral("ItemCode")));
    // Two rows, one per line of the selected order; the other order's line is left out.
    ASSERT_EQ(parsed.rows.size(), 2);
    EXPECT_EQ(parsed.rows.at(0).value("ID"), QString::number(id));
    // Dates are written as ISO date-times at midnight.
    EXPECT_EQ(parsed.rows.at(0).value("Date"), today.toString(Qt::ISODate) + QStringLiteral("T00:00:00"));
    EXPECT_EQ(parsed.rows.at(0).value("ToWhName"), QStringLiteral("LOJA VIANA"));
    EXPECT_EQ(parsed.rows.at(0).value("Note"), QStringLiteral("Urgente & <frágil> \"já\"\nsegunda linha"));
    EXPECT_EQ(parsed.rows.at(0).value("ItemCode"), QStringLiteral("000420"));
    // Quantities are written without trailing zeros, 2.5 and 12, though stored with four decimals.
    EXPECT_EQ(parsed.rows.at(0).value("Qty"), QStringLiteral("2.5"));
    EXPECT_EQ(parsed.rows.at(1).value("ItemName"), QStringLiteral("AGUA D'OURO"));
    EXPECT_EQ(parsed.rows.at(1).value("Qty"), QStringLiteral("12"));
    // The schema describes Qty as numeric with precision 18 and scale 4.
    EXPECT_TRUE(xml.contains("rs:dbtype='numeric' dt:maxLength='19' rs:scale='4' rs:precision='18'")) << "Qty numeric(18,4)";

    // An order the view no longer returns.
    ui->messages.clear();
    Sql drop;
    drop << "delete from IBTOrder where ID = " << id;
    // The order is deleted while still selected in the list, so the export's own read finds
    // nothing and a warning is shown.
    exec(drop);
    ui->files.push_back(path);
    viewer.ExportSelected();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{"Noa pode verificar o pedido selecionado.", Icon::Warning, {}}}));
}

TEST(AdoRecordsetXmlTest, AttributeValuesKeepEveryCharacterAReaderNeeds)
{
    // All five XML specials become entities, and newline and tab become character references, so
    // attribute value normalisation in a reader cannot turn them into spaces.
    EXPECT_EQ(AdoRecordsetXml::EscapeAttribute(QStringLiteral("a&b<c>'d\"e\nf\tg")),
              QStringLiteral("a&amp;b&lt;c&gt;&apos;d&quot;e&#xA;f&#x9;g"));
}

} // namespace

namespace {

TEST_F(TransferTest, TheMainWindowOpensTheBrowserAndItsNewOrder)
{
    // The registry is cleared and only the viewer's command registered, and it is cleared again at
    // the end so later tests start without it.
    MainCommands::Clear();
    MainCommands::Register(QString::fromLatin1(MainCommands::IBTOrderViewer), [] { FrmIBTOrderViewer::Open(); });
    // The main window is built for a non-admin user.
    AppContext.IsAdmin = false;
    {
        FrmMain main;
        main.TB_ButtonClick(QStringLiteral("IBTORDER"));
        ASSERT_NE(main.MdiArea->currentSubWindow(), nullptr);
        EXPECT_EQ(main.MdiArea->currentSubWindow()->widget()->objectName(), QStringLiteral("FrmIBTOrderViewer"));
        QString opened;
        ui->modalScripts.push_back([&](QDialog &d) { opened = d.windowTitle(); });
        // With the viewer active, NEW opens the order editor, recognised here by its title.
        main.TB_ButtonClick(QStringLiteral("NEW"));
        EXPECT_EQ(opened, QStringLiteral("Ordem de pedido"));
    }
    MainCommands::Clear();
}

} // namespace

namespace {

TEST_F(TransferTest, AnOrderThatCannotBeReadIsSaidSoAndTheEditorDoesNotOpen)
{
    FrmIBTOrderEditor editor;
    // The emptied table has no order with this ID.
    editor.setRecordID(987654);
    editor.Showdialog();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O pedido 987654 noa existe."), Ui::Icon::Warning, {}}}));
    // endCount staying 0 shows the missing order only brings a warning, and the program does not
    // end.
    EXPECT_EQ(ui->endCount, 0) << "the program goes on";
}

} // namespace
