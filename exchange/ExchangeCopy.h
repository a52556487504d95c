#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class Adapter;
class ExchangeFile;
class Recordset;
class PgConnection;

/// Progress of the table being copied: rows done of rows in all.
using CopyProgress = std::function<void(qint64 done, qint64 total)>;

/// One column copied between a file table and a table or result of the shop database.
struct ColumnPair {
    QString file;
    QString shop;
    bool optional = false; ///< reading a file: a missing column reads as Null
};

/// Copies every row of `source` into the file's table, one prepared INSERT per row, in one
/// file transaction. When a value does not fit, the rows before it are kept (committed) and the
/// failure is thrown. Returns the number of rows. @throw ExchangeError
qint64 CopyToFile(ExchangeFile &file, const QString &table, Recordset &source, const QList<ColumnPair> &columns,
                  const CopyProgress &progress = {});

/// Adds rows to a table of the shop database through COPY on one session of the adapter, in
/// one server transaction. finish() keeps what was added; leaving without finish() (a failure)
/// also keeps the rows sent so far, as each added row counts as written.
class ShopTableLoader {
public:
    /// @throw DbError
    ShopTableLoader(Adapter &adapter, const QString &table, const QStringList &columns);
    ~ShopTableLoader();
    ShopTableLoader(const ShopTableLoader &) = delete;
    ShopTableLoader &operator=(const ShopTableLoader &) = delete;

    /// Queues one row (values in the order of `columns`). @throw DbError
    void add(const QList<QVariant> &row);
    /// Ends the copy and commits. @throw DbError with the server's text when it refuses a value.
    void finish();

private:
    void flush();
    struct Session;
    Session *m_session = nullptr;
    QByteArray m_buffer;
    bool m_finished = false;
};

/// Copies every row of the file's table into the shop's table, mapping columns. Returns the
/// number of rows. @throw ExchangeError, DbError
qint64 CopyFromFile(ExchangeFile &file, const QString &fileTable, Adapter &adapter, const QString &shopTable,
                    const QList<ColumnPair> &columns, const CopyProgress &progress = {});
