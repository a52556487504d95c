#pragma once

#include "AgtDocument.h"

#include <QHash>
#include <QList>

class PgConnection;

/// The shop's stored documents in the service's terms, read from what the posting stored
/// (VwEInvoiceDocument, VwEInvoiceLine): figures are never computed again here.
namespace EInvoiceDocuments {

/// The documents with these Header IDs; an ID that names no document is left out. @throw DbError
[[nodiscard]] QHash<qint32, AgtDocument> read(PgConnection &db, const QList<qint32> &headerIds);

/// "{1,2,3}": a list of IDs as one bound value for "= any($1::integer[])".
[[nodiscard]] QString idArray(const QList<qint32> &ids);

} // namespace EInvoiceDocuments
