// The item catalogue on the demo shop: warehouses, search, pages, sorting, the editor from the
// list, labels and the stock list.
#include "../reports/PdfText.h"
#include "CatalogueModel.h"
#include "FrmItemEdit.h"
#include "FrmItemView.h"
#include "TestDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

namespace {

/// The demo's warehouse 1 (LOJA CENTRAL) holds 305 items; 000273 is disabled;
/// 000001 AGUA MINERAL 33CL costs 155 Kz there.
class CatalogueTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // PageSize is static and several tests change it; SetUp keeps the value and TearDown puts
        // it back so later tests see the same page size.
        pageSize = CatalogueModel::PageSize;
        AppContext.IsAdmin = true;
        // The view is made anew for each test and deleted in TearDown; with WA_DeleteOnClose off,
        // closing it cannot delete it before then.
        view = new FrmItemView;
        view->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    void TearDown() override
    {
        delete view;
        CatalogueModel::PageSize = pageSize;
        DemoDbTest::TearDown();
    }

    QTableView *list() { return view->findChild<QTableView *>(QStringLiteral("LV")); }
    QLineEdit *searchBox() { return view->findChild<QLineEdit *>(QStringLiteral("TxtNote")); }
    int rows() { return list()->model()->rowCount(); }
    QString cell(int row, int column) { return list()->model()->index(row, column).data().toString(); }
    // The first four columns in order: code, name, price, warehouse.
    QStringList rowCells(int row) { return {cell(row, 0), cell(row, 1), cell(row, 2), cell(row, 3)}; }
    /// Reads every page of the list.
    void readAll()
    {
        // The model loads a page at a time, so this fetches until canFetchMore is false; the guard
        // of 100 fetches stops a model that always reports more from looping forever.
        QAbstractItemModel *m = list()->model();
        for (int guard = 0; guard < 100 && m->canFetchMore({}); ++guard)
            m->fetchMore({});
    }
    void search(const QString &text)
    {
        // The search runs on Return, not as text changes, so the box gets focus, the text, then
        // the key.
        searchBox()->setFocus();
        searchBox()->setText(text);
        QTest::keyClick(searchBox(), Qt::Key_Return);
    }
    void selectRowsOf(const QList<int> &itemIds)
    {
        list()->clearSelection();
        // Only loaded rows are scanned, and an item is matched by the ID kept under Qt::UserRole
        // in column 0, so an item on a page not yet fetched is not selected.
        for (int r = 0; r < rows(); ++r)
            if (itemIds.contains(list()->model()->index(r, 0).data(Qt::UserRole).toInt()))
                list()->selectionModel()->select(list()->model()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int enabledItems(int wh)
    {
        // The expected length of the whole list while disabled items are hidden.
        return scalar(Sql() << "select count(*) from VwWhItem where Enabled = 1 and WhID = " << wh).toInt();
    }

    FrmItemView *view = nullptr;
    int pageSize = 0;
};

TEST_F(CatalogueTest, OpensOnTheFirstActiveWarehouseWithItsEnabledItemsByCodeAPageAtATime)
{
    // With 100 a page and over 300 enabled items, the first load must stop at exactly 100 rows.
    CatalogueModel::PageSize = 100;
    view->Showdialog();
    auto *warehouses = view->findChild<QTreeWidget *>(QStringLiteral("LvWh"));
    ASSERT_EQ(warehouses->topLevelItemCount(), scalar("select count(*) from WH where Active = 1").toInt());
    EXPECT_EQ(warehouses->currentItem()->text(0), QStringLiteral("LOJA CENTRAL"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Stock manager"));
    EXPECT_EQ(rows(), 100) << "the first page only";
    // The price is shown without trailing zeros: 155, not 155.00.
    EXPECT_EQ(rowCells(0), (QStringList{"000001", "AGUA MINERAL 33CL", "155", "LOJA CENTRAL"}));
    readAll();
    EXPECT_EQ(rows(), enabledItems(1));
    QStringList codes;
    for (int r = 0; r < rows(); ++r)
        codes << cell(r, 0);
    EXPECT_FALSE(codes.contains(QStringLiteral("000273"))) << "disabled";
    QStringList sorted = codes;
    sorted.sort();
    // Codes are zero-padded to the same width, so sorting them as strings gives code order.
    EXPECT_EQ(codes, sorted);

    // unchecking "Hide Disabled" brings the disabled item at once
    view->findChild<QCheckBox *>(QStringLiteral("ChkHideDisabled"))->click();
    // The disabled item may fall on a page that is not yet loaded, so every page is read before
    // counting.
    readAll();
    // Exactly one item, 000273, is disabled in warehouse 1, so showing disabled items adds one
    // row.
    EXPECT_EQ(rows(), enabledItems(1) + 1);

    // another warehouse
    QTreeWidgetItem *second = warehouses->topLevelItem(1);
    warehouses->setCurrentItem(second);
    // setCurrentItem does not emit itemClicked, and that signal is what reloads the list, so the
    // test emits it as a click would.
    emit warehouses->itemClicked(second, 0);
    ASSERT_GT(rows(), 0);
    EXPECT_EQ(cell(0, 3), second->text(0));
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(CatalogueTest, ANumberSearchesCodesAndAnyOtherTextSearchesNamesWithoutRegardToCase)
{
    // A page of 1000 holds every result, so the searches need no readAll.
    CatalogueModel::PageSize = 1000;
    // Item 3 gets a lower-case name so that the search for "AGUA" finds it only if case is
    // ignored.
    exec("update Item set Name = 'agua das pedras' where ID = 3");
    view->Showdialog();
    // The box takes typing: it is no child of a disabled widget.
    ASSERT_TRUE(searchBox()->isEnabled());
    // "27" is all digits, so it searches codes, and it matches anywhere in the code, as the like
    // '%27%' count below checks.
    search(QStringLiteral("27"));
    ASSERT_GT(rows(), 0);
    for (int r = 0; r < rows(); ++r)
        EXPECT_TRUE(cell(r, 0).contains(QStringLiteral("27"))) << cell(r, 0).toStdString();
    EXPECT_EQ(rows(), scalar("select count(*) from VwWhItem where WhID = 1 and Enabled = 1 and Code::text like '%27%'").toInt());

    // "AGUA" is not a number, so it searches names.
    search(QStringLiteral("AGUA"));
    ASSERT_GT(rows(), 1);
    QStringList names;
    for (int r = 0; r < rows(); ++r)
        names << cell(r, 1);
    EXPECT_TRUE(names.contains(QStringLiteral("agua das pedras")));
    for (const QString &n : names)
        EXPECT_TRUE(n.contains(QStringLiteral("AGUA"), Qt::CaseInsensitive)) << n.toStdString();
}

TEST_F(CatalogueTest, EachHeaderClickReversesTheOrderAndAReloadGoesBackToCodes)
{
    CatalogueModel::PageSize = 40;
    view->Showdialog();
    QHeaderView *header = list()->horizontalHeader();
    // The highest and lowest prices among enabled items, which the first and second clicks on the
    // price column must put at the top.
    const Decimal top = Decimal::fromVariant(scalar("select max(Price) from VwWhItem where WhID = 1 and Enabled = 1"));
    const Decimal bottom = Decimal::fromVariant(scalar("select min(Price) from VwWhItem where WhID = 1 and Enabled = 1"));

    emit header->sectionClicked(2); // first click: descending
    EXPECT_EQ(cell(0, 2), top.toString());
    readAll();
    EXPECT_EQ(rows(), enabledItems(1)) << "every item, page after page";
    bool ordered = true;
    for (int r = 1; r < rows(); ++r)
        ordered = ordered && Decimal::parse(cell(r - 1, 2)) >= Decimal::parse(cell(r, 2));
    EXPECT_TRUE(ordered) << "prices sort as numbers";

    emit header->sectionClicked(2); // the next click reverses it
    EXPECT_EQ(cell(0, 2), bottom.toString());
    emit header->sectionClicked(1); // and the next again, on any column
    // After two clicks the order was ascending, so this third click, though on the name column,
    // makes it descending: row 0's name is at least row 1's.
    EXPECT_GE(cell(0, 1), cell(1, 1));

    // An empty search reloads the list, and a reload drops the header order.
    search(QString());
    EXPECT_EQ(cell(0, 0), QStringLiteral("000001")) << "a reload is in code order";
}

TEST_F(CatalogueTest, TheEditorOpensOnlyWithTheRightAndItsPriceShowsInTheListAtOnce)
{
    view->Showdialog();
    // The rights are taken away after the view has opened, so Return on the list meets a user with
    // neither the admin nor the price right.
    AppContext.IsAdmin = false;
    AppContext.CanEditItemPrice = false;
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Permission denied."), Ui::Icon::Error, {}}}));
    ui->messages.clear();

    AppContext.CanEditItemPrice = true;
    list()->setCurrentIndex(list()->model()->index(0, 0));
    ui->modalScripts.push_back([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Editar produto"));
        d.findChild<QLineEdit *>(QStringLiteral("TxtPrice"))->setText(QStringLiteral("170.50"));
        d.findChild<QPushButton *>(QStringLiteral("CmdSave"))->click();
    });
    QTest::keyClick(list(), Qt::Key_Return);
    // The queue is empty only if the editor opened and ran the script.
    EXPECT_TRUE(ui->modalScripts.empty());
    // The typed 170.50 shows as 170.5, with no reload between the save and this check.
    EXPECT_EQ(rowCells(0), (QStringList{"000001", "AGUA MINERAL 33CL", "170.5", "LOJA CENTRAL"})) << "without a reload";
    EXPECT_EQ(Decimal::fromVariant(scalar("select Price from Wh_Item where WhID = 1 and ItemID = 1")).toFixed(2),
              QStringLiteral("170.50"));
    // The price change is recorded once for item 1 in warehouse 1, from the demo's 155 to the new
    // 170.5.
    Recordset changed = query("select * from ReadChangedPrices() where ItemID = 1 and WhID = 1");
    ASSERT_EQ(changed.recordCount(), 1);
    changed.moveFirst();
    EXPECT_EQ(changed.decimal("OldPrice"), Decimal(155));
    EXPECT_EQ(changed.decimal("NewPrice").toString(), QStringLiteral("170.5"));
    // a reload shows the same figure
    search(QString());
    EXPECT_EQ(cell(0, 2), QStringLiteral("170.5"));
}

TEST_F(CatalogueTest, LabelsPrintTheSelectedItemsWithTheWarehousesPrices)
{
    view->Showdialog();
    list()->clearSelection();
    // With no row selected, printing stops at the warning.
    view->PrintLabel();
    EXPECT_EQ(ui->messages,
              (QList<TestUi::Message>{{QStringLiteral("Por favor seleciona produto."), Ui::Icon::Warning, {}}}));

    // Items 12, 15 and 20 have the codes 000012, 000015 and 000020, checked in the PDF text below.
    selectRowsOf({12, 15, 20});
    QTemporaryDir out;
    const QString pdf = QDir(out.path()).filePath(QStringLiteral("labels.pdf"));
    // The queued file name is what the export answers when it asks where to write the PDF.
    ui->files.push_back(pdf);
    QString text;
    ui->modalScripts.push_back([&](QDialog &dialog) {
        ASSERT_NE(qobject_cast<QPrintPreviewDialog *>(&dialog), nullptr);
        dialog.findChild<QAction *>(QStringLiteral("ExportPdfAction"))->trigger();
        // The PDF's text is read inside the script, once the export has written it.
        text = PdfText(pdf);
    });
    view->PrintLabel();
    for (const char *code : {"000012", "000015", "000020"})
        EXPECT_TRUE(text.contains(QLatin1String(code))) << code << "\n" << text.toStdString();
    // Item 13 lies between the selected rows and must not be printed.
    EXPECT_FALSE(text.contains(QStringLiteral("000013")));
}

TEST_F(CatalogueTest, TheStockListIsForAdministrators)
{
    view->Showdialog();
    AppContext.IsAdmin = false;
    // Command1 is the button for the stock list.
    view->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Noa esta autorizado."), Ui::Icon::Warning, {}}}));

    AppContext.IsAdmin = true;
    bool previewed = false;
    // previewed is true only when the dialog that opens is a print preview.
    ui->modalScripts.push_back([&](QDialog &dialog) { previewed = qobject_cast<QPrintPreviewDialog *>(&dialog) != nullptr; });
    view->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    EXPECT_TRUE(previewed) << ui->texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(CatalogueTest, WithoutAnActiveWarehouseTheListStaysEmpty)
{
    // Active is set to null, not 0, and still no warehouse counts as active.
    exec("update WH set Active = null");
    view->Showdialog();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("No active warehouse found."), Ui::Icon::Warning, {}}}));
}

} // namespace
