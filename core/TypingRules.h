#pragma once

#include "Decimal.h"

#include <QString>
#include <QValidator>

class QLineEdit;

/// Code, name and client boxes: letters become capitals and the apostrophe is dropped as the
/// user types or pastes (text the program puts into the box is left as it is).
void UpperCaseNoApostrophe(QLineEdit *box);

/// Quantity boxes: only digits and "." can be typed; every other key that would insert or erase
/// a character, Backspace included, is dropped.
void DigitsAndPointOnly(QLineEdit *box);

/// What a number box takes: numbers that fit a numeric(precision, scale) column, negative ones
/// only where allowed. A comma typed is the decimal point. Anything else (a letter, a second point, a sixth decimal) is refused as it
/// is typed or pasted; an empty box, or a lone "-" or "." on the way to a number, is allowed.
class DecimalValidator final : public QValidator {
public:
    DecimalValidator(int precision, int scale, bool allowNegative, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
    /// The box's number; nullopt for an empty box or one still on its way ("-", ".").
    [[nodiscard]] static std::optional<Decimal> value(const QString &text) { return Decimal::parse(text); }

private:
    int m_precision;
    int m_scale;
    bool m_allowNegative;
};

/// Cash, Multicaixa and other amount boxes: numeric(18,2), negatives typeable so that a clear
/// message can refuse them.
void AmountBox(QLineEdit *box);
/// A box for a number of a column's shape.
void DecimalBox(QLineEdit *box, int precision, int scale, bool allowNegative);

/// A typed quantity, price or discount read whole: nullopt unless the whole text is a number that
/// fits numeric(precision, scale).
[[nodiscard]] std::optional<Decimal> TypedDecimal(const QString &text, int precision, int scale);

/// Whether a typed answer is a number as a whole ("12", "-1.5", " 3 "); "1,5", "12abc" and ""
/// are not. `value` receives it.
[[nodiscard]] bool IsTypedNumber(const QString &text, double *value = nullptr);

/// A text for a column of `maxLength` characters from a box that has no length limit (an input
/// box, a grid cell): true when it fits; otherwise tells the user that `what` ("O nome") is too
/// long (warning) and returns false, so the statement is not sent for the server to refuse.
[[nodiscard]] bool FitsColumn(const QString &text, int maxLength, const QString &what);

/// A text as the database will hold it: a PostgreSQL text keeps no NUL character, so the data
/// layer drops them; a screen that finds a record again by the text it sent uses this.
[[nodiscard]] QString WithoutNul(QString text);
