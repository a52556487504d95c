/*
 * Small text and widget helpers shared by screens. They clean typed text, format dates and amounts
 * for SQL and for display, match combo box data by number, stripe lists, and supply the text of
 * the sp_reindex procedure.
 */
#include "BasMain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPalette>
#include <QStringList>
#include <cmath>

QString StripQuotes(const QString &text)
{
    // Example: " O'Neil " becomes "ONeil".
    return text.trimmed().remove(QLatin1Char('\''));
}

QString SQLDate(const QDate &date)
{
    return QStringLiteral("'%1-%2-%3'").arg(date.year()).arg(date.month()).arg(date.day());
}

int FindComboIndex(const QComboBox *combo, const QVariant &value)
{
    if (!combo || value.isNull() || !value.isValid() || value.toString().trimmed().isEmpty() || combo->count() == 0)
        return -1;
    // Both sides go through ReadNumber, so entries match on the number their text reads as, not on
    // the text itself.
    const double wanted = ReadNumber(value.toString());
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i, Qt::UserRole);
        if (data.isValid() && ReadNumber(data.toString()) == wanted)
            return i;
    }
    return -1;
}

void StripeList(QAbstractItemView *list)
{
    if (!list)
        return;
    // A list without a model counts as empty and loses its striping.
    const bool filled = list->model() && list->model()->rowCount() > 0;
    if (filled) {
        QPalette pal = list->palette();
        pal.setColor(QPalette::Base, QColor(243, 243, 243));
        pal.setColor(QPalette::AlternateBase, QColor(255, 254, 244));
        list->setPalette(pal);
    }
    list->setAlternatingRowColors(filled);
}

QString FormatAmount(double value)
{
    const bool negative = value < 0;
    // The amount is rounded to whole cents first. For example, 1234.567 gives 123457 cents, whole
    // part 1234, digits "1,234" and the result "1,234.57". A value of -0.004 rounds to 0 and gives
    // ".00" with no sign.
    const qint64 cents = std::llround(std::fabs(value) * 100.0);
    if (cents == 0)
        return QStringLiteral(".00");
    const qint64 whole = cents / 100;
    // With no whole part the digits stay empty, so 0.5 gives ".50".
    QString digits = whole ? QString::number(whole) : QString();
    for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3)
        digits.insert(pos, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + digits + QLatin1Char('.')
        + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString DateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString PlainNumber(double value)
{
    // 15 significant digits drop the binary noise of sums like 0.1 + 0.2.
    QString text = QString::number(value, 'f', 10);
    // Example: 0.1 + 0.2 prints as "0.3000000000", which reads back as 0.3 and prints as "0.3".
    text = QString::number(text.toDouble(), 'g', 15);
    // Very large or very small values come out in exponent form. They fall back to six decimals
    // with trailing zeros and a bare point removed, so 1e-7 gives "0".
    if (text.contains(QLatin1Char('e'))) {
        text = QString::number(value, 'f', 6);
        while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString ReindexProcedureText()
{
    static const char *const lines[] = {
        "create procedure sp_reindex(DatabaseName text)",
        " language plpgsql",
        " as $sp_reindex$",
        " declare",
        "     t record;",
        " begin",
        "     if DatabaseName is distinct from current_database() then",
        "         return;",
        "     end if;",
        "     for t in select schemaname, tablename from pg_tables",
        "               where schemaname <> 'information_schema' and schemaname not like 'pg\\_%'",
        "               order by schemaname, tablename",
        "     loop",
        "         execute format('analyze %I.%I', t.schemaname, t.tablename);",
        "     end loop;",
        " end",
        " $sp_reindex$",
    };
    QStringList text;
    for (const char *line : lines)
        text << QString::fromLatin1(line);
    return text.join(QStringLiteral("\r\n"));
}
