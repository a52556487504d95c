#pragma once

#include <QDialog>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// "Reports Management": the report templates stored in the table Reports. Lists them, adds
/// one from a file, saves one to a file, replaces one's contents from a file, deletes one.
/// "Export All Reports" and "Synchronize Reports" belong to the head-office exchange, which
/// registers them with SetExchangeActions.
class FrmReports final : public QDialog {
    Q_OBJECT
public:
    using ExchangeAction = std::function<void(FrmReports &)>;

    explicit FrmReports(QWidget *parent = nullptr);
    FrmReports(const FrmReports &) = delete;
    FrmReports &operator=(const FrmReports &) = delete;

    /// Fills the list and shows the screen modally (main window, "Reports Manager").
    void Run();
    /// Reads the list again from the database.
    void FillList();

    /// "Add": a template from a file, stored under the file's name.
    void AddReport();
    /// "Save As": the selected template to a file.
    void SaveReportAs();
    /// "Update Locally": the selected template's contents replaced by a file's.
    void UpdateLocally();
    /// "Delete": the selected template, after asking.
    void DeleteReport();

    /// The head-office exchange's two actions; until they are set their buttons stay disabled.
    static void SetExchangeActions(ExchangeAction exportAll, ExchangeAction synchronize);

    /// The row ID of the selected entry; 0 when none is selected.
    [[nodiscard]] qint32 selectedId() const;

private:
    void Lv_ContextMenu(const QPoint &pos);
    [[nodiscard]] QTreeWidgetItem *selectedItem() const;
    /// Asks before a file's bytes go into the database; false for No.
    [[nodiscard]] static bool confirmUpload(const QString &path);
    /// The chosen file exists: "" otherwise (the action then ends silently).
    [[nodiscard]] static QString chooseExistingFile(const QString &title);

    QTreeWidget *Lv = nullptr;
    QMenu *MnuReportsOption = nullptr;
    QAction *MnuSaveReportAs = nullptr;
    QAction *MnuUpdateLocally = nullptr;
    QAction *MnuDelete = nullptr;
    QPushButton *CmdAdd = nullptr;
    QPushButton *CmdExport = nullptr;
    QPushButton *CmdSynchronize = nullptr;
};
