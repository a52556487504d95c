/*
 * Converts report values held in QVariant into numbers, truth values and text. toNumber brings
 * numeric variants and numeric strings to Decimal, and plainText gives a default rendering for
 * each type. formatNumber applies a pattern built from #, 0, comma and point, with free text
 * before and after it. FormatReportValue chooses between Qt date formatting, formatNumber and
 * plainText according to the value's type, and ReportTruth decides whether a value counts as true.
 */
#include "ReportValues.h"

#include "DbError.h"
#include "ReportExpression.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ReportValues {

// Bool counts as a number here, so true and false go through Decimal::fromVariant in toNumber.
bool isNumberType(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return true;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isDateType(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QTime;
}

// Null, invalid and blank-string values give zero with ok left true. Only an unparsable string, a
// non-numeric type or an OverflowError from the conversion sets ok to false.
Decimal toNumber(const QVariant &v, bool *ok)
{
    if (ok)
        *ok = true;
    if (v.isNull() || !v.isValid())
        return {};
    try {
        if (isNumberType(v))
            return Decimal::fromVariant(v);
        if (v.typeId() == QMetaType::QString) {
            const std::optional<Decimal> d = Decimal::parse(v.toString());
            if (ok)
                *ok = d.has_value() || v.toString().trimmed().isEmpty();
            return d.value_or(Decimal());
        }
    } catch (const OverflowError &) {
        // a float beyond any amount: no number
    }
    if (ok)
        *ok = false;
    return {};
}

QVariant numberValue(const Decimal &d) { return d.toVariant(); }

QString numberText(const Decimal &d) { return d.toString(); }

QString plainText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        // Dates are written day/month/year, and a date-time at exactly midnight is shown as a date
        // alone.
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Binary fields such as pictures have no text form.
    case QMetaType::QByteArray:
        return {};
    default:
        break;
    }
    if (isNumberType(v))
        return numberText(toNumber(v));
    return v.toString();
}

namespace {

/// "#,##0.00 Kz" -> prefix "", integer pattern "#,##0", fraction pattern "00", suffix " Kz".
bool splitNumberPattern(const QString &format, QString &prefix, QString &intPart, QString &fracPart, QString &suffix)
{
    // The number part starts at the first # or 0, or at a point directly followed by one, so in
    // "Kz .00" it starts at the point.
    int start = -1;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('#') || c == QLatin1Char('0')) {
            start = i;
            break;
        }
        if (c == QLatin1Char('.') && i + 1 < format.size()
            && (format[i + 1] == QLatin1Char('#') || format[i + 1] == QLatin1Char('0'))) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return false;
    int end = start;
    bool seenPoint = false;
    while (end < format.size()) {
        const QChar c = format[end];
        // Commas are taken only before the point, and only one point is taken; the first other
        // character ends the number part and begins the suffix.
        if (c == QLatin1Char('#') || c == QLatin1Char('0') || (c == QLatin1Char(',') && !seenPoint)) {
            ++end;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
            ++end;
        } else {
            break;
        }
    }
    prefix = format.left(start);
    suffix = format.mid(end);
    const QString core = format.mid(start, end - start);
    const int point = int(core.indexOf(QLatin1Char('.')));
    intPart = point < 0 ? core : core.left(point);
    fracPart = point < 0 ? QString() : core.mid(point + 1);
    return true;
}

} // namespace

QString formatNumber(const Decimal &value, const QString &format)
{
    QString prefix, intPart, fracPart, suffix;
    if (!splitNumberPattern(format, prefix, intPart, fracPart, suffix))
        return numberText(value);
    // For "#,##0.0#": at most 2 decimals, at least 1 kept, at least 1 integer digit, with
    // grouping.
    const int maxDecimals = int(std::min<qsizetype>(fracPart.size(), Decimal::MaxScale));
    const int minDecimals = int(fracPart.count(QLatin1Char('0')));
    const int minIntDigits = int(intPart.count(QLatin1Char('0')));
    const bool grouping = intPart.contains(QLatin1Char(','));

    // Rounded once, half away from zero, as the server rounds the stored amounts.
    QString fixed = value.toFixed(maxDecimals);
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    if (negative)
        fixed.remove(0, 1);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? fixed : fixed.left(point);
    const QString fraction = point < 0 ? QString() : fixed.mid(point + 1);
    // A lone zero integer part is dropped so that "#.##" prints 0.5 as ".5"; minIntDigits puts the
    // zero back for a pattern like "0.00".
    if (whole == QLatin1String("0"))
        whole.clear();

    QString digits = whole;
    while (digits.size() < minIntDigits)
        digits.prepend(QLatin1Char('0'));
    // Commas go every three digits from the right, so "1234567" becomes "1,234,567".
    if (grouping)
        for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3)
            digits.insert(pos, QLatin1Char(','));

    QString decimals = fraction;
    // Trailing zeros beyond those the pattern's 0s require are dropped, so "#.##" prints 1.50 as
    // "1.5" while "#.00" keeps "1.50".
    while (decimals.size() > minDecimals && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);

    QString out = digits;
    if (!decimals.isEmpty())
        out += QLatin1Char('.') + decimals;
    // Reached only when the value rounds to zero and the pattern requires no digits.
    if (out.isEmpty())
        out = QStringLiteral("0");
    // The minus sign goes after the prefix, so -5 with "Kz #" gives "Kz -5".
    return prefix + (negative ? QStringLiteral("-") : QString()) + out + suffix;
}

} // namespace ReportValues

using namespace ReportValues;

QString FormatReportValue(const QVariant &value, const QString &format)
{
    // An empty format falls back to plainText; otherwise dates use Qt's format strings, and
    // anything that reads as a number goes through formatNumber.
    if (format.isEmpty())
        return plainText(value);
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(format);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(format);
    case QMetaType::QTime:
        return value.toTime().toString(format);
    default:
        break;
    }
    bool ok = false;
    const Decimal d = toNumber(value, &ok);
    // A blank string parses to zero with ok true, so it is excluded here and prints as empty plain
    // text instead of "0".
    if (ok && (isNumberType(value) || !value.toString().trimmed().isEmpty()))
        return formatNumber(d, format);
    return plainText(value);
}

// Strings are false when blank, "0" or "false" in any case; every date or time is true, and
// numbers are true unless zero.
bool ReportTruth(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumberType(value))
        return !toNumber(value).isZero();
    if (isDateType(value))
        return true;
    const QString s = value.toString().trimmed();
    return !s.isEmpty() && s != QLatin1String("0") && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}
