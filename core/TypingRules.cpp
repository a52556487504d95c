/*
 * Attaches typing rules to line edits and reads finished texts. Each validator or filter is
 * created with the box as its Qt parent, so the box owns it. DecimalValidator takes a comma as the
 * point, then refuses what Decimal::parse rejects or what exceeds the column's shape. TypedDecimal
 * and IsTypedNumber read a whole text once it is done. FitsColumn warns through Ui instead of
 * letting an over-long text reach the database.
 */
#include "TypingRules.h"

#include "Ui.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QValidator>
#include <cmath>

namespace {

/// Rewrites what is typed rather than refusing it, so a pasted "o'neil" arrives as "ONEIL".
class UpperCaseValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        // Apostrophes before the cursor are counted so the cursor moves back by as many: "o'n"
        // with the cursor at 3 becomes "ON" with it at 2.
        const qsizetype before = input.left(pos).count(QLatin1Char('\''));
        input.remove(QLatin1Char('\''));
        input = input.toUpper();
        pos -= int(before);
        // Always Acceptable, since the text has already been rewritten into an allowed form.
        return Acceptable;
    }
};

class DigitsAndPointFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Returning true consumes the event before the box sees it, so Backspace never erases.
        if (key->key() == Qt::Key_Backspace)
            return true;
        const QString text = key->text();
        if (text.isEmpty() || !text.at(0).isPrint())
            return false; // navigation, Delete, shortcuts
        for (const QChar c : text)
            if (!(c == QLatin1Char('.') || (c.isDigit() && c.unicode() < 128)))
                return true;
        return false;
    }
};

} // namespace

DecimalValidator::DecimalValidator(int precision, int scale, bool allowNegative, QObject *parent)
    : QValidator(parent), m_precision(precision), m_scale(scale), m_allowNegative(allowNegative)
{
}

QValidator::State DecimalValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    // The shop writes decimals with a comma: "1250,75" is 1250.75, never 125075 (a dropped
    // comma would make the amount a hundred times larger).
    input.replace(QLatin1Char(','), QLatin1Char('.'));
    // The checks use a trimmed copy; parse also accepts blanks around the number.
    const QString t = input.trimmed();
    if (t.isEmpty())
        return Intermediate;
    // The sign is checked before the lone-prefix case, so "-" in a box without negatives is
    // refused, not Intermediate.
    if (t.startsWith(QLatin1Char('-')) && !m_allowNegative)
        return Invalid;
    // parse rejects these prefixes, but they are let through so the user can go on typing a
    // number.
    if (t == QLatin1String("-") || t == QLatin1String(".") || t == QLatin1String("-."))
        return Intermediate;
    const std::optional<Decimal> d = Decimal::parse(t);
    if (!d)
        return Invalid;
    // Trailing zeros past the scale ("1.500" in a cents box) are still more places than it keeps.
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    if (point >= 0 && t.size() - point - 1 > m_scale)
        return Invalid;
    // For AmountBox (18,2), at most 16 whole digits fit, so a 17-digit amount is refused.
    return d->fits(m_precision, m_scale) ? Acceptable : Invalid;
}

void AmountBox(QLineEdit *box)
{
    DecimalBox(box, 18, Decimal::AmountScale, true);
}

void DecimalBox(QLineEdit *box, int precision, int scale, bool allowNegative)
{
    box->setValidator(new DecimalValidator(precision, scale, allowNegative, box));
}

std::optional<Decimal> TypedDecimal(const QString &text, int precision, int scale)
{
    // No comma is replaced here, unlike in the validator: "1,5" gives nullopt.
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d || !d->fits(precision, scale))
        return std::nullopt;
    return d;
}

void UpperCaseNoApostrophe(QLineEdit *box)
{
    box->setValidator(new UpperCaseValidator(box));
}

void DigitsAndPointOnly(QLineEdit *box)
{
    box->installEventFilter(new DigitsAndPointFilter(box));
}

bool IsTypedNumber(const QString &text, double *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    QLocale c = QLocale::c();
    // With the C locale "." is the point, and RejectGroupSeparator makes "1,000" fail instead of
    // reading as 1000.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    ok = ok && std::isfinite(v);
    // `value` may be null, and it is written only when the text is a number.
    if (ok && value)
        *value = v;
    return ok;
}

bool FitsColumn(const QString &text, int maxLength, const QString &what)
{
    if (text.size() <= maxLength)
        return true;
    Ui::get().message(QStringLiteral("%1 nao pode ter mais de %2 caracteres.").arg(what).arg(maxLength), Ui::Icon::Warning);
    return false;
}

QString WithoutNul(QString text)
{
    // Removes every NUL, wherever it stands in the text.
    text.remove(QChar(0));
    return text;
}
