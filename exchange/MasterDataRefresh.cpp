#include "MasterDataRefresh.h"

#include "Adapter.h"
#include "ExchangeFile.h"

namespace {

struct StagedTable {
    const char *file;
    const char *staging;
    const char *emptying; ///< nullptr: nothing is emptied first
    QList<ColumnPair> columns;
};

const QList<StagedTable> Tables{
    {"Item", "Tmp_Main_Svr_Items", nullptr,
     // The item file of another shop has the item's essentials only; what it lacks arrives empty,
     // and that file then stops at the colours.
     {{"ID", "ID"}, {"Code", "Code"}, {"Name", "Description1"}, {"Description2", "Description2", true},
      {"Reference", "Reference", true}, {"ColorID", "ColorID", true}, {"Pack", "Packing"}, {"Price", "Price1"},
      {"Cost", "CurrAvgCost"}, {"FamilyID", "ItemFamilyID"}, {"Enabled", "Enabled"}, {"Guarantee", "Guarantee", true},
      {"GuaranteeDays", "GuaranteeDays", true}, {"TaxID", "TaxID", true}}},
    {"Job", "Tmp_Main_Svr_Job", nullptr, {{"ID", "ID"}, {"Name", "Name"}}},
    {"Color", "Tmp_Main_Svr_Color", nullptr, {{"ID", "ID"}, {"Name", "Name"}, {"ColorData", "ColorData"}}},
    {"Family", "Tmp_Main_Svr_Family", nullptr, {{"ID", "ID"}, {"Name", "Name"}}},
    {"MainAccount", "Tmp_Main_Svr_Main_Account", nullptr, {{"ID", "ID"}, {"Name", "Name"}}},
    {"Account", "Tmp_Main_Svr_Account", nullptr,
     {{"ID", "ID"}, {"Name", "Name"}, {"AccountTypeID", "AccountTypeID"}, {"Active", "Enabled"}}},
    {"Warehouse", "Tmp_Main_Svr_Wh", nullptr,
     {{"ID", "ID"}, {"Code", "Code"}, {"Name", "Name"}, {"MaxDiscount", "MaxDiscount"}}},
    {"Wh_Item", "Tmp_Main_Svr_Wh_Item", "TRUNCATE TABLE Wh_Item",
     {{"WhID", "WhID"}, {"ItemID", "ItemID"}, {"QtD", "Qty"}, {"Custo", "Cost"}, {"Preco", "Price"}}},
    {"ItemBarcode", "Tmp_Main_Svr_ItemBarCode", "TRUNCATE TABLE Tmp_Main_Svr_ItemBarCode",
     {{"ID", "ID"}, {"ItemID", "ItemID"}, {"BarCode", "BarCode"}}},
    {"Organisation", "Tmp_Main_Svr_Organisaction", "TRUNCATE TABLE Tmp_Main_Svr_Organisaction",
     {{"Name", "Name"}, {"Contribuinte", "Contribuinte"}, {"Logo", "Logo"}}},
    {"BankAccounts", "Tmp_Main_Svr_BankAccounts", "TRUNCATE TABLE Tmp_Main_Svr_BankAccounts",
     {{"ID", "ID"}, {"BankName", "BankName"}, {"AccountNumber", "AccountNumber"}}},
    {"TaxTableEntry", "TaxTableEntry", "TRUNCATE TABLE TaxTableEntry",
     {{"ID", "ID"}, {"Codigo", "Codigo"}, {"Tipo", "Tipo"}, {"Descr", "Descr"}, {"Pais", "Pais"},
      {"Percentagem", "Percentagem"}, {"Montante", "Montante"}, {"Expiration", "Expiration"},
      {"TaxTypeID", "TaxTypeID"}}},
    {"Config", "_TmpImportedConfig", nullptr, {{"ApplyIVA", "ApplyIVA"}}},
};

// A chain's first refresh merges a million items: longer than an ordinary statement may run.
constexpr const char *LongMerge = "set local statement_timeout = '10min'";

} // namespace

bool MasterDataRefresh::Network(Adapter &adapter, const QString &officeServer, QString &error)
{
    Sql stage;
    stage << "call CreateRefreshTmpTables(1, " << officeServer << ")";
    qint32 ignored = 0;
    return adapter.Exec(QList<Sql>{Sql(LongMerge), stage, Sql("call RefreshMainData()")}, error, ignored, true, 5);
}

bool MasterDataRefresh::PrepareFile(Adapter &adapter, QString &error)
{
    qint32 ignored = 0;
    return adapter.Exec(Sql("call CreateRefreshTmpTables(0, null)"), error, ignored, false, 5);
}

void MasterDataRefresh::StageFile(ExchangeFile &file, Adapter &adapter, const CopyProgress &itemProgress)
{
    for (const StagedTable &t : Tables) {
        const QString table = QString::fromLatin1(t.file);
        QStringList required;
        for (const ColumnPair &c : t.columns)
            if (!c.optional)
                required << c.file;
        if (ExchangeTableReader(file, table, required).rowCount() == 0)
            continue;
        if (t.emptying) {
            QString error;
            qint32 ignored = 0;
            (void)adapter.Exec(Sql(t.emptying), error, ignored, true, 5); // result ignored, as ever
        }
        CopyFromFile(file, table, adapter, QString::fromLatin1(t.staging), t.columns,
                     table == u"Item" ? itemProgress : CopyProgress());
    }
}

bool MasterDataRefresh::Merge(Adapter &adapter, QString &error)
{
    qint32 ignored = 0;
    return adapter.Exec(QList<Sql>{Sql(LongMerge), Sql("call RefreshMainData()")}, error, ignored, true, 5);
}
