#pragma once

#include "Sql.h"

#include <QDialog>

class QPushButton;
class QRadioButton;

/// "Invoice Display Option": prints an invoice or a proforma in the simple or the detailed
/// ("complex") layout. Stays open after printing so that the other layout can follow.
class FrmInvoiceDisplayoption final : public QDialog {
    Q_OBJECT
public:
    explicit FrmInvoiceDisplayoption(QWidget *parent = nullptr);
    FrmInvoiceDisplayoption(const FrmInvoiceDisplayoption &) = delete;
    FrmInvoiceDisplayoption &operator=(const FrmInvoiceDisplayoption &) = delete;

    /// Remembers the document, selects "Simple" and shows the dialog modally. `InvoiceID` is a
    /// proforma's number when `IsProforma` is true (then `IsOriginal` does not matter).
    void Run(qint32 InvoiceID, bool IsOriginal, bool IsProforma);

    /// The report "OK" shows for the current choice ("A003", "A002_B", "PROFORMA"...).
    [[nodiscard]] QString reportName() const;
    /// The statement that selects the document for it.
    [[nodiscard]] Sql statement() const;

private:
    void CmdOK_Click();

    QRadioButton *OptSimple = nullptr;
    QRadioButton *OptComplex = nullptr;
    QPushButton *CmdOK = nullptr;
    qint32 m_invoiceId = 0;
    bool m_isOriginal = false;
    bool m_isProforma = false;
};
