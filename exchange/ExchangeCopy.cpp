#include "ExchangeCopy.h"

#include "Adapter.h"
#include "ConnectionPool.h"
#include "Decimal.h"
#include "ExchangeFile.h"
#include "Recordset.h"

#include <QDate>
#include <QDateTime>
#include <libpq-fe.h>

qint64 CopyToFile(ExchangeFile &file, const QString &table, Recordset &source, const QList<ColumnPair> &columns,
                  const CopyProgress &progress)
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
    ExchangeTableWriter writer(file, table, fileColumns);
    const qint64 total = source.recordCount();
    qint64 done = 0;
    if (progress)
        progress(0, total);
    file.begin();
    try {
        for (source.moveFirst(); !source.eof(); source.moveNext()) {
            for (int i = 0; i < sourceColumns.size(); ++i)
                writer.set(i, source.value(sourceColumns[i]));
            writer.insert();
            ++done;
            if (progress)
                progress(done, total);
        }
    } catch (...) {
        // The file keeps the rows written before the failure.
        try {
            file.commit();
        } catch (...) {
        }
        throw;
    }
    file.commit();
    return done;
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr qsizetype FlushBytes = 1 << 20;

void appendCopyText(QByteArray &out, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        out += "\\N";
        return;
    }
    QByteArray text;
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        text = "\\x" + v.toByteArray().toHex(); // bytea's hex input; the backslash escaped below
        break;
    case QMetaType::Bool:
        text = v.toBool() ? "1" : "0";
        break;
    case QMetaType::QDate:
        text = v.toDate().toString(Qt::ISODate).toLatin1();
        break;
    case QMetaType::QDateTime:
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        break;
    default:
        if (v.metaType() == QMetaType::fromType<Decimal>())
            text = v.value<Decimal>().toString().toLatin1();
        else
            text = v.toString().toUtf8();
    }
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

[[noreturn]] void throwConn(PGconn *conn)
{
    QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (text.startsWith(QLatin1String("ERROR:")))
        text = text.mid(6).trimmed();
    throw DbError(text);
}

} // namespace

struct ShopTableLoader::Session {
    PooledConnection conn;
    Session(Adapter &adapter) : conn(*adapter.pool(), adapter.connectionParams()) {}
};

ShopTableLoader::ShopTableLoader(Adapter &adapter, const QString &table, const QStringList &columns)
{
    m_session = new Session(adapter);
    try {
        PgConnection &c = *m_session->conn;
        c.exec("begin");
        // A large master file streams for longer than an ordinary statement may run.
        c.exec("set local statement_timeout = '10min'");
        const QByteArray copy = QStringLiteral("copy %1 (%2) from stdin").arg(table, columns.join(QLatin1Char(','))).toUtf8();
        PGresult *res = PQexec(c.raw(), copy.constData());
        const bool ok = PQresultStatus(res) == PGRES_COPY_IN;
        PQclear(res);
        if (!ok)
            throwConn(c.raw());
    } catch (...) {
        delete m_session;
        m_session = nullptr;
        throw;
    }
}

ShopTableLoader::~ShopTableLoader()
{
    if (!m_finished && m_session) {
        try {
            finish();
        } catch (...) {
        }
    }
    delete m_session;
}

void ShopTableLoader::add(const QList<QVariant> &row)
{
    for (int i = 0; i < row.size(); ++i) {
        if (i)
            m_buffer += '\t';
        appendCopyText(m_buffer, row[i]);
    }
    m_buffer += '\n';
    if (m_buffer.size() >= FlushBytes)
        flush();
}

void ShopTableLoader::flush()
{
    if (m_buffer.isEmpty())
        return;
    PGconn *conn = m_session->conn->raw();
    if (PQputCopyData(conn, m_buffer.constData(), int(m_buffer.size())) != 1)
        throwConn(conn);
    m_buffer.clear();
}

void ShopTableLoader::finish()
{
    m_finished = true;
    PgConnection &c = *m_session->conn;
    PGconn *conn = c.raw();
    flush();
    if (PQputCopyEnd(conn, nullptr) != 1)
        throwConn(conn);
    QString error;
    while (PGresult *res = PQgetResult(conn)) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
        PQclear(res);
    }
    if (!error.isEmpty()) {
        c.exec("rollback");
        throw DbError(error);
    }
    c.exec("commit");
}

qint64 CopyFromFile(ExchangeFile &file, const QString &fileTable, Adapter &adapter, const QString &shopTable,
                    const QList<ColumnPair> &columns, const CopyProgress &progress)
{
    QStringList required;
    QStringList shopColumns;
    for (const ColumnPair &c : columns) {
        if (!c.optional)
            required << c.file;
        shopColumns << c.shop;
    }
    ExchangeTableReader reader(file, fileTable, required);
    QList<int> at;
    for (const ColumnPair &c : columns)
        at << reader.indexOf(c.file);
    const qint64 total = reader.rowCount();
    ShopTableLoader loader(adapter, shopTable, shopColumns);
    qint64 done = 0;
    if (progress)
        progress(0, total);
    QList<QVariant> row(at.size());
    while (reader.next()) {
        for (int i = 0; i < at.size(); ++i)
            row[i] = at[i] < 0 ? QVariant() : reader.value(at[i]);
        loader.add(row);
        ++done;
        if (progress)
            progress(done, total);
    }
    loader.finish();
    return done;
}
