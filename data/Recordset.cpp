/*
 * Holds a query result in memory as rows of QVariants converted from libpq's text by column type,
 * with a cursor that runs from -1 (before the first row) to recordCount() (after the last). Fields
 * are looked up by name without regard to case, and the value, text, number, decimal, flag and
 * find readers all work on the current row. addNew and setField mark changes; update writes the
 * current row and updateBatch writes all rows, both through writeRow on a pooled connection.
 * writeRow relies on tableInfo, which looks up the table's name, columns and primary key once from
 * the catalogs, builds an INSERT or an UPDATE guarded by the values read earlier, and reloads the
 * row from the server's answer.
 */
#include "Recordset.h"

#include "NumberText.h"
#include "Decimal.h"
#include "ConnectionPool.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <stdexcept>

namespace {
// Type OIDs from the result metadata; any type not listed stays text.
enum : unsigned {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    MoneyOid = 790,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestamptzOid = 1184,
    NumericOid = 1700,
};
} // namespace

QVariant pgValue(unsigned typeOid, const QString &text)
{
    switch (typeOid) {
    case BoolOid:
        // In text format a boolean is "t" or "f".
        return QVariant(text == QLatin1String("t"));
    case Int2Oid:
    case Int4Oid:
        // toInt gives 0 for text it cannot read.
        return QVariant(text.toInt());
    case Int8Oid:
    case OidOid:
        return QVariant(text.toLongLong());
    case Float4Oid:
    case Float8Oid:
        return QVariant(text.toDouble());
    case NumericOid:
        // Amounts, prices and quantities stay exact; "NaN" is no amount.
        if (const auto d = Decimal::parse(text))
            return d->toVariant();
        return QVariant(text.toDouble());
    case MoneyOid:
        // Thousands separators and the currency sign are removed: "$1,234.50" becomes "1234.50"
        // and reads 1234.5.
        return QVariant(ReadNumber(QString(text).remove(QLatin1Char(',')).remove(QLatin1Char('$'))));
    case DateOid:
        return QVariant(QDate::fromString(text, Qt::ISODate));
    case TimeOid:
        // The millisecond form is tried first on the first 12 characters, so "10:11:12.345678"
        // reads 10:11:12.345, and "10:11:12" falls back to whole seconds.
        return QVariant(QTime::fromString(text.left(12), QStringLiteral("HH:mm:ss.zzz")).isValid()
                            ? QTime::fromString(text.left(12), QStringLiteral("HH:mm:ss.zzz"))
                            : QTime::fromString(text.left(8), QStringLiteral("HH:mm:ss")));
    case TimestampOid:
    case TimestamptzOid: {
        // "2024-03-05 10:11:12.345+01": Qt's ISO parser wants a "T" and a full offset.
        QString iso = text;
        // Character 10 is the space between a "YYYY-MM-DD" date and the time.
        iso.replace(10, 1, QLatin1Char('T'));
        static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d\\d)$"));
        // Only a two-digit offset at the end is extended: "+01" becomes "+01:00", while "+05:30"
        // is already complete and stays.
        iso.replace(shortOffset, QStringLiteral("\\1:00"));
        QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (typeOid == TimestamptzOid)
            dt = dt.toLocalTime();
        return QVariant(dt);
    }
    case ByteaOid: {
        size_t len = 0;
        const QByteArray escaped = text.toLatin1();
        // Bytea arrives in its escaped text form; PQunescapeBytea decodes it into a buffer that
        // must be freed with PQfreemem once copied.
        unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(escaped.constData()), &len);
        QByteArray bytes(reinterpret_cast<const char *>(raw), qsizetype(len));
        PQfreemem(raw);
        return QVariant(bytes);
    }
    default:
        return QVariant(text);
    }
}

