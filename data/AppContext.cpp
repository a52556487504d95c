/*
 * Defines the single process-wide context and its reset. reset destroys the owned Adapter, leaving
 * the pointer null. It empties every text, sets every number to 0 and every flag to false, and
 * makes the business date a null QDate, so the record matches a newly constructed one.
 */
#include "AppContext.h"

#include "Adapter.h"

// The one definition of the extern declared in the header, built during static initialization
// before main runs.
AppContextData AppContext;

AppContextData::AppContextData() = default;
AppContextData::~AppContextData() = default;

void AppContextData::reset()
{
    Adapter.reset();
    OfficeServer.clear();
    ServerName.clear();
    DatabaseName.clear();
    ServerIP.clear();
    LocalIP.clear();
    DefaultPrinterName.clear();
    ReportsPath.clear();
    ApplyIVA = 0;
    DefAccountID = 0;
    DefWHID = 0;
    BusinessDate = QDate();
    CompanyName.clear();
    Contribuinte.clear();
    Address.clear();
    Tel.clear();
    Fax.clear();
    ExchangeRate = 0;
    Managed = false;
    ShowComplexInvoiceOption = false;
    PreventTransactions = false;
    ElectronicBalanceStartCode.clear();
    ElectronicBalanceLength = 0;
    UserID = 0;
    UserName.clear();
    IsCaixer = false;
    DefaultWhID = 0;
    AllowMultiWh = 0;
    IsAdmin = false;
    CanEditItemPrice = false;
    CanEditInvoicePrice = false;
    CanEditItemInfo = false;
    CanMakeInvoice = false;
    CanMakeExpense = false;
    CanConfigure = false;
    ViewSalesFromDateToDate = false;
    CanAddNewItem = false;
    CanAddNewAccount = false;
    UnlimitedDiscount = false;
    CanConfirmOfficeInvoice = false;
}
