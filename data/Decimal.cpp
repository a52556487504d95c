/*
 * Implements an exact decimal as a 128-bit count of units and a scale, with value = units /
 * 10^scale. The arithmetic operators multiply and add units through checked helpers that throw
 * OverflowError instead of wrapping. Operands of different scales are brought to the larger one
 * through unitsAt before adding or comparing. Rounding happens only in divRound, half away from
 * zero, which rounded and divided share. Parsing goes through leadingNumber: parse demands the
 * whole text, while readLeading takes a prefix.
 */
#include "Decimal.h"

#include "LineFigures.h"

#include "DbError.h"

#include <QLocale>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace {

using i128 = __int128;

/// Digits a value may hold in all; int128 holds 38, the rest is headroom for aligning scales.
constexpr int MaxDigits = 36;

// The builtin computes the exact product and reports overflow, which becomes OverflowError rather
// than a wrapped value.
i128 checkedMul(i128 a, i128 b)
{
    i128 r;
    if (__builtin_mul_overflow(a, b, &r))
        throw OverflowError();
    return r;
}

/// 10^n; a division at many places by a value of many places can ask for more than int128 holds.
i128 pow10(int n)
{
    // pow10(0) is 1; each step is a checked multiply, so n above 38 throws.
    i128 p = 1;
    for (int i = 0; i < n; ++i)
        p = checkedMul(p, 10);
    return p;
}

i128 checkedAdd(i128 a, i128 b)
{
    i128 r;
    if (__builtin_add_overflow(a, b, &r))
        throw OverflowError();
    return r;
}

/// num / den rounded half away from zero.
i128 divRound(i128 num, i128 den)
{
    // Division truncates toward zero, then one step away from zero when the remainder is at least
    // half: 7/2 gives 3 then 4, and -7/2 gives -3 then -4.
    i128 q = num / den;
    const i128 r = num % den;
    const i128 absR = r < 0 ? -r : r;
    const i128 absDen = den < 0 ? -den : den;
    if (absR >= absDen - absR) // 2|r| >= |den| without overflowing
        q += ((num < 0) != (den < 0)) ? -1 : 1;
    return q;
}

QString digitsOf(i128 v)
{
    // v >= 0
    if (v == 0)
        return QStringLiteral("0");
    // Digits come out least significant first, so each is prepended.
    QString s;
    while (v > 0) {
        s.prepend(QChar(u'0' + int(v % 10)));
        v /= 10;
    }
    return s;
}

int digitCount(i128 v)
{
    if (v < 0)
        v = -v;
    // digitCount(0) is 0, so a value below 1 has no whole digits.
    int n = 0;
    while (v > 0) {
        ++n;
        v /= 10;
    }
    return n;
}

} // namespace

Decimal Decimal::fromUnits(qint64 units, int scale)
{
    if (scale < 0 || scale > MaxScale)
        throw std::invalid_argument("Decimal scale out of range");
    return Decimal(i128(units), scale);
}

std::optional<Decimal> Decimal::leadingNumber(QStringView text, qsizetype &used)
{
    used = 0;
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    i128 units = 0;
    int digits = 0;
    int scale = 0;
    bool point = false;
    bool any = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // Only the first point is taken; in "1.2.3" the second point ends the number with used =
        // 3.
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        any = true;
        // Checked before the digit is added, so a 31st place is refused.
        if (point && scale >= MaxScale)
            return std::nullopt; // more places than the type keeps
        units = units * 10 + (c.unicode() - u'0');
        // Leading zeros leave units at 0 and are not counted: "000123" counts 3. The 36-digit cap
        // keeps units * 10 within int128.
        if (units != 0 && ++digits > MaxDigits)
            return std::nullopt; // more digits than the type holds
        if (point)
            ++scale;
    }
    // With no digit, used stays 0, so a lone "-" or "." reports nothing consumed.
    if (!any)
        return Decimal();
    // used covers the leading blanks, the sign and a trailing point: "1." has used 2 and scale 0.
    used = i;
    return Decimal(negative ? -units : units, scale);
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    qsizetype used = 0;
    std::optional<Decimal> value = leadingNumber(text, used);
    if (!value || used == 0)
        return std::nullopt;
    // A lone sign or point is no number.
    const QStringView number = text.mid(0, used).trimmed();
    bool digit = false;
    for (QChar c : number)
        digit = digit || c.isDigit();
    if (!digit)
        return std::nullopt;
    // Anything but blanks after the number refuses the whole text: "12abc" is nullopt here but 12
    // in readLeading.
    for (qsizetype i = used; i < text.size(); ++i) {
        if (!text[i].isSpace())
            return std::nullopt;
    }
    return value;
}

Decimal Decimal::readLeading(QStringView text)
{
    qsizetype used = 0;
    const std::optional<Decimal> value = leadingNumber(text, used);
    // A number with too many digits also reads as 0.
    return value ? *value : Decimal();
}

Decimal Decimal::fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
        // Unsigned 64-bit integers are not listed here and go through the text branch.
        return fromInt(v.toLongLong());
    case QMetaType::Bool:
        // A bool becomes 1 or 0 through the int constructor.
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            throw OverflowError();
        // The shortest text that reads back as the same double: 0.1 is "0.1", not 0.1000000000000000055.
        return readLeading(QString::number(d, 'f', QLocale::FloatingPointShortest));
    }
    default:
        // A text that does not start with a number yields 0.
        return readLeading(v.toString());
    }
}

QVariant Decimal::toVariant() const
{
    // Registration comes first so the QVariant can convert to QString and double.
    RegisterDecimalType();
    return QVariant::fromValue(*this);
}

i128 Decimal::unitsAt(int scale) const
{
    if (scale <= m_scale)
        return m_units;
    return checkedMul(m_units, pow10(scale - m_scale));
}