Recordset::Recordset(const PgResult &result, std::shared_ptr<ConnectionPool> pool, ConnectionParams params)
    : m_pool(std::move(pool)), m_params(std::move(params))
{
    const PGresult *res = result.get();
    const int cols = result.columns();
    m_fields.reserve(cols);
    for (int c = 0; c < cols; ++c) {
        Field f;
        f.name = QString::fromUtf8(PQfname(res, c));
        f.typeOid = PQftype(res, c);
        // The source table and its column number, both 0 for a computed column; tableInfo and
        // writeRow depend on them.
        f.tableOid = PQftable(res, c);
        f.tableColumn = PQftablecol(res, c);
        // The key is lowercase; with duplicate names the later column replaces the earlier one, so
        // lookups find the last.
        m_index.insert(f.name.toLower(), c);
        m_fields.append(f);
    }
    const int rows = result.rows();
    m_rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        Row row;
        row.values.resize(cols);
        row.original.resize(cols);
        for (int c = 0; c < cols; ++c) {
            // NULL stays an invalid QVariant; original keeps the server's own text for the
            // optimistic check in writeRow.
            if (!result.isNull(r, c)) {
                const QString text = result.text(r, c);
                row.values[c] = pgValue(m_fields[c].typeOid, text);
                row.original[c] = text;
            }
        }
        row.changed.fill(false, cols);
        m_rows.append(std::move(row));
    }
}

void Recordset::moveNext()
{
    // The cursor never goes past recordCount() (EOF) or below -1 (BOF).
    if (m_pos < recordCount())
        ++m_pos;
}

void Recordset::movePrevious()
{
    if (m_pos >= 0)
        --m_pos;
}

// Out-of-range rows are clamped: moveTo(99) with 5 rows gives 5, which is EOF.
void Recordset::moveTo(int row) { m_pos = qBound(-1, row, recordCount()); }

// An unknown name gives -1, which value(int), find and setField reject.
int Recordset::fieldIndex(const QString &name) const { return m_index.value(name.toLower(), -1); }

const Recordset::Row &Recordset::currentRow() const
{
    // Throws std::out_of_range whenever bof() or eof() holds.
    if (bof() || eof())
        throw std::out_of_range("Either BOF or EOF is True, or the current record has been deleted.");
    return m_rows.at(m_pos);
}

Recordset::Row &Recordset::currentRow()
{
    if (bof() || eof())
        throw std::out_of_range("Either BOF or EOF is True, or the current record has been deleted.");
    return m_rows[m_pos];
}

QVariant Recordset::value(int column) const
{
    if (column < 0 || column >= fieldCount())
        throw std::out_of_range("Item cannot be found in the collection corresponding to the requested name or ordinal.");
    return currentRow().values.at(column);
}

QVariant Recordset::value(const QString &name) const { return value(fieldIndex(name)); }

QString Recordset::text(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

double Recordset::number(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return 0;
    // Text is read as a typed number: "12abc" gives 12 and "abc" gives 0.
    if (v.typeId() == QMetaType::QString)
        return ReadNumber(v.toString());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    return v.toDouble();
}

Decimal Recordset::decimal(const QString &name) const
{
    return Decimal::fromVariant(value(name));
}

bool Recordset::flag(const QString &name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        // "true" or any text with a leading nonzero number counts: "2" is true, while "yes" and
        // "0" are false.
        return s == QLatin1String("true") || ReadNumber(s) != 0;
    }
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    return v.toDouble() != 0;
}

bool Recordset::find(const QString &fieldName, const QVariant &wanted)
{
    const int col = fieldIndex(fieldName);
    if (col < 0)
        throw std::out_of_range("Item cannot be found in the collection corresponding to the requested name or ordinal.");
    // The search starts at the current row itself (at the first row from BOF), so a second call
    // without moving finds the same row again.
    if (m_pos < 0)
        m_pos = 0;
    for (; m_pos < recordCount(); ++m_pos) {
        const QVariant &v = m_rows[m_pos].values[col];
        // NULL never matches, on either side.
        if (v.isNull() || wanted.isNull())
            continue;
        // Two non-text values compare as Decimals, so 5 matches 5.00; if either side is text, both
        // compare as text.
        const bool numeric = v.typeId() != QMetaType::QString && wanted.typeId() != QMetaType::QString;
        if (numeric ? Decimal::fromVariant(v) == Decimal::fromVariant(wanted) : v.toString() == wanted.toString())
            return true;
    }
    return false;
}

