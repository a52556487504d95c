/*
 * A modal dialog that lists, for one chosen day, each operator's summed invoice totals and opens a
 * detailed report for the operator who is double-clicked. Run() sets the day and shows the dialog.
 * Go queries Header joined to the user table and fills LV, storing each row's UserID in the first
 * column's UserRole. A double-click reads that ID back to build the report query. The day is read
 * from DtDate at each step, so a day changed after Go is the one the report uses.
 */
#include "FrmTotalByOperator.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "DbError.h"
#include "Ui.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

FrmTotalByOperator::FrmTotalByOperator(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmTotalByOperator"));
    setWindowTitle(QStringLiteral("Caixeras"));

    // These widgets are created without a parent. The layouts installed on this dialog reparent
    // them, so the dialog owns and deletes them.
    DtDate = new QDateEdit;
    DtDate->setObjectName(QStringLiteral("DtDate"));
    DtDate->setCalendarPopup(true);
    DtDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    Command2 = new QPushButton(QStringLiteral("Go"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setDefault(true);
    LV = new QTreeWidget;
    LV->setObjectName(QStringLiteral("LV"));
    // The list is flat, one level with no children, so the root decoration column is turned off.
    LV->setRootIsDecorated(false);
    LV->setHeaderLabels({QStringLiteral("Operador"), QStringLiteral("Total")});
    LV->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    LV->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    Command1 = new QPushButton(QStringLiteral("Close"));
    Command1->setObjectName(QStringLiteral("Command1"));

    auto *top = new QHBoxLayout;
    top->addWidget(DtDate, 1);
    top->addWidget(Command2);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Command1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LV, 1);
    layout->addLayout(bottom);
    resize(380, 320);

    connect(Command2, &QPushButton::clicked, this, &FrmTotalByOperator::Command2_Click);
    // The lambda adapts itemDoubleClicked(item, column) to LV_DblClick, which takes only the item.
    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { LV_DblClick(item); });
    // Close rejects the dialog, which ends runModal with no result.
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmTotalByOperator::Run()
{
    DtDate->setDate(AppContext.BusinessDate);
    Ui::get().runModal(*this);
}

void FrmTotalByOperator::Command2_Click()
{
    // The list is cleared first, so a failed query leaves it empty instead of showing the previous
    // day's rows.
    LV->clear();
    Sql q;
    // Only invoice type 1 is summed. Grouping by both ID and name gives one row per operator,
    // sorted by name.
    q << R"(select h.UserID, u.Name as Operador, sum(h.Total) as Total from Header h join "user" u on h.UserID = u.ID)"
         " where h.InvoiceTypeID = 1 and h.Date = " << DtDate->date()
      << " group by h.UserID, u.Name order by u.Name";
    std::unique_ptr<Recordset> rs;
    QString err;
    if (!AppContext.Adapter->OpenData(rs, q, err))
        return; // the adapter has shown why
    try {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            auto *item = new QTreeWidgetItem(
                LV, {rs->text(QStringLiteral("Operador")), rs->decimal(QStringLiteral("Total")).toAmountText()});
            // The ID is kept as item data, so the double-click queries by UserID rather than by
            // the displayed name.
            item->setData(0, Qt::UserRole, toInt32(rs->number(QStringLiteral("UserID"))));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        // A failure while reading rows warns the user and then ends the whole program, not just
        // this dialog.
        Ui::get().endProgram();
    }
}

void FrmTotalByOperator::LV_DblClick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    Sql q;
    // The view rows are filtered by the stored UserID and the day currently in DtDate, ordered by
    // ID, and shown as report A012.
    q << "select * from VwVendaPorCaixa where UserID = " << item->data(0, Qt::UserRole).toInt()
      << " and Date = " << DtDate->date() << " order by ID";
    ShowReport(QStringLiteral("A012"), q);
}
