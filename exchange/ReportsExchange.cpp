/*
 * Moves report templates between the Reports table and an exchange file protected by the settings
 * password. ExportAll writes every row into a new file, and Synchronize merges a file's rows into
 * the table by name. The two screen handlers ask the user for a path, run one of these on the
 * application's adapter and report the outcome in a message box.
 */
#include "ReportsExchange.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "ExchangeCopy.h"
#include "ExchangeFile.h"
#include "ExchangeLayouts.h"
#include "FrmReports.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "Ui.h"

void ReportsExchange::ExportAll(Adapter &adapter, const QString &path)
{
    // The file is opened with the exchange password from settings and the program folder's Export
    // template.
    NewExchangeFile out(path, Settings::exchangePassword(), ProgramFile(QStringLiteral("Export")));
    out.file().createTables(ExchangeLayouts::ReportsFile());
    Recordset rows = adapter.query("select *  From Reports order by ID");
    // If the table is empty, the file keeps its created Reports table with no rows. Each pair
    // names the file column first, so the table's Data column lands in the file's ReportData.
    if (rows.recordCount() > 0)
        CopyToFile(out.file(), QStringLiteral("Reports"), rows, {{"ID", "ID"}, {"Name", "Name"}, {"ReportData", "Data"}});
    out.commit();
}

int ReportsExchange::Synchronize(Adapter &adapter, const QString &path)
{
    auto file = ExchangeFile::open(path, Settings::exchangePassword());
    // Matching uses only Name and ReportData, so the IDs that ExportAll writes into the file are
    // never read here.
    ExchangeTableReader reader(*file, QStringLiteral("Reports"), {QStringLiteral("Name"), QStringLiteral("ReportData")});
    Recordset shop = adapter.query("Select * from reports");
    int written = 0;
    while (reader.next()) {
        const QString name = reader.value(QStringLiteral("Name")).toString();
        const QByteArray data = reader.value(QStringLiteral("ReportData")).toByteArray();
        bool found = false;
        // Each file row scans the whole shop recordset, so the work grows with file rows times
        // shop rows. When nothing matches, the cursor is left at eof, where addNew appends.
        for (shop.moveFirst(); !shop.eof(); shop.moveNext()) {
            if (shop.text(QStringLiteral("Name")).compare(name, Qt::CaseInsensitive) == 0) {
                found = true;
                break;
            }
        }
        // A row is skipped only when the name matches exactly, including case, and the stored
        // bytes are non-null and equal the file's. A shop name "VENDAS" meeting a file name
        // "Vendas" is rewritten with the file's spelling.
        if (found && shop.text(QStringLiteral("Name")) == name && shop.value(QStringLiteral("Data")).toByteArray() == data
            && !shop.isNull(QStringLiteral("Data")))
            continue;
        if (!found)
            shop.addNew();
        shop.setField(QStringLiteral("Name"), name);
        shop.setField(QStringLiteral("Data"), data);
        ++written;
    }
    // Changes go to the database in one batch after the loop, so a throw while the file is being
    // read sends none of them.
    if (shop.hasPendingChanges())
        shop.updateBatch();
    return written;
}

void ReportsExchange::ExportAllReports(FrmReports &screen)
{
    Q_UNUSED(screen);
    const QString path = Ui::get().saveFile(QStringLiteral("Exportar os relatorios..."));
    if (path.isEmpty())
        return;
    try {
        // Any std::exception, database and exchange errors included, becomes a warning, and the
        // success message is not shown.
        ExportAll(*AppContext.Adapter, path);
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        return;
    }
    Ui::get().message(QStringLiteral("Export report completed successfully."), Ui::Icon::Information);
}

void ReportsExchange::SynchronizeReports(FrmReports &screen)
{
    const QString path = Ui::get().openFile(QStringLiteral("Synchronize Reports..."));
    if (path.isEmpty())
        return;
    try {
        (void)Synchronize(*AppContext.Adapter, path);
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        Ui::get().endProgram();
    }
    screen.FillList();
    Ui::get().message(QStringLiteral("Report synchronizaition succeeded."), Ui::Icon::Information);
}
