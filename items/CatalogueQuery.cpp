#include "CatalogueQuery.h"

#include "ItemSearch.h"
#include "TypingRules.h"

#include <QStringList>

namespace {

/// The column a page is ordered by, and how a page continues after a row.
void orderAndContinue(Sql &q, int column, bool descending, const CatalogueRow *after)
{
    const char *cmp = descending ? " < " : " > ";
    const char *dir = descending ? " desc" : "";
    switch (column) {
    case ColCode: // codes are unique
        if (after)
            q << " and Code" << cmp << after->code;
        q << " order by Code" << dir;
        return;
    case ColName:
        if (after)
            q << " and (Name, ID)" << cmp << "(" << after->name << ", " << after->id << ")";
        q << " order by Name" << dir << ", ID" << dir;
        return;
    case ColPrice:
        // The price alone lets the warehouse's price index start at the row; the pair settles
        // the items of the same price.
        if (after)
            q << " and Price" << (descending ? " <= " : " >= ") << after->price << " and (Price, ID)" << cmp << "("
              << after->price << ", " << after->id << ")";
        q << " order by Price" << dir << ", ID" << dir;
        return;
    default: // every row shows the same warehouse: the order among them is the items'
        if (after)
            q << " and ID" << cmp << after->id;
        q << " order by ID" << dir;
        return;
    }
}

} // namespace

Sql CatalogueQuery::page(const CatalogueRow *after, int limit) const
{
    Sql q;
    q << "select ID, Code, Name, Price, Wh, 1000000000 as RestQty from VwWhItem where WhID = " << whId;
    q << ItemTextCondition(search, SearchesCodes(search) ? ItemTextIn::Code : ItemTextIn::Name);
    if (hideDisabled)
        q << " and Enabled = 1";
    orderAndContinue(q, sortColumn, descending, after);
    q << " limit " << limit;
    return q;
}

bool SearchesCodes(const QString &text) { return IsTypedNumber(text); }

Sql LabelStatement(const QList<qint32> &itemIds, qint32 whId)
{
    QStringList ids;
    for (const qint32 id : itemIds)
        ids << QString::number(id);
    // The identifiers are the list's own integers: the report gets them as the list it expects.
    Sql q;
    q << "SELECT Item.Code, Item.Name, Item.ID, Item.Pack, Wh_Item.Price FROM Item INNER JOIN Wh_Item"
         " ON Item.ID = Wh_Item.ItemID where Wh_Item.ItemID IN"
      << Sql::text(QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')'))
      << " and Wh_Item.WhID = " << whId;
    return q;
}

Sql StockListStatement(qint32 whId)
{
    Sql q;
    q << "Select * From (select ID, Code, Name, Price, Wh, dbo.FN_ITEM_CURRENT_STOCK(ID, WhID) As RestQty"
         " From VwWhItem WHERE WhID = "
      << whId << ") As MyData Where RestQty > 0";
    return q;
}