Decimal Decimal::rounded(int scale) const
{
    if (scale < 0 || scale > MaxScale)
        throw std::invalid_argument("Decimal scale out of range");
    // Padding multiplies the units up: 1.5 (15 at scale 1) at scale 3 is 1500.
    if (scale >= m_scale)
        return Decimal(unitsAt(scale), scale);
    // 1.235 (1235, scale 3) rounded to 2: divRound(1235, 10) gives 123, remainder 5 of 10, so 124,
    // or 1.24.
    return Decimal(divRound(m_units, pow10(m_scale - scale)), scale);
}

Decimal Decimal::divided(const Decimal &by, int scale) const
{
    if (by.m_units == 0)
        throw std::domain_error("Division by zero");
    // this/by at `scale` = (u1 / 10^s1) / (u2 / 10^s2) * 10^scale = u1 * 10^(scale + s2 - s1) / u2
    const int k = scale + by.m_scale - m_scale;
    i128 num = m_units;
    i128 den = by.m_units;
    if (k >= 0)
        num = checkedMul(num, pow10(k));
    else
        den = checkedMul(den, pow10(-k));
    return Decimal(divRound(num, den), scale);
}

bool Decimal::fits(int precision, int scale) const
{
    if (m_scale > scale) {
        // Places beyond the column's scale must all be zero.
        if (m_units % pow10(m_scale - scale) != 0)
            return false;
    }
    // Only the whole part is checked against precision - scale; the extra places were checked
    // above.
    const i128 whole = m_units / pow10(m_scale);
    return digitCount(whole) <= precision - scale;
}

Decimal Decimal::operator-() const
{
    // Negating through a checked multiply makes the most negative int128 throw.
    return Decimal(checkedMul(m_units, -1), m_scale);
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    const int s = std::max(a.m_scale, b.m_scale);
    // 1.5 + 0.25 is 150 + 25 at scale 2, or 1.75.
    return Decimal(checkedAdd(a.unitsAt(s), b.unitsAt(s)), s);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    // Subtraction adds the negation, so both steps are checked.
    return a + (-b);
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    i128 units = checkedMul(a.m_units, b.m_units);
    int scale = a.m_scale + b.m_scale;
    // Drop trailing zeros beyond what the operands held, so that long chains stay in range.
    while (scale > std::max(a.m_scale, b.m_scale) && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    // A scale still above MaxScale after trimming is refused.
    if (scale > Decimal::MaxScale)
        throw OverflowError();
    return Decimal(units, scale);
}

int Decimal::compare(const Decimal &a, const Decimal &b)
{
    // Differing signs decide the order without any scaling.
    if (a.sign() != b.sign())
        return a.sign() < b.sign() ? -1 : 1;
    const int s = std::max(a.m_scale, b.m_scale);
    // Of two values of one sign, the one that cannot be brought to the other's places is the
    // larger in magnitude: the other already holds its units at those places.
    i128 x = 0;
    i128 y = 0;
    if (__builtin_mul_overflow(a.m_units, pow10(s - a.m_scale), &x))
        return a.sign();
    if (__builtin_mul_overflow(b.m_units, pow10(s - b.m_scale), &y))
        return -b.sign();
    // Values are compared at a common scale, so 1.50 equals 1.5.
    return x < y ? -1 : (x > y ? 1 : 0);
}

QString Decimal::toString() const
{
    i128 units = m_units;
    int scale = m_scale;
    // 15000 at scale 3 trims to 15 at scale 0, giving "15".
    while (scale > 0 && units % 10 == 0) {
        units /= 10;
        --scale;
    }
    const bool negative = units < 0;
    QString digits = digitsOf(negative ? -units : units);
    if (scale > 0) {
        // 5 at scale 3 is padded to "0005", then the point goes in to give "0.005".
        if (digits.size() <= scale)
            digits = QString(scale - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - scale, u'.');
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

QString Decimal::toFixed(int scale) const
{
    // The value is rounded first and not trimmed: 2.5 gives "2.50", and 1.005 gives "1.01".
    const Decimal r = rounded(scale);
    const bool negative = r.m_units < 0;
    QString digits = digitsOf(negative ? -r.m_units : r.m_units);
    if (scale > 0) {
        if (digits.size() <= scale)
            digits = QString(scale - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - scale, u'.');
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

QString Decimal::toAmountText() const
{
    const Decimal r = rounded(AmountScale);
    const bool negative = r.m_units < 0;
    const i128 units = negative ? -r.m_units : r.m_units;
    const i128 whole = units / 100;
    const int cents = int(units % 100);
    QString text;
    // A zero whole part writes nothing before the point, giving ".50".
    if (whole > 0) {
        const QString digits = digitsOf(whole);
        for (qsizetype i = 0; i < digits.size(); ++i) {
            // A comma goes before each group of three counted from the right: 1234567 becomes
            // "1,234,567".
            if (i > 0 && (digits.size() - i) % 3 == 0)
                text += QLatin1Char(',');
            text += digits[i];
        }
    }
    text += QLatin1Char('.') + QString::number(cents).rightJustified(2, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

double Decimal::toDouble() const
{
    // The conversion goes through the decimal text, so 0.1 becomes the double nearest to 0.1.
    return toString().toDouble();
}

Decimal LineAmount(const Decimal &qty, const Decimal &price, const Decimal &ivaPercent)
{
    return LineFigures::of(qty, price, ivaPercent).total;
}

void RegisterDecimalType()
{
    // call_once registers the converters a single time, even when first calls come from several
    // threads.
    static std::once_flag once;
    std::call_once(once, [] {
        QMetaType::registerConverter<Decimal, QString>(&Decimal::toString);
        QMetaType::registerConverter<Decimal, double>(&Decimal::toDouble);
    });
}
