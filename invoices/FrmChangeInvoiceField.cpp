/*
 * A modal dialog that moves a stored invoice to another value of one Header column, chosen from a
 * combo list filled by a query. Each subclass fixes the caption, the column and the list query,
 * and turns a successful change into its own signal through Changed. Showdialog must run first: it
 * records the invoice ID and date and preselects the invoice's current value. OK writes the change
 * through SendInvoiceCorrection only for an invoice of the business date.
 */
#include "FrmChangeInvoiceField.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "InvoiceCorrection.h"
#include "Recordset.h"
#include "Ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Only the `column` pointer is kept, not a copy of its text, so it must outlive the dialog. The
// string literals passed by the subclasses do.
FrmChangeInvoiceField::FrmChangeInvoiceField(const QString &caption, const char *listName, const char *column,
                                             Sql listSql, QWidget *parent)
    : QDialog(parent), m_column(column), m_listSql(std::move(listSql))
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    List = new QComboBox(this);
    List->setObjectName(QLatin1String(listName));
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(List);
    layout->addLayout(buttons);
    connect(CmdOK, &QPushButton::clicked, this, &FrmChangeInvoiceField::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmChangeInvoiceField::Showdialog(qint32 InvID)
{
    m_invoiceId = InvID;
    QString error;
    std::unique_ptr<Recordset> rs;
    Sql header;
    header << "select * from Header where ID = " << InvID;
    QVariant current;
    // The current value is read only when the Header row exists. Otherwise `current` stays an
    // invalid QVariant.
    if (AppContext.Adapter->OpenData(rs, header, error) && rs->recordCount() > 0) {
        rs->moveFirst();
        m_invoiceDate = rs->value(QStringLiteral("Date")).toDate();
        current = rs->value(QString::fromLatin1(m_column));
    }
    List->clear();
    // Each entry shows the row's Name and carries its ID as item data, and OK writes that ID into
    // the column.
    if (AppContext.Adapter->OpenData(rs, m_listSql, error)) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            List->addItem(rs->text(QStringLiteral("Name")), rs->value(QStringLiteral("ID")));
    }
    // The entry matching the invoice's current column value is preselected through FindComboIndex.
    List->setCurrentIndex(FindComboIndex(List, current));
    Ui::get().runModal(*this);
}

void FrmChangeInvoiceField::CmdOK_Click()
{
    // The date is checked at OK rather than at opening, so an older invoice can still be viewed
    // but not changed.
    if (m_invoiceDate != AppContext.BusinessDate) {
        Ui::get().message(QStringLiteral("Noa tem permissaos."), Ui::Icon::Warning);
        return;
    }
    // The index is -1 when the list query returned no rows.
    if (List->currentIndex() < 0) {
        Ui::get().message(QStringLiteral("Selectiona nav."), Ui::Icon::Warning);
        return;
    }
    Sql update;
    // The column name goes through Sql::text and the value is the chosen ID. For example, picking
    // warehouse 3 for invoice 50 sets WhID to 3 on Header row 50.
    update << "update Header set " << Sql::text(QString::fromLatin1(m_column)) << " = " << List->currentData().toInt()
           << " where ID = " << m_invoiceId;
    QString error;
    if (!SendInvoiceCorrection(update, error)) {
        Ui::get().message(QStringLiteral("Operacao falhou."), Ui::Icon::Error);
        return;
    }
    Ui::get().message(QStringLiteral("Ja... "), Ui::Icon::Information);
    // Changed runs before accept, so the subclass signal is emitted while the dialog is still
    // open.
    Changed(List->currentText());
    accept();
}

// "Nav" is the warehouse: the list holds only active warehouses, and the change is written to
// WhID.
FrmChangeNav::FrmChangeNav(QWidget *parent)
    : FrmChangeInvoiceField(QStringLiteral("Alterar Nav"), "CboNav", "WhID", "select * from WH where Active = 1 order by ID",
                            parent)
{
    setObjectName(QStringLiteral("FrmChangeNav"));
}

// The list holds every job, and the change is written to JobID.
FrmChangeJob::FrmChangeJob(QWidget *parent)
    : FrmChangeInvoiceField(QStringLiteral("Modar job"), "CboJob", "JobID", "select * from Job order by ID", parent)
{
    setObjectName(QStringLiteral("FrmChangeJob"));
}
