#pragma once

#include "Sql.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QPushButton;

/// The small dialog that moves a stored invoice to another warehouse or job: a list, "OK" and
/// "Cancel". Only an invoice of the current business date may be moved.
class FrmChangeInvoiceField : public QDialog {
    Q_OBJECT
public:
    /// Reads the invoice's date and current value, fills the list, shows the dialog modally.
    void Showdialog(qint32 InvID);

protected:
    /// `column` is the Header column the dialog changes (WhID, JobID); `listSql` fills the list.
    FrmChangeInvoiceField(const QString &caption, const char *listName, const char *column, Sql listSql,
                          QWidget *parent);
    /// Raised with the chosen entry's name after a successful change.
    virtual void Changed(const QString &name) = 0;

    QComboBox *List = nullptr;

private:
    void CmdOK_Click();

    QPushButton *CmdOK = nullptr;
    QPushButton *CmdCancel = nullptr;
    const char *m_column;
    Sql m_listSql;
    qint32 m_invoiceId = 0;
    QDate m_invoiceDate;
};

/// "Alterar Nav": another warehouse for the invoice (its goods move with it).
class FrmChangeNav final : public FrmChangeInvoiceField {
    Q_OBJECT
public:
    explicit FrmChangeNav(QWidget *parent = nullptr);
signals:
    void NavChanged(const QString &NewNav);

protected:
    void Changed(const QString &name) override { emit NavChanged(name); }
};

/// "Modar job": another job for the invoice.
class FrmChangeJob final : public FrmChangeInvoiceField {
    Q_OBJECT
public:
    explicit FrmChangeJob(QWidget *parent = nullptr);
signals:
    void JobChanged(const QString &NewJob);

protected:
    void Changed(const QString &name) override { emit JobChanged(name); }
};
