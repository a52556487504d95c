#pragma once

#include "Sql.h"

#include <QDialog>

class QDateEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// "Sales report option": warehouses and a span of days for the sales report "Rpt_Venda".
/// Operators other than the built-in administrator see the business day only once it is closed.
class FrmPrintOption final : public QDialog {
    Q_OBJECT
public:
    explicit FrmPrintOption(QWidget *parent = nullptr);
    FrmPrintOption(const FrmPrintOption &) = delete;
    FrmPrintOption &operator=(const FrmPrintOption &) = delete;

    /// Both dates to the business date, the active warehouses listed, shown modally.
    void Showdialog();
    /// Fills the screen without showing it; false (after the message) when the warehouses
    /// cannot be read.
    bool load();

    /// A warehouse's entry: the code cut or padded to 6 characters, then the name.
    [[nodiscard]] static QString EntryText(const QString &code, const QString &name);
    /// The grouped sales query for the chosen warehouses and days.
    [[nodiscard]] static Sql SalesQuery(const QList<qint32> &whIds, const QDate &from, const QDate &to);

    QDateEdit *Dt1 = nullptr;
    QDateEdit *Dt2 = nullptr;
    QTreeWidget *Lv = nullptr;
    QPushButton *CmdOK = nullptr;
    QPushButton *CmdCancel = nullptr;

private:
    void Dt1_Change();
    void Lv_ItemCheck(QTreeWidgetItem *item);
    void CmdOK_Click();

    bool m_filling = false;
};
