#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <compare>
#include <optional>

/// An exact decimal number: amounts in kwanza, unit prices, quantities and rates.
///
/// It works like the server's `numeric`: a signed integer of units and a scale (the number of
/// places after the point). Sums and products are exact; rounding happens only where asked
/// (`rounded`, `divided`, `LineAmount`) and always half away from zero, as the server rounds.
/// Nothing the program adds, compares, stores or prints as money goes through a `double`.
///
/// The columns' scales are named here so that every screen rounds as the database stores:
/// amounts numeric(18,2), unit selling prices numeric(18,6), quantities numeric(18,4), rates
/// numeric(9,4).
class Decimal {
public:
    static constexpr int AmountScale = 2; ///< money, to the cent
    static constexpr int PriceScale = 6;  ///< a unit selling price (a discount's price is kept unrounded)
    static constexpr int QtyScale = 4;    ///< a quantity (a scale weight has four decimals)
    static constexpr int RateScale = 4;   ///< IVA and discount percentages
    /// Largest scale a value keeps; products beyond it are refused as an overflow.
    static constexpr int MaxScale = 30;

    constexpr Decimal() = default;
    Decimal(int value) : m_units(value) {} // NOLINT: implicit on purpose, 0 and 1 read naturally
    static Decimal fromInt(qint64 value) { return Decimal(__int128(value), 0); }
    /// 12345 units at scale 2 is 123.45.
    static Decimal fromUnits(qint64 units, int scale);

    /// A whole text that is a number: optional blanks, an optional sign, digits with at most
    /// one "." ("12", "-1.5", ".5", " 3 "). No grouping, no exponent; nullopt otherwise, and
    /// for more digits than the type holds.
    [[nodiscard]] static std::optional<Decimal> parse(QStringView text);
    /// The shop's reading of typed numbers: the longest leading decimal number ("1,500.00" is
    /// 1, "12abc" is 12), and 0 when the text does not start with one.
    [[nodiscard]] static Decimal readLeading(QStringView text);
    /// A value as the database layer and the widgets carry it: a Decimal, an integer, a numeric
    /// text; Null and invalid give 0. A double is taken at its shortest exact-looking text.
    [[nodiscard]] static Decimal fromVariant(const QVariant &value);
    [[nodiscard]] QVariant toVariant() const;

    [[nodiscard]] int scale() const { return m_scale; }
    [[nodiscard]] int sign() const { return m_units < 0 ? -1 : (m_units > 0 ? 1 : 0); }
    [[nodiscard]] bool isZero() const { return m_units == 0; }
    [[nodiscard]] bool isNegative() const { return m_units < 0; }

    /// Rounded (half away from zero) or padded to exactly `scale` places.
    [[nodiscard]] Decimal rounded(int scale) const;
    /// this / by, rounded half away from zero to `scale` places in one step.
    /// @throw std::domain_error when `by` is 0; OverflowError past the type's range.
    [[nodiscard]] Decimal divided(const Decimal &by, int scale) const;

    /// Whether the value fits a numeric(precision, scale) column as it stands (no rounding).
    [[nodiscard]] bool fits(int precision, int scale) const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &b) { return *this = *this + b; }
    Decimal &operator-=(const Decimal &b) { return *this = *this - b; }

    friend bool operator==(const Decimal &a, const Decimal &b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b) { return compare(a, b) <=> 0; }

    /// Plain decimal text with "." and no grouping, as statements and cart cells hold numbers:
    /// trailing zeros after the point dropped ("1500", "1.25", "-0.5").
    [[nodiscard]] QString toString() const;
    /// Exactly `scale` places, rounded: "1500.00".
    [[nodiscard]] QString toFixed(int scale) const;
    /// An amount as "#,###.00": 1500 -> "1,500.00", 0 -> ".00", 0.5 -> ".50", -1500 -> "-1,500.00".
    [[nodiscard]] QString toAmountText() const;
    /// For layout and other non-money arithmetic only.
    [[nodiscard]] double toDouble() const;

private:
    Decimal(__int128 units, int scale) : m_units(units), m_scale(scale) {}
    static int compare(const Decimal &a, const Decimal &b);
    /// The number that starts `text` (after blanks): sign, digits, one point, digits. `used` is
    /// how many characters it took, 0 when none; nullopt when it holds more than the type does.
    static std::optional<Decimal> leadingNumber(QStringView text, qsizetype &used);
    /// The units of this value at a larger scale. @throw OverflowError
    [[nodiscard]] __int128 unitsAt(int scale) const;

    __int128 m_units = 0;
    int m_scale = 0;
};

Q_DECLARE_METATYPE(Decimal)

/// A cart or invoice line's amount with IVA, as the server stores it: the total of
/// LineFigures::of (net to the cent, tax on the net to the cent, their sum).
[[nodiscard]] Decimal LineAmount(const Decimal &qty, const Decimal &price, const Decimal &ivaPercent);

/// Registers the QVariant conversions (to QString and double) once per program; the database
/// layer calls it before it hands out its first value.
void RegisterDecimalType();
