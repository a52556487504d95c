/*
 * A non-modal window listing the items whose prices changed, kept as a single instance in
 * TheWindow. Each Showdialog reads the server function ReadChangedPrices again with readable
 * column names into a RecordsetModel grid, widens the two code columns, centres the window on its
 * owner the first time and brings it forward. The two print buttons pass report names with a
 * statement over the same function.
 */
#include "FrmPrecosAlterados.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasReport.h"
#include "RecordsetModel.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// With WA_DeleteOnClose, closing deletes the window and clears this pointer, so the next Open
// builds a fresh one.
QPointer<FrmPrecosAlterados> TheWindow;
// Named once here because both print buttons build their statement from it.
constexpr const char *ChangedPrices = "ReadChangedPrices";
} // namespace

FrmPrecosAlterados::FrmPrecosAlterados(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPrecosAlterados"));
    setWindowTitle(QStringLiteral("Precos Alterados"));
    setModal(false);

    m_rows = new RecordsetModel(this);
    DG = new QTableView(this);
    DG->setObjectName(QStringLiteral("DG"));
    DG->setModel(m_rows);
    DG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DG->setSelectionBehavior(QAbstractItemView::SelectRows);
    DG->verticalHeader()->setDefaultSectionSize(DG->fontMetrics().height() + 6);
    cmdclose = new QPushButton(QStringLiteral("Close"), this);
    cmdclose->setObjectName(QStringLiteral("cmdclose"));
    cmdprintreport = new QPushButton(QStringLiteral("Print report"), this);
    cmdprintreport->setObjectName(QStringLiteral("cmdprintreport"));
    cmdprintlabel = new QPushButton(QStringLiteral("Print label"), this);
    cmdprintlabel->setObjectName(QStringLiteral("cmdprintlabel"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdprintlabel);
    buttons->addWidget(cmdprintreport);
    buttons->addStretch();
    buttons->addWidget(cmdclose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DG);
    layout->addLayout(buttons);
    setFixedSize(900, 480);

    connect(cmdclose, &QPushButton::clicked, this, &QDialog::close);
    // The reports get a statement built from the function name, not the grid's query with its
    // renamed columns.
    connect(cmdprintlabel, &QPushButton::clicked, this, [] { ShowReport(QStringLiteral("A009"), Sql::text(QString::fromLatin1(ChangedPrices))); });
    connect(cmdprintreport, &QPushButton::clicked, this, [] { ShowReport(QStringLiteral("A010"), Sql::text(QString::fromLatin1(ChangedPrices))); });
}

FrmPrecosAlterados *FrmPrecosAlterados::Open(QWidget *owner)
{
    if (!TheWindow) {
        TheWindow = new FrmPrecosAlterados(owner);
        TheWindow->setAttribute(Qt::WA_DeleteOnClose);
        // Not shown in the task bar: a tool window of its owner.
        if (owner)
            TheWindow->setWindowFlag(Qt::Tool);
    }
    // Every Open reads the rows again, even when the window was already open.
    TheWindow->Showdialog();
    return TheWindow;
}

void FrmPrecosAlterados::Showdialog()
{
    std::unique_ptr<Recordset> rs;
    QString error;
    // A failure leaves the grid empty; the adapter has shown it.
    // The columns a person reads, under names a person reads.
    if (AppContext.Adapter
        && AppContext.Adapter->OpenData(rs,
                                        R"(select Code as "Codigo", BarCode as "Codigo de barras", Name as "Descricao",)"
                                        R"( Pack as "Embalagem", Wh as "Armazem", OldPrice as "Preco antigo",)"
                                        R"( NewPrice as "Preco novo", ChangedAt as "Alterado em" from ReadChangedPrices())",
                                        error))
        m_rows->setRecordset(std::move(*rs));
    else
        m_rows->setRecordset(Recordset());
    // Sizes the columns to their contents before the code columns get their minimum width below.
    DG->resizeColumnsToContents();
    // A code or barcode of 13 digits shows whole, whatever rows are in view.
    const int codeWidth = DG->fontMetrics().horizontalAdvance(QStringLiteral("8888888888888")) + 16;
    // Columns 0 and 1 are Codigo and Codigo de barras in the select above; a failed read leaves
    // fewer columns, and the check skips them. Example: a column sized to 90 with a code width of
    // 120 becomes 120, while one of 150 stays 150.
    for (int c : {0, 1})
        if (c < m_rows->columnCount())
            DG->setColumnWidth(c, std::max(DG->columnWidth(c), codeWidth));
    // Centred only when the window is not yet visible, so a window the user has moved stays where
    // it is on later opens.
    if (parentWidget() && !isVisible())
        move(parentWidget()->window()->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}
