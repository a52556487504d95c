/*
 * Moves table rows between an exchange file and the shop's PostgreSQL database. CopyToFile reads a
 * Recordset and writes each row through ExchangeTableWriter inside one file transaction, and rolls
 * it back on any exception. CopyFromFile steps an ExchangeTableReader and feeds COPY text lines to
 * a ShopTableLoader, which runs libpq's COPY FROM STDIN on the caller's connection. For each
 * value, appendStored first tries to copy the raw SQLite column straight into the line. When it
 * cannot, the reader's QVariant goes through StageValue's checks and then appendCopyText's
 * escaping. The loader has to be finished for the copy to complete; if it is destroyed while still
 * open, it ends the copy with an error.
 */
#include "ExchangeCopy.h"

#include "DbError.h"
#include "Decimal.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"
#include "PgConnection.h"
#include "Recordset.h"

#include <QDate>
#include <QDateTime>
#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

// Each shop column name is resolved to a Recordset index before anything is written, so a missing
// column fails before the file transaction is opened.
qint64 CopyToFile(ExchangeFile &file, const QString &table, Recordset &source, const QList<ColumnPair> &columns,
                  ExchangeJob *job)
{
    QStringList fileColumns;
    QList<int> sourceColumns;
    for (const ColumnPair &c : columns) {
        fileColumns << c.file;
        const int i = source.fieldIndex(c.shop);
        if (i < 0)
            throw ExchangeError(QStringLiteral("A consulta da tabela %1 noa tem a coluna %2.").arg(table, c.shop));
        sourceColumns << i;
    }
    // The writer checks that the file's table and columns exist and prepares the INSERT; if it
    // throws, no transaction has been started yet.
    ExchangeTableWriter writer(file, table, fileColumns);
    const qint64 total = source.recordCount();
    qint64 done = 0;
    if (job)
        job->step(QStringLiteral("A escrever %1").arg(table), total);
    // The whole table is one transaction, so the file either gets every row or none of them.
    file.begin();
    try {
        for (source.moveFirst(); !source.eof(); source.moveNext()) {
            for (int i = 0; i < sourceColumns.size(); ++i)
                writer.set(i, source.value(sourceColumns[i]));
            writer.insert();
            ++done;
            // Progress is reported every 1000 rows, and the call after the loop reports the rest;
            // 2500 rows give advances at 1000, 2000 and then 2500.
            if (job && done % 1000 == 0)
                job->advance(done);
        }
        file.commit();
    } catch (...) {
        // a file that failed is thrown away whole by its writer
        try {
            // A failure of the rollback itself is swallowed so that the original exception is the
            // one rethrown.
            file.exec(QStringLiteral("rollback"));
        } catch (...) {
        }
        throw;
    }
    if (job)
        job->advance(done);
    return done;
}

// ---------------------------------------------------------------------------------------------

namespace {

// 1 << 20 is 1 MiB of buffered COPY text; a buffer that reaches it is sent to the server.
constexpr qsizetype FlushBytes = 1 << 20;

// Writes one value in COPY's text format. An invalid or null value becomes \N, and every other
// value is turned to text and then escaped.
void appendCopyText(QByteArray &out, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        out += "\\N";
        return;
    }
    QByteArray text;
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        // The bytes 0x01 0xAB become the text \x01ab, which the loop below writes as \\x01ab; COPY
        // reads that back as \x01ab, which bytea takes as hex.
        text = "\\x" + v.toByteArray().toHex(); // bytea's hex input; the backslash escaped below
        break;
    case QMetaType::Bool:
        text = v.toBool() ? "1" : "0";
        break;
    case QMetaType::QDate:
        text = v.toDate().toString(Qt::ISODate).toLatin1();
        break;
    case QMetaType::QDateTime:
        // Milliseconds and any time zone are dropped; the value is written to the second.
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        break;
    default:
        if (v.metaType() == QMetaType::fromType<Decimal>())
            text = v.value<Decimal>().toString().toLatin1();
        else
            text = v.toString().toUtf8();
    }
    // Backslash, tab, newline and carriage return are COPY's escape, field and row separators, so
    // they are escaped; a value a<TAB>b is written as a\tb.
    for (char c : std::as_const(text)) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// Turns the connection's last error into a DbError, without libpq's leading "ERROR:" and the
