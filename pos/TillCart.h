#pragma once

#include "Decimal.h"
#include "LineFigures.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

/// An item as the till finds it for a code or in the picker: what a cart line starts from.
struct TillItem {
    qint32 id = 0;
    QString code;
    QString name;
    Decimal price;      ///< the warehouse's unit price before IVA
    Decimal ivaPercent; ///< 0 where the shop charges no IVA
    /// The stock figure of a scanned code's lookup; none for an item chosen in the picker.
    std::optional<Decimal> stock;
};

/// One line of the cart. The figures are the ones the server stores for the line.
struct TillLine {
    qint32 itemId = 0;
    QString code;
    QString name;
    Decimal qty;
    Decimal initialPrice; ///< the price the item came into the cart at
    Decimal finalPrice;   ///< what the line sells at: the initial price, or the price after a discount
    Decimal ivaPercent;
    Decimal amount;       ///< the line's total with IVA, to the cent (LineFigures)
    /// The stock figure a typed quantity is checked against. A picked line has none, and a price
    /// change drops it: such a line takes a quantity from the arrow keys only.
    std::optional<Decimal> stock;
    std::optional<Decimal> discount; ///< the percent of the last price change, shown on the line
    bool picked = false;             ///< chosen in the picker rather than scanned

    [[nodiscard]] LineFigures figures() const { return LineFigures::of(qty, finalPrice, ivaPercent); }
    /// The line's total as the cart and the receipt show it.
    [[nodiscard]] QString amountText() const { return amount.rounded(Decimal::AmountScale).toString(); }
};

/// The cashier's cart, without a window: lines from scanned codes, scale labels and the picker,
/// their quantities and prices, and the sale's total. Every line amount and the total fit the
/// server's money columns; a change that would not fit changes nothing.
class TillCart final {
public:
    /// The most a till line may sell: more is a code scanned into the quantity box, not a sale.
    static const Decimal MaxLineQty;
    /// A quantity the cart takes: above 0, at most four places, at most MaxLineQty.
    [[nodiscard]] static bool acceptableQty(const Decimal &qty);

    /// The items a code names in the till's warehouse (one, none or several); nullopt when the
    /// lookup failed and the cashier has been told why.
    using Lookup = std::function<std::optional<QList<TillItem>>(const QString &itemCode)>;

    /// How a scanned or typed code ended.
    struct Scan {
        enum class Outcome {
            SameCode,      ///< a line already has this code: it is `line`, nothing was added
            Added,         ///< a new line `line`
            Unknown,       ///< no item has the code
            Ambiguous,     ///< several items have it
            NoStock,       ///< "Noa tem quantidade."
            BadQuantity,   ///< a scale weight of 0 or beyond any scale, or an amount too large
            LookupFailed,  ///< the lookup has told the cashier why
        };
        Outcome outcome = Outcome::Unknown;
        int line = -1;
        QString code; ///< the code as looked up, without apostrophes
    };

    /// A code from the code box: a line with the same code is found again; otherwise a scale
    /// label (`scalePrefix`, `weightLength`) sells its weight of its item and any other code one
    /// of its item, which `lookup` finds. @throw whatever the lookup throws
    Scan scan(const QString &typed, const QString &scalePrefix, int weightLength, const Lookup &lookup);

    /// Adds a line of `qty` of `item` at its price; the new line's index, or -1 when its amount
    /// or the total would not fit.
    int add(const TillItem &item, const Decimal &qty);
    /// Adds one of an item chosen in the picker; -1 when it would not fit.
    int addPicked(const TillItem &item);

    /// How a typed quantity ended.
    enum class TypedQty { Changed, NotAQuantity, NoStock };
    /// A quantity typed for line `i`: only a number the quantity column holds within the till's
    /// limit, and no more than the line's stock figure.
    TypedQty typeQty(int i, const QString &typed);
    /// One more or one less of line `i` (never below 1); false when nothing changed.
    bool stepQty(int i, int delta);
    /// Sets line `i`'s quantity; false (nothing changed) when the amount or the total would not fit.
    bool setQty(int i, const Decimal &qty);
    /// A new final price for line `i` after a discount of `discount` percent; false (nothing
    /// changed) when the amount or the total would not fit.
    bool setPrice(int i, const Decimal &finalPrice, const Decimal &discount);
    void remove(int i);
    void clear() { m_lines.clear(); }

    [[nodiscard]] int count() const { return int(m_lines.size()); }
    [[nodiscard]] bool isEmpty() const { return m_lines.isEmpty(); }
    [[nodiscard]] const TillLine &line(int i) const { return m_lines.at(i); }
    [[nodiscard]] const QList<TillLine> &lines() const { return m_lines; }
    /// The line with this code (compared without regard to case), or -1.
    [[nodiscard]] int lineWithCode(const QString &code) const;

    /// The sum of the line amounts, each to the cent as the server stores it.
    [[nodiscard]] Decimal total() const;
    /// The sums of the lines' net, tax and total.
    [[nodiscard]] LineFigures figures() const;

private:
    /// The line's amount at `qty` and `price`, when it and the total with it fit the money columns.
    [[nodiscard]] std::optional<Decimal> amountIfFits(int i, const Decimal &qty, const Decimal &price,
                                                      const Decimal &ivaPercent) const;

    QList<TillLine> m_lines;
};
