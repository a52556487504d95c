#pragma once

#include "Decimal.h"

#include <QString>
#include <QVariant>

/// How report expressions read, write and count with values; FormatReportValue and
/// ReportTruth (ReportExpression.h) are made of these.
namespace ReportValues {

/// Places a quotient keeps before it is printed; every format rounds it further.
constexpr int QuotientScale = 10;

[[nodiscard]] bool isNumberType(const QVariant &v);
[[nodiscard]] bool isDateType(const QVariant &v);
/// A value read as an exact number (amounts stay exact through sums and products); `ok` false
/// when it is a text that is not a number.
[[nodiscard]] Decimal toNumber(const QVariant &v, bool *ok = nullptr);
[[nodiscard]] QVariant numberValue(const Decimal &d);
[[nodiscard]] QString numberText(const Decimal &d);
/// Without a format: dates as dd/MM/yyyy, numbers without grouping, Null as "".
[[nodiscard]] QString plainText(const QVariant &v);
/// A number written with a numeric pattern ("#,##0.00 Kz").
[[nodiscard]] QString formatNumber(const Decimal &value, const QString &format);

} // namespace ReportValues
