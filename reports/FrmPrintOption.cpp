/*
 * A modal dialog for the sales report Rpt_Venda: the user picks a span of dates and one or more
 * active warehouses, and OK builds a grouped sales query and shows the report. Showdialog calls
 * load, which sets both dates to the business date and fills the list with checkable warehouse
 * entries that carry their ID in UserRole. The m_filling flag keeps Lv_ItemCheck from reacting
 * while the list is built. CmdOK_Click refreshes PreventTransactions from Config, stops spans that
 * include the business day for users other than ID 1, collects the checked IDs and calls
 * SalesQuery.
 */
#include "FrmPrintOption.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "Ui.h"

#include <algorithm>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QDateEdit *datePicker(const char *name)
{
    auto *picker = new QDateEdit;
    picker->setObjectName(QString::fromLatin1(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return picker;
}

} // namespace

FrmPrintOption::FrmPrintOption(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmPrintOption"));
    setWindowTitle(QStringLiteral("Sales report option"));

    Dt1 = datePicker("Dt1");
    Dt2 = datePicker("Dt2");
    Lv = new QTreeWidget;
    Lv->setObjectName(QStringLiteral("Lv"));
    Lv->setHeaderHidden(true);
    Lv->setRootIsDecorated(false);
    Lv->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // codes of 6 characters line the names up
    CmdOK = new QPushButton(QStringLiteral("OK"));
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("Cancel"));
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));

    auto *dates = new QFormLayout;
    dates->addRow(QStringLiteral("De data"), Dt1);
    dates->addRow(QStringLiteral("Ate data"), Dt2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addWidget(Lv, 1);
    layout->addLayout(buttons);
    resize(420, 360);

    connect(Dt1, &QDateEdit::dateChanged, this, &FrmPrintOption::Dt1_Change);
    connect(Lv, &QTreeWidget::itemChanged, this, &FrmPrintOption::Lv_ItemCheck);
    connect(CmdOK, &QPushButton::clicked, this, &FrmPrintOption::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject); // Escape too
}

QString FrmPrintOption::EntryText(const QString &code, const QString &name)
{
    // Pads with six spaces, then keeps six characters: "AB" becomes "AB" plus four spaces before
    // the name, and "ABCDEFGH" is cut to "ABCDEF".
    return (code + QStringLiteral("      ")).left(6) + name;
}

void FrmPrintOption::Showdialog()
{
    if (load())
        Ui::get().runModal(*this);
}

bool FrmPrintOption::load()
{
    // Changing Dt1 fires Dt1_Change, which for operators without the span right copies the date to
    // Dt2 as well.
    Dt1->setDate(AppContext.BusinessDate);
    Dt2->setDate(AppContext.BusinessDate);
    // setCheckState below emits itemChanged for each new entry; the flag keeps Lv_ItemCheck from
    // selecting them while the list is filled.
    m_filling = true;
    Lv->clear();
    std::unique_ptr<Recordset> rs;
    QString err;
    // abs(Active) = 1 accepts rows whose Active is 1 or -1.
    if (!AppContext.Adapter->OpenData(rs, "select * from WH where abs(Active) = 1 order by ID", err)) {
        // Cleared on both exits, so the user's later checks are handled again.
        m_filling = false;
        Ui::get().message(QStringLiteral("Can not load active warehouses.\r\n") + err, Ui::Icon::Error);
        return false;
    }
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        auto *item = new QTreeWidgetItem(
            Lv, {EntryText(rs->text(QStringLiteral("Code")), rs->text(QStringLiteral("Name")))});
        item->setData(0, Qt::UserRole, toInt32(rs->number(QStringLiteral("ID"))));
        item->setCheckState(0, Qt::Unchecked);
    }
    m_filling = false;
    return true;
}

void FrmPrintOption::Dt1_Change()
{
    // Without the span right an operator reports on one day at a time.
    if (!AppContext.IsAdmin && !AppContext.ViewSalesFromDateToDate)
        Dt2->setDate(Dt1->date());
}

void FrmPrintOption::Lv_ItemCheck(QTreeWidgetItem *item)
{
    if (m_filling)
        return;
    // Checking a box also makes its row the only selected and the current one.
    Lv->clearSelection();
    item->setSelected(true);
    Lv->setCurrentItem(item);
}

Sql FrmPrintOption::SalesQuery(const QList<qint32> &whIds, const QDate &from, const QDate &to)
{
    Sql q;
    // The dates appear twice: as the text columns FromDate and ToDate in every row, and as the
    // bounds of the Date filter.
    q << "select " << DateText(from) << "::text as FromDate, " << DateText(to)
      << "::text as ToDate, ARMAZEM, Job, Family, Code, Descr, Pack, SellingPrice, sum(Qty) as QTY"
         " from VwRelatorioDeVenda where WHID in (";
    // IDs are joined with commas, for example 3, 7, 12 gives "in (3, 7, 12)"; CmdOK_Click only
    // calls this with at least one ID.
    for (qsizetype i = 0; i < whIds.size(); ++i)
        q << (i ? ", " : "") << whIds[i];
    // between includes both ends, so the same date in both pickers reports exactly that day.
    q << ") and Date between " << from << " and " << to
      << " group by ARMAZEM, Job, Family, Code, Descr, Pack, SellingPrice"
         " order by ARMAZEM, Job, Family, Code, SellingPrice";
    return q;
}

void FrmPrintOption::CmdOK_Click()
{
    std::unique_ptr<Recordset> rs;
    QString err;
    // Read again on each OK, so a change made elsewhere takes effect without reopening the dialog;
    // if the query fails or Config has no row, the previous value stays.
    if (AppContext.Adapter->OpenData(rs, "select coalesce(PreventTransactions, 0) as PreventTransactions from Config",
                                     err)
        && !rs->eof())
        AppContext.PreventTransactions = rs->number(QStringLiteral("PreventTransactions")) != 0;

    // The open day's sales are the built-in administrator's only, until the day is closed: a span
    // that takes in the business day anywhere, not only at its ends.
    const QDate from = std::min(Dt1->date(), Dt2->date()), to = std::max(Dt1->date(), Dt2->date());
    // With a business date of 10/05 and a span from 08/05 to 12/05, a user other than ID 1 is
    // stopped while PreventTransactions is false; a span from 01/05 to 09/05 passes.
    if (AppContext.UserID != 1 && !AppContext.PreventTransactions && from <= AppContext.BusinessDate
        && AppContext.BusinessDate <= to) {
        Ui::get().message(QStringLiteral("Diaria noa esta fechada ahinda."), Ui::Icon::Warning);
        return;
    }
    QList<qint32> whIds;
    // The warehouse ID comes from UserRole, set in load, not from the code shown in the entry.
    for (int i = 0; i < Lv->topLevelItemCount(); ++i)
        if (Lv->topLevelItem(i)->checkState(0) == Qt::Checked)
            whIds << Lv->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    if (whIds.isEmpty()) {
        Ui::get().message(QStringLiteral("Por favor seleciona armazem."), Ui::Icon::Information);
        return;
    }
    ShowReport(QStringLiteral("Rpt_Venda"), SalesQuery(whIds, Dt1->date(), Dt2->date()));
}
