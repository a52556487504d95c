#pragma once

#include "DateRangeBrowser.h"
#include "MainCommands.h"


/// "Pedidos dos transferancias": the transfer orders of a date range; prints, exports and
/// opens them, and writes new ones. One window serves every opening.
class FrmIBTOrderViewer final : public DateRangeBrowser, public NewDocumentLauncher {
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
    void Search() override;
    /// "Imprimir": the selected order's "IBT_ORDER" report.
    void PrintSelected();
    /// "Exportar": the selected order to a file chosen by the user.
    void ExportSelected();

private:
    void openSelected();
    void edit(qint32 recordId);
    void onSaveComplete(qint32 recordId);
    void popupMenu() override;
};
