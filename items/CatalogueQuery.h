#pragma once

#include "Decimal.h"
#include "Sql.h"

#include <QList>
#include <QString>

/// One row of the item catalogue: an item of the warehouse with its price there.
struct CatalogueRow {
    qint32 id = 0;
    QString code;
    QString name;
    Decimal price;
    QString wh;
};

/// The catalogue's columns, as the list shows them.
enum CatalogueColumn { ColCode, ColName, ColPrice, ColWh, CatalogueColumnCount };

/// What the catalogue lists, and in which order: the items of one warehouse whose code (when
/// the search box holds a number) or name (any other text, an empty one too) holds the search
/// text, enabled ones only while "Hide Disabled" is checked.
///
/// The list is read a page at a time in the order of one column; a page continues after the
/// last row shown (by the column's value, then the item's ID), so that every page comes
/// straight from an index however large the warehouse.
struct CatalogueQuery {
    qint32 whId = 0;
    QString search;
    bool hideDisabled = true;
    int sortColumn = ColCode;
    bool descending = false;

    /// The rows after `after` (the first page when it is null), at most `limit` of them.
    [[nodiscard]] Sql page(const CatalogueRow *after, int limit) const;
};

/// Whether the search box holds a number as a whole ("1203", "12.5"), so that it searches codes.
[[nodiscard]] bool SearchesCodes(const QString &text);

/// The shelf labels of items in a warehouse, for the report "A005": the identifiers as the
/// list "(12,15,20)", the warehouse bound.
[[nodiscard]] Sql LabelStatement(const QList<qint32> &itemIds, qint32 whId);

/// The stock list of a warehouse, for the report "Existencia": the items with stock above 0.
[[nodiscard]] Sql StockListStatement(qint32 whId);
