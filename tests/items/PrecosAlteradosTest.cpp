// The changed-prices window on the demo shop, whose data hold one recent price change.
#include "../db/DbCalls.h"
#include "FrmPrecosAlterados.h"
#include "TestDatabase.h"

#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>

namespace {

class PrecosAlteradosTest : public DemoDbTest {
protected:
    // Deleting through the QPointer does nothing when it is already null, as it is after the
    // window closed itself.
    void TearDown() override
    {
        delete window.data();
        DemoDbTest::TearDown();
    }
    int gridRows() { return window->findChild<QTableView *>(QStringLiteral("DG"))->model()->rowCount(); }
    // This guarded pointer resets to null when the window is destroyed, which the close test
    // relies on.
    QPointer<FrmPrecosAlterados> window;
};

TEST_F(PrecosAlteradosTest, ReopeningShowsTheSameWindowWithFreshRows)
{
    window = FrmPrecosAlterados::Open(nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Precos Alterados"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    const int before = scalar("select count(*) from ReadChangedPrices()").toInt();
    EXPECT_EQ(gridRows(), before);
    auto *grid = window->findChild<QTableView *>(QStringLiteral("DG"));
    QStringList headers;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        headers << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Codigo", "Codigo de barras", "Descricao", "Embalagem", "Armazem", "Preco antigo",
                                    "Preco novo", "Alterado em"}));
    // This is the pixel width of a 13-digit code in the grid's own font; both code columns must be
    // wider than it.
    const int thirteenDigits = grid->fontMetrics().horizontalAdvance(QStringLiteral("5601234000016"));
    for (int c : {0, 1})
        EXPECT_GT(grid->columnWidth(c), thirteenDigits) << headers.value(c).toStdString() << " shows a whole EAN-13";

    // A price change through AlterItem should add one row to the changed prices. Reopening must
    // return the same window object, yet with its rows reloaded.
    exec(callOf("AlterItem", {1, 2, QStringLiteral("000002"), QStringLiteral("AGUA MINERAL 50CL"), 1, 1, 999}));
    EXPECT_EQ(FrmPrecosAlterados::Open(nullptr), window.data());
    EXPECT_EQ(gridRows(), before + 1);
}

TEST_F(PrecosAlteradosTest, BothReportsRunEvenWithNoChangedPrices)
{
    exec("delete from PriceChange");
    window = FrmPrecosAlterados::Open(nullptr);
    EXPECT_EQ(gridRows(), 0);
    int previews = 0;
    // Two scripts are queued, one per report button. Each adds to the count only if the modal is a
    // print preview, so any other dialog leaves the count short.
    for (int i = 0; i < 2; ++i)
        ui->modalScripts.push_back([&](QDialog &d) { previews += qobject_cast<QPrintPreviewDialog *>(&d) != nullptr; });
    window->findChild<QPushButton *>(QStringLiteral("cmdprintlabel"))->click();
    window->findChild<QPushButton *>(QStringLiteral("cmdprintreport"))->click();
    EXPECT_EQ(previews, 2) << ui->texts().join(QLatin1Char('|')).toStdString();
    window->findChild<QPushButton *>(QStringLiteral("cmdclose"))->click();
    // The close button only schedules deletion; flushing the deferred deletes destroys the window
    // and nulls the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

} // namespace
