#pragma once

#include "ReportParser.h"

// Evaluating a parsed report expression over the report's data.

/// The value of the tree `n` in `scope`. @throw ReportError for a field the data does not hold
/// or an unknown function; OverflowError for a value past what an amount holds.
[[nodiscard]] QVariant EvaluateReportNode(const ReportExpression::Node &n, const ReportScope &scope);
