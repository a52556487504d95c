/*
 * Writes the item exchange file. Write creates the file's tables from the item layout, copies each
 * entry of Tables from the shop database into the file table it names, and commits. In each
 * ColumnPair the first name is the file's column and the second is the database's. Only Item,
 * Wh_Item and ItemBarcode rows are counted; the other tables are copied but not counted.
 */
#include "ItemExport.h"

#include "Adapter.h"
#include "ExchangeCopy.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"
#include "ExchangeLayouts.h"

namespace {

struct ItemFileTable {
    const char *table;
    const char *source;
    QList<ColumnPair> columns;
};

// The file's Wh_Item columns are whole numbers: stock, cost and price arrive rounded.
const QList<ItemFileTable> Tables{
    {"Item", "Select * from Item order by ID",
     {{"ID", "ID"}, {"Code", "Code"}, {"Name", "Name"}, {"Pack", "Pack"}, {"Price", "Price"}, {"Cost", "Cost"},
      {"FamilyID", "FamilyID"}, {"Enabled", "Enabled"}}},
    {"Job", "Select * from Job order by ID", {{"ID", "ID"}, {"Name", "Name"}}},
    {"Family", "Select * from Family order by ID", {{"ID", "ID"}, {"Name", "Name"}}},
    {"MainAccount", "Select * from AccountType order by ID", {{"ID", "ID"}, {"Name", "Name"}}},
    {"Account", "Select * from Account order by ID",
     {{"ID", "ID"}, {"Name", "Name"}, {"AccountTypeID", "AccounTypeID"}, {"Active", "Active"}}},
    {"Warehouse", "Select * from Wh order by ID", {{"ID", "ID"}, {"Code", "Code"}, {"Name", "Name"}}},
    {"Wh_Item", "Select * from Wh_Item order by WhID, ItemID",
     {{"WhID", "WhID"}, {"ItemID", "ItemID"}, {"Qtd", "Qty"}, {"Custo", "Cost"}, {"Preco", "Price"}}},
    {"ItemBarcode", "Select * from ItemBarCode order by ID", {{"ID", "ID"}, {"ItemID", "ItemID"}, {"Barcode", "BarCode"}}},
};

} // namespace

QString ItemExport::Counts::text() const
{
    // With items 12, prices 30 and barcodes 0 this gives "12 produtos, 30 precos, 0 codigos de
    // barras".
    return QStringLiteral("%1 produtos, %2 precos, %3 codigos de barras").arg(items).arg(prices).arg(barcodes);
}

ItemExport::Counts ItemExport::Write(const QString &path, const QString &key, const QString &templatePath, Adapter &adapter,
                                     ExchangeJob *job)
{
    if (job)
        job->step(QStringLiteral("A preparar o ficheiro"));
    // Until commit the file lives under a temporary name, so a throw from any later step leaves
    // nothing at path.
    NewExchangeFile out(path, key, templatePath);
    ExchangeFile &file = out.file();
    // Without a job, Write still runs, but it cannot be cancelled and reports no steps.
    if (job)
        file.setCancelFlag(&job->cancelFlag());
    file.createTables(ExchangeLayouts::ItemFile());
    Counts counts;
    for (const ItemFileTable &t : Tables) {
        Recordset rows = adapter.query(Sql(t.source));
        // An empty source table is skipped: its file table stays empty and its count stays 0.
        if (rows.recordCount() == 0)
            continue;
        const QString table = QString::fromLatin1(t.table);
        const qint64 n = CopyToFile(file, table, rows, t.columns, job);
        if (table == u"Item")
            counts.items = n;
        else if (table == u"Wh_Item")
            counts.prices = n;
        else if (table == u"ItemBarcode")
            counts.barcodes = n;
    }
    if (job)
        job->step(QStringLiteral("A gravar o ficheiro"));
    // Only after every table has been copied does the file take its final name.
    out.commit();
    return counts;
}
