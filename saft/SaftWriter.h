#pragma once

#include "SaftAudit.h"

class QIODevice;

/// Control sums of the sales documents block, which the tax authority checks against the
/// documents: every document counts; cancelled ones add nothing to the sums.
struct SaftTotals {
    int entries = 0;
    Decimal debit;  ///< lines without tax on the debit side (credit notes)
    Decimal credit; ///< lines without tax on the credit side (invoices)
};

/// Writes an audit file in the tax authority's SAF-T (AO) 1.01_01 layout (namespace
/// urn:OECD:StandardAuditFile-Tax:AO_1.01_01), elements in the schema's order, amounts as
/// exact decimals with a point.
class SaftWriter {
public:
    static constexpr const char *Namespace = "urn:OECD:StandardAuditFile-Tax:AO_1.01_01";
    static constexpr const char *Version = "1.01_01";

    /// @throw std::runtime_error when the device refuses the text
    static void write(const SaftAudit &audit, QIODevice &out);
    [[nodiscard]] static SaftTotals totals(const QList<SaftDocument> &documents);
};
