#include "Startup.h"

#include "BasReport.h"
#include "FrmAddItem.h"
#include "EInvoiceService.h"
#include "EInvoiceStatusPanel.h"
#include "FrmConfig.h"
#include "FrmEInvoiceQueue.h"
#include "FrmEInvoiceSetup.h"
#include "FrmExpenseView.h"
#include "FrmExport.h"
#include "FrmExportItems.h"
#include "FrmIBTOrderViewer.h"
#include "FrmImportSale.h"
#include "FrmInvoiceView.h"
#include "FrmItemView.h"
#include "FrmMain.h"
#include "FrmPOSOperator.h"
#include "FrmProformaView.h"
#include "FrmPrecosAlterados.h"
#include "FrmPrintOption.h"
#include "FrmPrinter.h"
#include "FrmRefresh.h"
#include "FrmSaftExport.h"
#include "FrmReports.h"
#include "FrmSecurity.h"
#include "FrmTotalByOperator.h"
#include "Main.h"
#include "MainCommands.h"
#include "ReportsExchange.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

void RegisterScreens()
{
    MainCommands::SetShowReport([](const QString &name, const Sql &sql) { ShowReport(name, sql); });
    MainCommands::Register(QString::fromLatin1(MainCommands::Reports), [] {
        FrmReports library(QApplication::activeWindow());
        library.Run();
    });
    // The sale screen: the main window's "POS" and a cashier's login. Every call is a new,
    // independent till that deletes itself when it closes.
    MainCommands::Register(QString::fromLatin1(MainCommands::POSOperator), [] {
        auto *till = new FrmPOSOperator;
        till->Showdialog();
    });
    // The invoice browser: one window, created by the first "Faturas" and brought back by the next.
    MainCommands::Register(QString::fromLatin1(MainCommands::InvoiceView), [] {
        static QPointer<FrmInvoiceView> view;
        if (!view) {
            view = new FrmInvoiceView;
            if (FrmMain *main = FrmMain::Instance())
                main->ShowChild(view)->showMaximized();
        }
        view->Showdialog();
        if (auto *window = qobject_cast<QMdiSubWindow *>(view->parentWidget()))
            window->mdiArea()->setActiveSubWindow(window);
    });
    // The configuration editor: the menu's "Configuraca" and LoadConfig when the exchange rate
    // is 0 (before anyone has logged in).
    MainCommands::Register(QString::fromLatin1(MainCommands::Config), [] {
        FrmConfig config(QApplication::activeWindow());
        config.Showdialog();
    });
    MainCommands::Register(QString::fromLatin1(MainCommands::Security), [] {
        FrmSecurity security(QApplication::activeWindow());
        security.Showdialog();
    });
    MainCommands::Register(QString::fromLatin1(MainCommands::PrintOption), [] {
        FrmPrintOption options(QApplication::activeWindow());
        options.Showdialog();
    });
    MainCommands::Register(QString::fromLatin1(MainCommands::TotalByOperator), [] {
        FrmTotalByOperator totals(QApplication::activeWindow());
        totals.Run();
    });
    // The item catalogue: one window, reused and reloaded by every opening.
    MainCommands::Register(QString::fromLatin1(MainCommands::ItemView), [] { FrmItemView::Open(); });
    MainCommands::Register(QString::fromLatin1(MainCommands::AddItem), [] {
        FrmAddItem add(QApplication::activeWindow());
        add.Run();
    });
    MainCommands::Register(QString::fromLatin1(MainCommands::PrecosAlterados), [] {
        QWidget *owner = FrmMain::Instance();
        FrmPrecosAlterados::Open(owner ? owner : QApplication::activeWindow());
    });
    // Expenses: one browser window, reused by the menu "Gastos" and the toolbar.
    MainCommands::Register(QString::fromLatin1(MainCommands::ExpenseView), [] { FrmExpenseView::Open(); });
    MainCommands::Register(QString::fromLatin1(MainCommands::IBTOrderViewer), [] { FrmIBTOrderViewer::Open(); });
    MainCommands::Register(QString::fromLatin1(MainCommands::ProformaView), [] { FrmProformaView::Open(); });
    // The head-office exchange: modeless screens owned by the main window, each deleted when it
    // closes.
    const auto modeless = [](auto *screen) {
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->Showdialog();
    };
    MainCommands::Register(QString::fromLatin1(MainCommands::Refresh),
                           [modeless] { modeless(new FrmRefresh(FrmMain::Instance())); });
    MainCommands::Register(QString::fromLatin1(MainCommands::Export),
                           [modeless] { modeless(new FrmExport(FrmMain::Instance())); });
    MainCommands::Register(QString::fromLatin1(MainCommands::ImportSale),
                           [modeless] { modeless(new FrmImportSale(FrmMain::Instance())); });
    MainCommands::Register(QString::fromLatin1(MainCommands::ExportItems),
                           [modeless] { modeless(new FrmExportItems(FrmMain::Instance())); });
    MainCommands::Register(QString::fromLatin1(MainCommands::ExportSaft), [] {
        FrmSaftExport screen(FrmMain::Instance());
        screen.Showdialog();
    });
    // Electronic invoicing with the AGT: its set-up, the documents that wait, the status bar's
    // word on them, and this workstation's sender after the login.
    MainCommands::Register(QString::fromLatin1(MainCommands::EInvoiceSetup), [] {
        FrmEInvoiceSetup setup(QApplication::activeWindow());
        setup.Showdialog();
    });
    MainCommands::Register(QString::fromLatin1(MainCommands::EInvoiceQueue), [] {
        FrmEInvoiceQueue queue(QApplication::activeWindow());
        queue.Showdialog();
    });
    MainCommands::SetStatusPanel([](QWidget *parent) { return new EInvoiceStatusPanel(parent); });
    MainCommands::Register(QString::fromLatin1(MainCommands::AfterLogin), [] { EInvoiceService::start(); });
    FrmReports::SetExchangeActions(&ReportsExchange::ExportAllReports, &ReportsExchange::SynchronizeReports);
    MainCommands::Register(QString::fromLatin1(MainCommands::Printer), [] {
        FrmPrinter printer(QApplication::activeWindow());
        printer.Run();
    });
}

int RunTillbook()
{
    RegisterScreens();
    Main();
    return QApplication::exec();
}
