/*
 * Lets the user pick the simple or complex layout for one invoice or proforma and shows it in the
 * report preview. Run stores the document's ID and flags, resets the choice to Simple and shows
 * the dialog modally. Each OK click counts a print through DocumentPrint, then reportName and
 * statement turn the stored flags and the radio choice into a report name and a query for
 * ShowReport. Run must come first: until then the ID is 0 and the flags are false.
 */
#include "FrmInvoiceDisplayoption.h"

#include "BasReport.h"
#include "DocumentPrint.h"
#include "Ui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

FrmInvoiceDisplayoption::FrmInvoiceDisplayoption(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Invoice Display Option"));
    OptSimple = new QRadioButton(QStringLiteral("Simple"), this);
    OptSimple->setObjectName(QStringLiteral("OptSimple"));
    OptComplex = new QRadioButton(QStringLiteral("Complex (For Cars, Generators and Machines ....)"), this);
    OptComplex->setObjectName(QStringLiteral("OptComplex"));
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(OptSimple);
    layout->addWidget(OptComplex);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CmdOK, &QPushButton::clicked, this, &FrmInvoiceDisplayoption::CmdOK_Click);
}

void FrmInvoiceDisplayoption::Run(qint32 InvoiceID, bool IsOriginal, bool IsProforma)
{
    m_invoiceId = InvoiceID;
    m_isOriginal = IsOriginal;
    m_isProforma = IsProforma;
    // Every Run resets the choice, so a Complex selection from an earlier run does not carry over.
    OptSimple->setChecked(true);
    if (!parentWidget()) // owned by the active window: no task bar entry of its own
        setParent(QApplication::activeWindow(), windowFlags());
    Ui::get().runModal(*this);
}

// The proforma flag is tested before the original flag: with IsProforma true and Complex checked
// the result is PROFORMA_B, whatever IsOriginal holds.
QString FrmInvoiceDisplayoption::reportName() const
{
    const bool complex = OptComplex->isChecked();
    if (m_isProforma)
        return complex ? QStringLiteral("PROFORMA_B") : QStringLiteral("PROFORMA");
    if (m_isOriginal)
        return complex ? QStringLiteral("A003_B") : QStringLiteral("A003");
    return complex ? QStringLiteral("A002_B") : QStringLiteral("A002");
}

Sql FrmInvoiceDisplayoption::statement() const
{
    Sql sql;
    // The ID goes into the Sql as a value, not as text; proformas read VwProforma, everything else
    // VwFullInvoice.
    if (m_isProforma)
        sql << "select * from VwProforma where ID = " << m_invoiceId;
    else
        sql << "select * from VwFullInvoice where ID = " << m_invoiceId;
    return sql;
}

void FrmInvoiceDisplayoption::CmdOK_Click()
{
    // The dialog stays open: the other layout can be printed as well. Each print is counted,
    // so that only the first one prints as the original.
    DocumentPrint::count(m_isProforma ? DocumentPrint::Kind::Proforma : DocumentPrint::Kind::Invoice, m_invoiceId);
    // ShowReport returns only when the preview closes; the count above has already been recorded,
    // even if the report then fails to show.
    ShowReport(reportName(), statement());
}
