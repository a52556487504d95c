#pragma once

#include "Decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

/// A statement whose values always travel as bound parameters.
///
/// Built piece by piece the way the screens describe their statements: a string literal
/// (`const char*`) is SQL text, everything else (QString, numbers, dates, bool, QByteArray,
/// QVariant) is a value and becomes `$n`:
///
///     Sql q; q << "select * from VwWhItem where WhID = " << whId << " and Code = " << code;
///
/// Text that is SQL but arrives at run time (a report's query, a DDL script) goes through
/// Sql::text() on purpose.
class Sql {
public:
    Sql() = default;
    Sql(const char *text) { m_text = QString::fromUtf8(text); } // NOLINT: implicit on purpose

    /// SQL text from a run-time string: only for text that is meant to be SQL.
    [[nodiscard]] static Sql text(const QString &sqlText);

    Sql &operator<<(const char *sqlText);
    Sql &operator<<(const QString &value) { return bind(value); }
    Sql &operator<<(const QByteArray &value) { return bind(value); }
    Sql &operator<<(const QDate &value) { return bind(value); }
    Sql &operator<<(const QDateTime &value) { return bind(value); }
    Sql &operator<<(const QVariant &value) { return bind(value); }
    Sql &operator<<(bool value) { return bind(value); }
    Sql &operator<<(int value) { return bind(value); }
    Sql &operator<<(qint16 value) { return bind(int(value)); }
    Sql &operator<<(qint64 value) { return bind(value); }
    Sql &operator<<(long value) { return bind(qint64(value)); }
    Sql &operator<<(double value) { return bind(value); }
    /// Bound as its exact decimal text; the server reads it as numeric.
    Sql &operator<<(const Decimal &value) { return bind(value.toVariant()); }

    /// Appends another statement, renumbering its parameters after ours.
    Sql &operator<<(const Sql &other);

    /// Appends a value as the next parameter.
    Sql &bind(const QVariant &value);

    /// The statement text with $1..$n in place of the values.
    [[nodiscard]] const QString &statement() const { return m_text; }
    [[nodiscard]] const QList<QVariant> &values() const { return m_values; }
    [[nodiscard]] bool isEmpty() const { return m_text.trimmed().isEmpty(); }

private:
    QString m_text;
    QList<QVariant> m_values;
};

/// The text of a PostgreSQL array of whole numbers ("{3,17,5}"), bound as one value and cast in
/// the statement ($1::integer[]), so that a whole list travels in one call.
[[nodiscard]] QString SqlArray(const QList<qint32> &values);
/// The same for exact decimals ("{1.5,2}"; cast $1::numeric[]).
[[nodiscard]] QString SqlArray(const QList<Decimal> &values);
