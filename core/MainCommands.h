#pragma once

#include "Sql.h"

#include <QString>
#include <functional>

class QWidget;

/// The screens of other subsystems as the main window and the login reach them.
///
/// Core never includes another subsystem's screen: the program registers an opener per public
/// operation at start (app/Startup.cpp) and the main window disables every command whose opener
/// is missing. Keys are the names of the operations they call.
namespace MainCommands {

inline constexpr const char *ItemView = "FrmItemView.Showdialog";
inline constexpr const char *InvoiceView = "FrmInvoiceView.Showdialog";
inline constexpr const char *ExpenseView = "FrmExpenseView.Showdialog";
inline constexpr const char *IBTOrderViewer = "FrmIBTOrderViewer.Showdialog";
inline constexpr const char *ProformaView = "FrmProformaView.Run";
inline constexpr const char *TotalByOperator = "FrmTotalByOperator.Run";
inline constexpr const char *Refresh = "FrmRefresh.Showdialog";
inline constexpr const char *Export = "FrmExport.Showdialog";
inline constexpr const char *ImportSale = "FrmImportSale.Showdialog";
inline constexpr const char *ExportItems = "FrmExportItems.Showdialog";
inline constexpr const char *ExportSaft = "FrmSaftExport.Showdialog"; ///< the tax authority's audit file
inline constexpr const char *PrecosAlterados = "FrmPrecosAlterados.Showdialog";
inline constexpr const char *POSOperator = "FrmPOSOperator.Showdialog"; ///< sale screen: menu "POS" and cashiers' login
inline constexpr const char *PrintOption = "FrmPrintOption.Showdialog";
inline constexpr const char *Reports = "FrmReports.Run";
inline constexpr const char *Config = "FrmConfig.Showdialog";
inline constexpr const char *Security = "FrmSecurity.Showdialog";
inline constexpr const char *Printer = "FrmPrinter.Run";
inline constexpr const char *AddItem = "FrmAddItem.Run"; ///< "Novo" on the item catalogue
inline constexpr const char *EInvoiceSetup = "FrmEInvoiceSetup.Showdialog"; ///< the AGT's service and series
inline constexpr const char *EInvoiceQueue = "FrmEInvoiceQueue.Showdialog"; ///< documents waiting for the AGT
/// After a login: this workstation's background sender of documents to the AGT, when it has one.
inline constexpr const char *AfterLogin = "EInvoiceService.Start";

using Command = std::function<void()>;
/// Shows a stored report; an empty query runs the template's own.
using ReportRunner = std::function<void(const QString &name, const Sql &sql)>;

/// Installs (or with an empty command removes) the opener for `key`.
void Register(const QString &key, Command command);
[[nodiscard]] bool IsRegistered(const QString &key);
/// Runs the opener; false when none is registered.
bool Run(const QString &key);

/// The report runner's ShowReport.
void SetShowReport(ReportRunner runner);
[[nodiscard]] bool HasShowReport();
/// False when no runner is installed.
bool ShowReport(const QString &name, const Sql &sql = {});

/// A panel of the main window's status bar (the AGT documents that wait), made by another
/// subsystem for the window that shows it.
using StatusPanel = std::function<QWidget *(QWidget *parent)>;
void SetStatusPanel(StatusPanel panel);
/// nullptr when none is installed.
[[nodiscard]] QWidget *MakeStatusPanel(QWidget *parent);

/// Forgets every opener (tests).
void Clear();

/// The closed day's summary (documents per series, payments, operators, IVA, returns).
inline constexpr const char *DaySummaryReport = "FECHO";

} // namespace MainCommands

/// Shows the summary of the business day just closed, the stored report "FECHO" on its own
/// query; a failure of the report is the runner's to tell, the day stays closed.
void PrintDaySummary();

/// A browser in the main window that starts a new document: "Novo" calls LaunchNew on the
/// active child window when its form name (objectName, e.g. "FrmInvoiceView") allows it.
class NewDocumentLauncher {
public:
    virtual ~NewDocumentLauncher() = default;
    virtual void LaunchNew() = 0;
};