// spaces around it.
[[noreturn]] void throwConn(PGconn *conn)
{
    QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (text.startsWith(QLatin1String("ERROR:")))
        text = text.mid(6).trimmed();
    throw DbError(text);
}

} // namespace

ShopTableLoader::ShopTableLoader(PgConnection &conn, const QString &table, const QStringList &columns) : m_conn(conn)
{
    // The table and column names go into the statement exactly as given, without quoting.
    const QByteArray copy = QStringLiteral("copy %1 (%2) from stdin").arg(table, columns.join(QLatin1Char(','))).toUtf8();
    PGresult *res = PQexec(conn.raw(), copy.constData());
    // Only PGRES_COPY_IN means the server is waiting for rows; any other status is reported with
    // the connection's error text.
    const bool ok = PQresultStatus(res) == PGRES_COPY_IN;
    PQclear(res);
    if (!ok)
        throwConn(conn.raw());
    // From here on, the destructor has to end the copy if finish() is never reached.
    m_open = true;
}

ShopTableLoader::~ShopTableLoader()
{
    if (m_open) {
        // a copy left half way is abandoned; the caller's transaction then fails as a whole
        PQputCopyEnd(m_conn.raw(), "abandoned");
        // libpq wants every pending result read until it returns null before the connection takes
        // another command.
        while (PGresult *res = PQgetResult(m_conn.raw()))
            PQclear(res);
    }
}

void ShopTableLoader::add(const QList<QVariant> &row)
{
    for (int i = 0; i < row.size(); ++i) {
        if (i)
            m_buffer += '\t';
        appendCopyText(m_buffer, row[i]);
    }
    m_buffer += '\n';
    // Rows collect in memory until the buffer reaches FlushBytes, so most calls send nothing.
    if (m_buffer.size() >= FlushBytes)
        flush();
}

void ShopTableLoader::addLine(const QByteArray &line)
{
    // The line is appended as it is, so the caller must have escaped it and ended it with a
    // newline.
    m_buffer += line;
    if (m_buffer.size() >= FlushBytes)
        flush();
}

void ShopTableLoader::flush()
{
    if (m_buffer.isEmpty())
        return;
    PGconn *conn = m_conn.raw();
    // Any result other than 1 is treated as a failure, including the 0 that a non-blocking
    // connection would return.
    if (PQputCopyData(conn, m_buffer.constData(), int(m_buffer.size())) != 1)
        throwConn(conn);
    m_buffer.clear();
}

void ShopTableLoader::finish()
{
    PGconn *conn = m_conn.raw();
    flush();
    // m_open is cleared before ending the copy, so the destructor does not try to end it a second
    // time if PQputCopyEnd throws.
    m_open = false;
    if (PQputCopyEnd(conn, nullptr) != 1)
        throwConn(conn);
    QString error;
    QString state;
    // Every result is read until null, and only the first error's primary message and SQLSTATE are
    // kept, so a refused value is reported with the server's own words.
    while (PGresult *res = PQgetResult(conn)) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK && error.isEmpty()) {
            error = QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
            state = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
        }
        PQclear(res);
    }
    if (!error.isEmpty())
        throw DbError(error, state);
}

