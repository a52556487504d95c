#pragma once

#include "InvoiceCorrection.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

/// "Nota de crédito": a credit note for chosen lines and quantities of a sale ("rectificação").
/// Each line shows what was invoiced and what earlier credit notes took back; the quantity to
/// take back is typed per line, and the credit note's total follows by the line rule.
class FrmCreditNote final : public QDialog {
    Q_OBJECT
public:
    explicit FrmCreditNote(QWidget *parent = nullptr);
    FrmCreditNote(const FrmCreditNote &) = delete;
    FrmCreditNote &operator=(const FrmCreditNote &) = delete;

    enum Column { ColCode, ColName, ColInvoiced, ColCredited, ColQty, ColPrice, ColIVA, ColTotal };

    /// Shows the lines of sale `invoiceId` (number `invoiceNo`) modally. The credit note's ID
    /// once issued; 0 when none was.
    qint32 Showdialog(qint32 invoiceId, const QString &invoiceNo);

    QTableWidget *LvLines = nullptr;
    QLineEdit *TxtReason = nullptr;
    QLineEdit *TxtTotal = nullptr;
    QPushButton *CmdIssue = nullptr;
    QPushButton *CmdCancel = nullptr;

private:
    void QtyEdited(int row, int column);
    void Recalculate();
    void CmdIssue_Click();

    qint32 m_invoiceId = 0;
    qint32 m_issued = 0;
    QList<CreditLine> m_lines;
    bool m_filling = false;
};
