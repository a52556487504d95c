/*
 * Reads the till's items for a code, and the scale-label settings, into the shared AppContext.
 * TillScanStatement matches the code against both the item codes and the barcodes of the
 * warehouse's offered items. LookUpTillCode runs it through the shared adapter and turns each row
 * into a TillItem for the cart. LoadScaleSettings fills the two scale settings from Config unless
 * one is already set.
 */
#include "TillLookup.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "ItemOffer.h"
#include "NumberText.h"
#include "Recordset.h"

Sql TillScanStatement(qint32 whId, const QString &itemCode)
{
    Sql q;
    // RestQty is a fixed constant far above MaxLineQty, so every item found passes the scan's
    // stock check, and typed quantities are held only by the till's limit.
    q << "select ID, Code, Name, Price, IVAPercent, 1000000000 as RestQty from VwWhItem where WhID = " << whId << " and"
      << OfferedItem << " and ID in (select ID from Item where Code = " << itemCode
      << " union all select ItemID from ItemBarCode where BarCode = " << itemCode << ")";
    return q;
}

std::optional<QList<TillItem>> LookUpTillCode(qint32 whId, const QString &itemCode)
{
    if (!AppContext.Adapter)
        throw DbError(QStringLiteral("No DB connection were found."));
    std::unique_ptr<Recordset> rs;
    QString err;
    // A failed open gives nullopt, which the cart reports as LookupFailed without adding a message
    // of its own.
    if (!AppContext.Adapter->OpenData(rs, TillScanStatement(whId, itemCode), err))
        return std::nullopt;
    QList<TillItem> items;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        TillItem item;
        item.id = rs->value(QStringLiteral("ID")).toInt();
        item.code = rs->text(QStringLiteral("Code"));
        item.name = rs->text(QStringLiteral("Name"));
        item.price = rs->decimal(QStringLiteral("Price"));
        // When ApplyIVA is anything but 1 the percent is zero, so line amounts carry no tax.
        item.ivaPercent = AppContext.ApplyIVA == 1 ? rs->decimal(QStringLiteral("IVAPercent")) : Decimal();
        item.stock = rs->decimal(QStringLiteral("RestQty"));
        items.append(item);
    }
    return items;
}

void LoadScaleSettings()
{
    // Returns early when either setting is already set, so Config is queried again only while both
    // are still empty or zero.
    if (!AppContext.ElectronicBalanceStartCode.isEmpty() || AppContext.ElectronicBalanceLength != 0)
        return;
    try {
        Recordset rs = AppContext.Adapter->query("select ElectronicBalanceStartCode, ElectronicBalanceLength from Config");
        // With no Config row, both settings stay unset and every code stays an ordinary code.
        if (rs.recordCount() == 0)
            return;
        rs.moveFirst();
        AppContext.ElectronicBalanceStartCode = rs.text(QStringLiteral("ElectronicBalanceStartCode"));
        AppContext.ElectronicBalanceLength = toInt16(rs.number(QStringLiteral("ElectronicBalanceLength")));
    } catch (const std::exception &) {
        // Without them every code is an ordinary code.
    }
}
