/*
 * Writes the master data file at the head office. Write creates the file's tables from the master
 * data layout, copies each entry of Tables from the office database into the file, and commits.
 * Each table and column here is one that MasterDataRefresh stages back at a shop under the same
 * name, so the two lists must change together. Unlike the item export, Write sets no cancel flag
 * and reports no steps of its own; the job goes only to CopyToFile.
 */
#include "MasterDataFile.h"

#include "Adapter.h"
#include "ExchangeCopy.h"
#include "ExchangeFile.h"
#include "ExchangeLayouts.h"

namespace {

struct OfficeTable {
    const char *table;
    const char *source;
    QList<ColumnPair> columns;
};

// The office database has the file's tables and column names (db/office/).
QList<ColumnPair> same(std::initializer_list<const char *> names)
{
    // For example, same({"ID", "Name"}) gives {ID, ID} and {Name, Name}: the file column and the
    // office column share one name.
    QList<ColumnPair> pairs;
    for (const char *n : names)
        pairs << ColumnPair{QString::fromLatin1(n), QString::fromLatin1(n)};
    return pairs;
}

const QList<OfficeTable> Tables{
    {"Item", "select * from Item order by ID",
     same({"ID", "Code", "Name", "Description2", "Reference", "ColorID", "Pack", "Price", "Cost", "FamilyID", "Enabled",
           "Guarantee", "GuaranteeDays", "TaxID"})},
    {"Job", "select * from Job order by ID", same({"ID", "Name"})},
    {"Color", "select * from Color order by ID", same({"ID", "Name", "ColorData"})},
    {"Family", "select * from Family order by ID", same({"ID", "Name"})},
    {"MainAccount", "select * from MainAccount order by ID", same({"ID", "Name"})},
    {"Account", "select * from Account order by ID", same({"ID", "Name", "AccountTypeID", "Active"})},
    {"Warehouse", "select * from Warehouse order by ID", same({"ID", "Code", "Name", "MaxDiscount"})},
    {"Wh_Item", "select * from Wh_Item order by WhID, ItemID", same({"WhID", "ItemID", "QtD", "Custo", "Preco"})},
    {"ItemBarcode", "select * from ItemBarcode order by ID", same({"ID", "ItemID", "BarCode"})},
    {"Organisation", "select * from Organisation", same({"Name", "Contribuinte", "Logo"})},
    {"BankAccounts", "select * from BankAccounts order by ID", same({"ID", "BankName", "AccountNumber"})},
    {"TaxTableEntry", "select * from TaxTableEntry order by ID",
     same({"ID", "Codigo", "Tipo", "Descr", "Pais", "Percentagem", "Montante", "Expiration", "TaxTypeID"})},
    {"Config", "select ApplyIVA from Config", same({"ApplyIVA"})},
};

} // namespace

void MasterDataFile::Write(const QString &path, const QString &key, const QString &templatePath, Adapter &office,
                           ExchangeJob *job)
{
    NewExchangeFile out(path, key, templatePath);
    ExchangeFile &file = out.file();
    file.createTables(ExchangeLayouts::MasterDataFile());
    for (const OfficeTable &t : Tables) {
        // Organisation and Config are read in no set order; the other tables are read by key.
        Recordset rows = office.query(Sql(t.source));
        // An empty office table is skipped, leaving its file table empty.
        if (rows.recordCount() == 0)
            continue;
        CopyToFile(file, QString::fromLatin1(t.table), rows, t.columns, job);
    }
    // Until this point the file sits under a temporary name, so a failure earlier leaves nothing
    // at path.
    out.commit();
}
