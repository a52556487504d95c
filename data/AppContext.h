#pragma once

#include <QDate>
#include <QString>
#include <memory>

class Adapter;

/// The one process-wide record of server, operator, rights and loaded configuration.
/// Texts start "", numbers 0, flags false.
struct AppContextData {
    std::unique_ptr<::Adapter> Adapter; ///< created at the first server choice

    // Workstation and server.
    QString OfficeServer;
    QString ServerName;   ///< data source: host or host:port
    QString DatabaseName;
    QString ServerIP;
    QString LocalIP;
    QString DefaultPrinterName;
    QString ReportsPath;

    // Loaded configuration.
    qint16 ApplyIVA = 0;
    qint32 DefAccountID = 0;
    qint32 DefWHID = 0;
    QDate BusinessDate;
    QString CompanyName;
    QString Contribuinte;
    QString Address;
    QString Tel;
    QString Fax;
    double ExchangeRate = 0;
    bool Managed = false;
    bool ShowComplexInvoiceOption = false;
    bool PreventTransactions = false;
    QString ElectronicBalanceStartCode;
    qint16 ElectronicBalanceLength = 0;

    // Logged-in operator and rights.
    qint32 UserID = 0;
    QString UserName;
    bool IsCaixer = false;
    qint32 DefaultWhID = 0;
    double AllowMultiWh = 0;
    bool IsAdmin = false;
    bool CanEditItemPrice = false;
    bool CanEditInvoicePrice = false;
    bool CanEditItemInfo = false;
    bool CanMakeInvoice = false;
    bool CanMakeExpense = false;
    bool CanConfigure = false;
    bool ViewSalesFromDateToDate = false;
    bool CanAddNewItem = false;           ///< "Novo" on the item catalogue
    bool CanAddNewAccount = false;        ///< a new expense account from the expense editor
    bool UnlimitedDiscount = false;       ///< discounts beyond the warehouse's MaxDiscount
    bool CanConfirmOfficeInvoice = false; ///< "Facturar": a stored proforma becomes an invoice

    AppContextData();
    ~AppContextData();
    AppContextData(const AppContextData &) = delete;
    AppContextData &operator=(const AppContextData &) = delete;

    /// Back to the start values (tests start every case from here).
    void reset();
};

/// The process-wide context every screen reads.
extern AppContextData AppContext;
