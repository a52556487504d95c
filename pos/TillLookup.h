#pragma once

#include "Sql.h"
#include "TillCart.h"

/// The lookup of a scanned or typed code: the warehouse's offered item with that code or barcode.
[[nodiscard]] Sql TillScanStatement(qint32 whId, const QString &itemCode);

/// The items `itemCode` names in warehouse `whId`, as the cart takes them: IVA only where the
/// shop charges it. nullopt when the server could not be asked (the adapter has said why).
/// @throw DbError when there is no connection
[[nodiscard]] std::optional<QList<TillItem>> LookUpTillCode(qint32 whId, const QString &itemCode);

/// The scale labels' prefix and weight length (Config), read once into AppContext. The main
/// window reads them when it opens; a cashier who logs in straight into the till never opens
/// it. Without them every code is an ordinary code.
void LoadScaleSettings();
