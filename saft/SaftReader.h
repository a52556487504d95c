#pragma once

#include "PgConnection.h"
#include "SaftAudit.h"

/// Reads what a period's audit file says from the shop database: the company, the sales
/// documents of the period (invoices, returns, credit notes: every one that has its series
/// number) with their lines and payments, and the customers, products and taxes they name.
///
/// Everything comes from one read-only repeatable-read transaction, so a sale posted while the
/// file is being read is either wholly in it or not at all, and the totals agree with the lines.
class SaftReader {
public:
    /// Fills everything but `software` and `created`. @throw DbError
    [[nodiscard]] static SaftAudit read(const ConnectionParams &params, const QDate &from, const QDate &to);

    /// The generic customer of documents whose client has no taxpayer number.
    static constexpr const char *FinalConsumerId = "CF";
    static constexpr const char *FinalConsumerTaxId = "999999999";
    static constexpr const char *FinalConsumerName = "Consumidor final";

    /// The tax authority's exemption code for a 0 % line: the tax entry's own code, else the one
    /// its wording names (article 12, n.º 1, paragraph a) is M10, b) M11...), else M04 where the
    /// shop does not apply IVA, else M00.
    [[nodiscard]] static QString exemptionCode(const QString &entryCode, const QString &reason, bool ivaApplied);
};
