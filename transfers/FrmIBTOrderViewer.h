#pragma once

#include "MainCommands.h"

#include <QWidget>

class QDateEdit;
class QTreeWidget;

/// "Pedidos dos transferancias": the transfer orders of a date range; prints, exports and
/// opens them, and writes new ones. One window serves every opening.
class FrmIBTOrderViewer final : public QWidget, public NewDocumentLauncher {
    Q_OBJECT
public:
    explicit FrmIBTOrderViewer(QWidget *parent = nullptr);
    ~FrmIBTOrderViewer() override;
    FrmIBTOrderViewer(const FrmIBTOrderViewer &) = delete;
    FrmIBTOrderViewer &operator=(const FrmIBTOrderViewer &) = delete;

    /// The browser (a maximised child of the main window when there is one), made on the first
    /// call and reused; Showdialog has run on it.
    static FrmIBTOrderViewer *Open();

    /// Both dates to the business date, lists the orders, shows the window in front.
    void Showdialog();
    /// The editor for a new order.
    void LaunchNew() override;
    /// Lists the orders of the range.
    void Search();
    /// "Imprimir": the selected order's "IBT_ORDER" report.
    void PrintSelected();
    /// "Exportar": the selected order to a file chosen by the user.
    void ExportSelected();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] qint32 selectedOrder() const; ///< 0 when no entry is selected
    void openSelected();
    void edit(qint32 recordId);
    void onSaveComplete(qint32 recordId);
    void popupMenu();

    QDateEdit *DtFrom = nullptr;
    QDateEdit *DtTo = nullptr;
    QTreeWidget *Lv = nullptr;
};