void Recordset::addNew()
{
    Row row;
    row.values.resize(fieldCount());
    // Every value and original starts as NULL.
    row.original = row.values;
    row.changed.fill(false, fieldCount());
    row.isNew = true;
    m_rows.append(std::move(row));
    m_pos = recordCount() - 1;
}

void Recordset::setField(const QString &name, const QVariant &v)
{
    const int col = fieldIndex(name);
    if (col < 0)
        throw std::out_of_range("Item cannot be found in the collection corresponding to the requested name or ordinal.");
    Row &row = currentRow();
    row.values[col] = v;
    // Marks the column for writing even if the value did not change.
    row.changed[col] = true;
}

bool Recordset::hasPendingChanges() const
{
    for (const Row &row : m_rows)
        if (row.changed.contains(true))
            return true;
    return false;
}

int Recordset::columnOfAttnum(int attnum) const
{
    for (int c = 0; c < fieldCount(); ++c)
        if (m_fields[c].tableColumn == attnum)
            return c;
    return -1;
}

// The result is cached in m_table after the first success; a failure is not cached and is tried
// again on the next write.
const Recordset::TableInfo &Recordset::tableInfo(PgConnection &conn)
{
    if (m_table)
        return *m_table;
    unsigned table = 0;
    for (const Field &f : m_fields) {
        // Every column must come from one and the same table; a computed column (table 0) or a
        // join is refused.
        if (f.tableOid == 0 || (table && f.tableOid != table))
            throw DbError(QStringLiteral("The result cannot be updated: it does not come from one table."));
        table = f.tableOid;
    }
    if (!table)
        throw DbError(QStringLiteral("The result cannot be updated: it does not come from one table."));

    auto info = std::make_unique<TableInfo>();
    Sql name;
    // quote_ident quotes schema and table only where needed, giving a name usable as is in SQL.
    name << "select quote_ident(n.nspname) || '.' || quote_ident(c.relname) from pg_class c"
            " join pg_namespace n on n.oid = c.relnamespace where c.oid = " << qint64(table);
    PgResult r = conn.exec(name);
    // A table dropped since the query was run gives no row.
    if (r.rows() != 1)
        throw DbError(QStringLiteral("The result cannot be updated: its table is gone."));
    info->qualifiedName = r.text(0, 0);

    Sql cols;
    cols << "select attnum, attname from pg_attribute where attrelid = " << qint64(table)
         << " and attnum > 0 and not attisdropped";
    r = conn.exec(cols);
    for (int i = 0; i < r.rows(); ++i)
        info->columnNames.insert(r.text(i, 0).toInt(), r.text(i, 1));

    Sql keys;
    // unnest gives one row per column of the primary key, so a composite key gives several rows.
    keys << "select unnest(indkey) from pg_index where indisprimary and indrelid = " << qint64(table);
    r = conn.exec(keys);
    for (int i = 0; i < r.rows(); ++i)
        info->keyColumns.append(r.text(i, 0).toInt());
    if (info->keyColumns.isEmpty())
        throw DbError(QStringLiteral("The result cannot be updated: its table has no primary key."));
    // Each key column has to be present, because the UPDATE compares its original value.
    for (int attnum : info->keyColumns)
        if (columnOfAttnum(attnum) < 0)
            throw DbError(QStringLiteral("The result cannot be updated: the key columns are not in it."));
    m_table = std::move(info);
    return *m_table;
}

