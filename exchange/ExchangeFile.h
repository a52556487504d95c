#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

/// A failure of an exchange file: it cannot be opened with the exchange password, lacks a table
/// or a column, or a value does not fit a column. The text is the one the screens show.
class ExchangeError : public std::runtime_error {
public:
    explicit ExchangeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

/// A column of an exchange file as its CREATE TABLE declared it. SQLite keeps any value in any
/// column, so the declared type is what the writer checks values against.
struct ExchangeColumn {
    enum class Kind { SmallInt, Int, Decimal, Bit, DateTime, Text, Binary, Other };
    QString name;
    QString declared; ///< the declared type as written ("smallint", "decimal(18,4)")
    Kind kind = Kind::Other;
    int size = 0;  ///< nvarchar length, decimal precision
    int scale = 0; ///< decimal scale

    /// The column of `name` declared as `type`.
    static ExchangeColumn fromDeclaration(const QString &name, const QString &type);
    /// The value as the file stores it. @throw ExchangeError when it does not fit; `where`
    /// names the table for the message.
    [[nodiscard]] QVariant toStored(const QVariant &value, const QString &where) const;
    /// A stored value read back as the program's type (Decimal, QDateTime, qint64, QString...).
    [[nodiscard]] QVariant fromStored(sqlite3_stmt *stmt, int column) const;
};

class ExchangeFile;

/// Adds rows to one table of an exchange file through one prepared INSERT.
class ExchangeTableWriter {
public:
    ExchangeTableWriter(ExchangeFile &file, const QString &table, const QStringList &columns);
    ~ExchangeTableWriter();
    ExchangeTableWriter(const ExchangeTableWriter &) = delete;
    ExchangeTableWriter &operator=(const ExchangeTableWriter &) = delete;

    /// Sets a column of the pending row (by its position in `columns`).
    void set(int column, const QVariant &value);
    /// Writes the pending row and starts an empty one. @throw ExchangeError
    void insert();

private:
    ExchangeFile &m_file;
    QString m_table;
    QList<ExchangeColumn> m_columns;
    QList<QVariant> m_values;
    QList<QByteArray> m_keep; ///< bytes bound to the statement until it runs
    sqlite3_stmt *m_stmt = nullptr;
};

/// Reads "Select * from Table" of an exchange file row by row. Only a plain table is read: a
/// view (whose query could run without end) or a virtual table in a file is refused.
class ExchangeTableReader {
public:
    /// @throw ExchangeError when the table or one of `required` columns is missing, or when the
    /// name is a view or a virtual table.
    ExchangeTableReader(ExchangeFile &file, const QString &table, const QStringList &required);
    ~ExchangeTableReader();
    ExchangeTableReader(const ExchangeTableReader &) = delete;
    ExchangeTableReader &operator=(const ExchangeTableReader &) = delete;

    /// The table's rows, counted when first asked (a million rows take a while to count).
    [[nodiscard]] qint64 rowCount();
    /// Moves to the next row; false after the last. @throw ExchangeError
    bool next();
    /// A column of the current row by name, without regard to case; invalid for Null.
    [[nodiscard]] QVariant value(const QString &name) const;
    /// The position of a column, -1 when absent.
    [[nodiscard]] int indexOf(const QString &name) const;
    [[nodiscard]] QVariant value(int column) const;
    /// A column as declared, by position.
    [[nodiscard]] const ExchangeColumn &column(int i) const { return m_columns[i]; }
    /// The statement whose current row next() stepped to, for readers that take the stored
    /// values as they are.
    [[nodiscard]] sqlite3_stmt *statement() const { return m_stmt; }

private:
    ExchangeFile &m_file;
    QString m_table;
    QList<ExchangeColumn> m_columns;
    qint64 m_rowCount = -1;
    sqlite3_stmt *m_stmt = nullptr;
};

/// An exchange file: a SQLCipher database keyed with the exchange password. New files are copies
/// of the empty keyed template "Export" in the program folder, with the tables of their layout.
/// A file someone hands the shop is opened read-only; each refusal names the file.
class ExchangeFile {
public:
    enum class Access { ReadOnly, ReadWrite };

    /// Opens an existing file. @throw ExchangeError when it is missing, empty, damaged or cut
    /// short, of another kind (a plain SQLite or an Access database), or the key does not open it.
    static std::unique_ptr<ExchangeFile> open(const QString &path, const QString &key, Access access = Access::ReadOnly);
    /// Deletes any file at `path` and copies the template there.
    /// @throw ExchangeError when the file cannot be deleted or written, or the template is missing.
    static void copyTemplate(const QString &path, const QString &templatePath);
    /// copyTemplate, then open.
    /// @throw ExchangeError when the file cannot be deleted or written, or the template is missing.
    static std::unique_ptr<ExchangeFile> createFromTemplate(const QString &path, const QString &key,
                                                            const QString &templatePath);
    /// Writes an empty database keyed with `key` at `path` (the template).
    static void makeTemplate(const QString &path, const QString &key);

    ~ExchangeFile();
    ExchangeFile(const ExchangeFile &) = delete;
    ExchangeFile &operator=(const ExchangeFile &) = delete;

    /// Runs the statements in order in one transaction: all or none. @throw ExchangeError
    void createTables(const QStringList &statements);
    /// Runs one statement without values. @throw ExchangeError
    void exec(const QString &sql);
    void begin() { exec(QStringLiteral("begin")); }
    void commit() { exec(QStringLiteral("commit")); }

    /// The file's tables in the order they were made.
    [[nodiscard]] QStringList tables();
    /// The columns of a table as declared; empty when there is no such table.
    [[nodiscard]] QList<ExchangeColumn> columns(const QString &table);
    [[nodiscard]] const QString &path() const { return m_path; }

    /// Whether `table` is a plain table of the file. @throw ExchangeError when the name is a
    /// view or a virtual table.
    [[nodiscard]] bool hasPlainTable(const QString &table);

    /// While set, a statement on the file stops (ExchangeCancelled) once the flag turns true.
    void setCancelFlag(const std::atomic_bool *flag);

    /// The file's own error text for the last call.
    [[nodiscard]] QString lastError() const;
    /// The failure of the last call as the screens say it: a damaged file is named as such, a
    /// stopped statement throws ExchangeCancelled.
    [[noreturn]] void fail();
    sqlite3_stmt *prepare(const QString &sql);

private:
    ExchangeFile(sqlite3 *db, QString path) : m_db(db), m_path(std::move(path)) {}
    static int progress(void *self);
    sqlite3 *m_db = nullptr;
    QString m_path;
    const std::atomic_bool *m_cancel = nullptr;
};

/// A new exchange file written under a temporary name beside its place and renamed there only
/// when complete (commit): a failed or cancelled export leaves no file of its own, and a file
/// already at the place stays as it was until the new one replaces it whole.
class NewExchangeFile {
public:
    /// Copies the template to the temporary name and opens it.
    /// @throw ExchangeError when the place cannot be written or the template is missing.
    NewExchangeFile(const QString &path, const QString &key, const QString &templatePath);
    ~NewExchangeFile();
    NewExchangeFile(const NewExchangeFile &) = delete;
    NewExchangeFile &operator=(const NewExchangeFile &) = delete;

    [[nodiscard]] ExchangeFile &file() { return *m_file; }
    /// Closes the file and puts it in its place. @throw ExchangeError
    void commit();

private:
    void discard();
    QString m_path;
    QString m_temp;
    std::unique_ptr<ExchangeFile> m_file;
    bool m_committed = false;
};
