#pragma once

#include "DateRangeBrowser.h"
#include "MainCommands.h"

class FrmExpenseEditor;
class QPushButton;

/// "Gastos": the expenses of a date range, the way into the expense editor. Today's expenses
/// are opened and corrected; the built-in administrator deletes with the Delete key. One window
/// serves every opening.
class FrmExpenseView final : public DateRangeBrowser, public NewDocumentLauncher {
    Q_OBJECT
public:
    explicit FrmExpenseView(QWidget *parent = nullptr);
    ~FrmExpenseView() override;
    FrmExpenseView(const FrmExpenseView &) = delete;
    FrmExpenseView &operator=(const FrmExpenseView &) = delete;

    /// The browser (a maximised child of the main window when there is one), made on the first
    /// call and reused afterwards; Showdialog has run on it.
    static FrmExpenseView *Open();

    /// Both dates to the business date, searches, shows the window in front.
    void Showdialog();
    /// The editor for a new expense.
    void LaunchNew() override;
    /// Lists the expenses of the range ("...").
    void Search() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    FrmExpenseEditor *editor();
    void clearList();
    void openSelected();
    void deleteSelected();

    QPushButton *Command1 = nullptr;
    FrmExpenseEditor *ObjExpense = nullptr;
};