void Recordset::writeRow(PgConnection &conn, Row &row)
{
    // A row with nothing to write returns before any catalog lookup.
    if (!row.changed.contains(true) && !row.isNew)
        return;
    const TableInfo &info = tableInfo(conn);
    const auto quoted = [&](int col) {
        // The table's own column name is used, not the result's alias; any double quote inside it
        // is doubled.
        return QStringLiteral("\"%1\"").arg(info.columnNames.value(m_fields[col].tableColumn).replace('"', "\"\""));
    };
    Sql sql;
    if (row.isNew) {
        QStringList names;
        Sql values;
        for (int c = 0; c < fieldCount(); ++c) {
            if (!row.changed[c])
                continue;
            names << quoted(c);
            // Values are bound as parameters, with a comma before every one but the first.
            values << (values.statement().isEmpty() ? "" : ", ") << row.values[c];
        }
        sql << Sql::text(QStringLiteral("insert into %1 ").arg(info.qualifiedName));
        if (names.isEmpty())
            sql << "default values";
        else
            sql << Sql::text(QStringLiteral("(%1) values (").arg(names.join(QStringLiteral(", ")))) << values << ")";
    } else {
        sql << Sql::text(QStringLiteral("update %1 set ").arg(info.qualifiedName));
        bool first = true;
        for (int c = 0; c < fieldCount(); ++c) {
            if (!row.changed[c])
                continue;
            sql << (first ? "" : ", ") << Sql::text(quoted(c)) << " = " << row.values[c];
            first = false;
        }
        // Optimistic locking: the row must still hold what we read for the key and every changed
        // column. The server's own text of each value goes back untyped, so the server reads it
        // as the column's type: numerics to their last digit, timestamps to the microsecond.
        sql << " where true";
        for (int c = 0; c < fieldCount(); ++c) {
            const bool isKey = info.keyColumns.contains(m_fields[c].tableColumn);
            if (isKey || row.changed[c])
                sql << " and " << Sql::text(quoted(c)) << " is not distinct from " << row.original[c];
        }
    }
    // The stored row comes back, including defaults and values set by the server.
    sql << " returning *";
    PgResult r = conn.exec(sql);
    // No row means a compared value changed or the row is gone; in that case the row's values and
    // flags stay untouched.
    if (r.rows() != 1)
        throw DbError(QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read."));
    for (int c = 0; c < r.columns(); ++c) {
        // Returned columns are matched by name, and those not in the recordset are skipped.
        const int mine = fieldIndex(QString::fromUtf8(PQfname(r.get(), c)));
        if (mine < 0)
            continue;
        row.values[mine] = r.isNull(0, c) ? QVariant() : pgValue(PQftype(r.get(), c), r.text(0, c));
        row.original[mine] = r.isNull(0, c) ? QVariant() : QVariant(r.text(0, c));
    }
    // The row is clean and no longer new, so its next write is an UPDATE compared against the
    // values just stored.
    row.changed.fill(false);
    row.isNew = false;
}

void Recordset::update()
{
    if (!m_pool)
        throw DbError(QStringLiteral("The result cannot be updated: it has no connection."));
    Row &row = currentRow();
    // The session comes from the pool of the adapter that opened the result.
    PooledConnection conn(*m_pool, m_params);
    writeRow(*conn, row);
}

void Recordset::updateBatch()
{
    if (!m_pool)
        throw DbError(QStringLiteral("The result cannot be updated: it has no connection."));
    PooledConnection conn(*m_pool, m_params);
    // All rows are written inside one transaction.
    conn->exec("begin");
    // writeRow reloads and clears each row it writes, so the copy is what restores the unwritten
    // state if a later row fails.
    QVector<Row> saved = m_rows;
    try {
        for (Row &row : m_rows)
            writeRow(*conn, row);
        conn->exec("commit");
    } catch (...) {
        m_rows = saved; // nothing was written, so nothing is marked as written
        throw;
    }
}
