#pragma once

#include "Decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>

/// One line as the shop's seal covers it.
struct SealedLine {
    qint32 itemId = 0;
    Decimal qty;   ///< to 4 places
    Decimal price; ///< to 6 places
    Decimal rate;  ///< to 4 places
    Decimal net;
    Decimal tax;
    Decimal total;
};

/// The shop's own seal of a document, built here from the stored rows exactly as the server
/// builds it when it seals (InvoiceSeal, ProformaSeal), so that a checker need not trust the
/// server's functions: the digest of the client as issued (account, taxpayer number, name), the
/// digest of the lines, and the seal over the number, the moment of issue, the total, both
/// digests and the seal of the document before it in its series.
class DocumentSeal {
public:
    /// Hex SHA-256 of "account|taxpayer number|name" (a proforma: account 0, no number).
    [[nodiscard]] static QString clientDigest(qint32 accountId, const QString &taxId, const QString &name);
    /// Hex SHA-256 of the lines in order, one "item|qty|price|rate|net|tax|total" per line.
    [[nodiscard]] static QString linesDigest(const QList<SealedLine> &lines);
    /// Base64 SHA-256 of "id;number;entry;total;client digest;lines digest;previous seal".
    [[nodiscard]] static QString seal(qint32 id, const QString &number, const QDateTime &entry, const Decimal &total,
                                      const QString &clientDigest, const QString &linesDigest, const QString &previous);
};
