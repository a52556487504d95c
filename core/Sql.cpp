/*
 * Builds a statement's text with each value replaced by a positional placeholder $1..$n and kept
 * in a parallel list. Appending one Sql to another shifts the appended placeholders past the
 * existing ones. SqlArray renders lists as PostgreSQL array literals, each bound as one value.
 */
#include "Sql.h"

#include <QRegularExpression>

Sql Sql::text(const QString &sqlText)
{
    Sql s;
    s.m_text = sqlText;
    return s;
}

Sql &Sql::operator<<(const char *sqlText)
{
    m_text += QString::fromUtf8(sqlText);
    return *this;
}

Sql &Sql::bind(const QVariant &value)
{
    m_values.append(value);
    // The number is taken after the append, so the first value becomes $1.
    m_text += QLatin1Char('$') + QString::number(m_values.size());
    return *this;
}

Sql &Sql::operator<<(const Sql &other)
{
    static const QRegularExpression param(QStringLiteral("\\$(\\d+)"));
    const qsizetype offset = m_values.size();
    QString text = other.m_text;
    // With no values on our side, or none in the other statement, its text needs no renumbering.
    if (offset > 0 && !other.m_values.isEmpty()) {
        QString renumbered;
        qsizetype last = 0;
        for (auto it = param.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            renumbered += text.mid(last, m.capturedStart() - last);
            // Example: if we hold two values and the other text is "x = $1", it becomes "x = $3"
            // and its value is appended third.
            renumbered += QLatin1Char('$') + QString::number(m.captured(1).toLongLong() + offset);
            last = m.capturedEnd();
        }
        renumbered += text.mid(last);
        text = renumbered;
    }
    m_text += text;
    m_values += other.m_values;
    return *this;
}

QString SqlArray(const QList<qint32> &values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (qint32 v : values)
        parts << QString::number(v);
    // An empty list gives "{}".
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString SqlArray(const QList<Decimal> &values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (const Decimal &v : values)
        parts << v.toString();
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}
