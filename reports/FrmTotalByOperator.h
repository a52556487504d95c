#pragma once

#include <QDialog>

class QDateEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The sales invoices' total of each operator for one day; a double-click shows that
/// operator's sales in the report "A012".
class FrmTotalByOperator final : public QDialog {
    Q_OBJECT
public:
    explicit FrmTotalByOperator(QWidget *parent = nullptr);
    FrmTotalByOperator(const FrmTotalByOperator &) = delete;
    FrmTotalByOperator &operator=(const FrmTotalByOperator &) = delete;

    /// The day set to the business date, the list empty, shown modally.
    void Run();

    /// "Go": the totals of the day in DtDate.
    void Command2_Click();
    /// Shows the entry's sales of the day in DtDate; nothing without an entry.
    void LV_DblClick(QTreeWidgetItem *item);

    QDateEdit *DtDate = nullptr;
    QPushButton *Command2 = nullptr;
    QTreeWidget *LV = nullptr;
    QPushButton *Command1 = nullptr;
};