namespace {

// Quotes a value for an error message and cuts it to 40 characters followed by "..."; a
// 50-character text shows its first 40.
QString shown(const QVariant &v)
{
    QString text = v.metaType() == QMetaType::fromType<Decimal>() ? v.value<Decimal>().toString() : v.toString();
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Only a Decimal, an integer, a bool or text convertible by Decimal::parse gives a number; a
// double, a date or anything else gives nullopt, which StageValue refuses.
std::optional<Decimal> asDecimal(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return Decimal::fromInt(v.toLongLong());
    case QMetaType::Bool:
        return Decimal(v.toBool() ? 1 : 0);
    case QMetaType::QString:
        return Decimal::parse(v.toString());
    default:
        return std::nullopt;
    }
}

/// The common values of a million-row file sent as the file holds them, without the round trip
/// through QVariant and Decimal: a whole number within the staging column's range, a plain
/// decimal number, a text of plain ASCII. False for anything else, which takes StageValue's
/// path (with its checks and its messages).
bool appendStored(QByteArray &out, sqlite3_stmt *stmt, int column, const ExchangeColumn &declared, StageKind kind)
{
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL) {
        out += "\\N";
        return true;
    }
    switch (kind) {
    case StageKind::Int:
    case StageKind::SmallInt:
    case StageKind::Decimal: {
        if (type == SQLITE_INTEGER) {
            const qint64 v = sqlite3_column_int64(stmt, column);
            // A limit of -1 means Decimal, whose whole numbers are not range-checked here.
            const qint64 limit = kind == StageKind::SmallInt ? 32767 : kind == StageKind::Int ? 2147483647 : -1;
            // SmallInt takes -32768 to 32767; a stored 40000 returns false, so StageValue refuses
            // it with its row and column.
            if (limit > 0 && (v > limit || v < -limit - 1))
                return false;
            out += QByteArray::number(v);
            return true;
        }
        // Beyond integers, only a Decimal column has a direct path, and never for a blob.
        if (kind != StageKind::Decimal || type == SQLITE_BLOB)
            return false;
        // "-123.45": at most 30 digits before the point, as StageValue allows
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        // The text must be exactly an optional minus sign, 1 to 30 digits, and an optional point
        // followed by at least one digit. "12.50" passes, while "1.", ".5", " 3" and "1e5" return
        // false.
        int i = size > 0 && text[0] == '-' ? 1 : 0;
        const int digitsFrom = i;
        while (i < size && text[i] >= '0' && text[i] <= '9')
            ++i;
        const int whole = i - digitsFrom;
        if (whole == 0 || whole > 30)
            return false;
        if (i < size && text[i] == '.') {
            const int point = i++;
            while (i < size && text[i] >= '0' && text[i] <= '9')
                ++i;
            if (i == point + 1)
                return false;
        }
        if (i != size)
            return false;
        out.append(text, size);
        return true;
    }
    case StageKind::Text: {
        // Text stored in a column declared as another kind, such as a date, returns false so that
        // the reader converts it.
        if (type != SQLITE_TEXT
            || (declared.kind != ExchangeColumn::Kind::Text && declared.kind != ExchangeColumn::Kind::Other))
            return false;
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        for (int i = 0; i < size; ++i) {
            const char c = text[i];
            // A zero byte or any byte of 0x80 or more sends the value down StageValue's path.
            if (static_cast<unsigned char>(c) >= 0x80 || c == 0)
                return false; // other characters take the slow path, which checks their UTF-8
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Converts a value for a staging column of the given kind. On refusal, `why` gets the Portuguese
// noun for the expected kind, which goes into CopyFromFile's message.
std::optional<QVariant> StageValue(const QVariant &value, StageKind kind, QString &why)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (kind) {
    case StageKind::Int:
    case StageKind::SmallInt: {
        const auto d = asDecimal(value);
        const qint64 limit = kind == StageKind::SmallInt ? 32767 : 2147483647;
        // rounded(0) != d refuses a fraction; for Int, 3.5 is refused and the text "7" is accepted
        // as 7.
        if (!d || d->rounded(0) != *d || *d > Decimal::fromInt(limit) || *d < Decimal::fromInt(-limit - 1)) {
            why = kind == StageKind::SmallInt ? QStringLiteral("um numero inteiro pequeno") : QStringLiteral("um numero inteiro");
            return std::nullopt;
        }
        // The value travels through Decimal's text to reach a qint64.
        return d->toString().toLongLong();
    }
    case StageKind::Decimal: {
        const auto d = asDecimal(value);
        // Only the whole part is limited, to 30 digits; the number of fraction digits is not
        // checked here.
        if (!d || !d->rounded(0).fits(30, 0)) {
            why = QStringLiteral("um numero");
            return std::nullopt;
        }
        return d->toVariant();
    }
    case StageKind::Timestamp:
    case StageKind::Date: {
        QDateTime dt;
        // Only QDateTime and QDate values are taken; anything else, text included, leaves dt
        // invalid and is refused.
        if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        // Dates are held to years 1 to 9999.
        if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999) {
            why = QStringLiteral("uma data");
            return std::nullopt;
        }
        if (kind == StageKind::Date)
            return dt.date();
        return dt;
    }
    case StageKind::Text:
        if (value.typeId() == QMetaType::QByteArray) {
            why = QStringLiteral("um texto");
            return std::nullopt;
        }
        if (value.metaType() == QMetaType::fromType<Decimal>())
            return value.value<Decimal>().toString();
        return value.toString();
    case StageKind::Bytes:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        // A value that is not bytes is stored as the UTF-8 bytes of its text.
        return value.toString().toUtf8();
    }
    return value;
}

qint64 CopyFromFile(ExchangeFile &file, const QString &fileTable, PgConnection &conn, const QString &shopTable,
                    const QList<ColumnPair> &columns, ExchangeJob *job)
{
    QStringList required;
    QStringList shopColumns;
    for (const ColumnPair &c : columns) {
        required << c.file;
        shopColumns << c.shop;
    }
    // The reader refuses views and virtual tables and checks every mapped file column before
    // anything is sent.
    ExchangeTableReader reader(file, fileTable, required);
    QList<int> at;
    // at[i] is the file column index for columns[i], so the line keeps the order of shopColumns.
    for (const ColumnPair &c : columns)
        at << reader.indexOf(c.file);
    const qint64 total = reader.rowCount();
    if (job)
        job->step(QStringLiteral("A ler %1").arg(fileTable), total);
    // The COPY is opened only after the table, its columns and its row count have been read, so
    // file problems fail before the server is involved.
    ShopTableLoader loader(conn, shopTable, shopColumns);
    qint64 done = 0;
    QList<QVariant> row(1);
    QString why;
    QByteArray line;
    // done is counted before the values are read, so the row number in an error starts at 1.
    while (reader.next()) {
        ++done;
        line.clear();
        for (int i = 0; i < at.size(); ++i) {
            if (i)
                line += '\t';
            // The file's own column declaration is passed along so that appendStored can decide
            // whether the direct path applies.
            if (appendStored(line, reader.statement(), at[i], reader.column(at[i]), columns[i].kind))
                continue;
            const QVariant read = reader.value(at[i]);
            const std::optional<QVariant> staged = StageValue(read, columns[i].kind, why);
            if (!staged)
                throw ExchangeError(QStringLiteral("A tabela %1 do ficheiro, linha %2, coluna %3: o valor %4 noa e %5.")
                                        .arg(fileTable)
                                        .arg(done)
                                        .arg(columns[i].file, shown(read), why));
            row[0] = *staged;
            // row exists only to give appendCopyText its value; the staged value takes the same
            // escaping as CopyToFile's path.
            appendCopyText(line, row[0]);
        }
        line += '\n';
        loader.addLine(line);
        if (job && done % 1000 == 0)
            job->advance(done);
    }
    // A value the server rejects surfaces here, because COPY reports errors only when it ends.
    loader.finish();
    if (job)
        job->advance(done);
    return done;
}
