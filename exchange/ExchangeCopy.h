#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class ExchangeFile;
class ExchangeJob;
class PgConnection;
class Recordset;

/// What a column of the shop's staging table holds, so that a file's value is checked before it
/// is sent: a value that does not fit is refused with its table, row and column.
enum class StageKind { Int, SmallInt, Decimal, Timestamp, Date, Text, Bytes };

/// One column copied between a file table and a table or result of the shop database.
struct ColumnPair {
    QString file;
    QString shop;
    StageKind kind = StageKind::Text; ///< reading a file: what the shop's column takes
};

/// Copies every row of `source` into the file's table, one prepared INSERT per row, in one
/// file transaction. Returns the number of rows. `job` (when given) shows the table as a step.
/// @throw ExchangeError, ExchangeCancelled
qint64 CopyToFile(ExchangeFile &file, const QString &table, Recordset &source, const QList<ColumnPair> &columns,
                  ExchangeJob *job = nullptr);

/// Adds rows to a table of the shop database through COPY on the caller's session (and inside
/// the caller's transaction).
class ShopTableLoader {
public:
    /// @throw DbError
    ShopTableLoader(PgConnection &conn, const QString &table, const QStringList &columns);
    ~ShopTableLoader();
    ShopTableLoader(const ShopTableLoader &) = delete;
    ShopTableLoader &operator=(const ShopTableLoader &) = delete;

    /// Queues one row (values in the order of `columns`). @throw DbError
    void add(const QList<QVariant> &row);
    /// Queues one row already in COPY's text form, ending with its line break. @throw DbError
    void addLine(const QByteArray &line);
    /// Ends the copy. @throw DbError with the server's text when it refuses a value.
    void finish();

private:
    void flush();
    PgConnection &m_conn;
    QByteArray m_buffer;
    bool m_open = false;
};

/// A file's value as the staging column of `kind` takes it (an invalid QVariant for Null);
/// nullopt when it does not fit, with `why` saying what it should have been.
[[nodiscard]] std::optional<QVariant> StageValue(const QVariant &value, StageKind kind, QString &why);

/// Copies every row of the file's table into the shop's table on `conn`, mapping columns and
/// checking every value first. Every listed column must be in the file. Returns the rows.
/// @throw ExchangeError (missing table or column, a value that does not fit: table, row and
/// column named), DbError, ExchangeCancelled
qint64 CopyFromFile(ExchangeFile &file, const QString &fileTable, PgConnection &conn, const QString &shopTable,
                    const QList<ColumnPair> &columns, ExchangeJob *job = nullptr);
