#pragma once

#include "Decimal.h"
#include "PgConnection.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

class ConnectionPool;

/// A client-side static result: every row in memory, walked both ways, counted, searched.
///
/// A result read from one table (`select * from T ...`) can be changed and written back:
/// addNew()/setField() then update() or updateBatch(); the values the server assigns
/// (the `ID` of a new row) are read back into the row.
class Recordset {
public:
    struct Field {
        QString name;
        unsigned typeOid = 0;
        unsigned tableOid = 0; ///< 0 when the column is not a plain table column
        int tableColumn = 0;
    };

    Recordset() = default;
    /// Takes the rows of a finished query; updates borrow a session to `params` from `pool`.
    Recordset(const PgResult &result, std::shared_ptr<ConnectionPool> pool = {}, ConnectionParams params = {});

    // Navigation: position -1 is before the first row, count() after the last.
    [[nodiscard]] int recordCount() const { return int(m_rows.size()); }
    [[nodiscard]] bool bof() const { return m_pos < 0 || m_rows.isEmpty(); }
    [[nodiscard]] bool eof() const { return m_pos >= recordCount() || m_rows.isEmpty(); }
    [[nodiscard]] int position() const { return m_pos; }
    void moveFirst() { m_pos = 0; }
    void moveLast() { m_pos = recordCount() - 1; }
    void moveNext();
    void movePrevious();
    void moveTo(int row);

    // Fields of the current row, looked up by name without regard to case.
    [[nodiscard]] int fieldCount() const { return int(m_fields.size()); }
    [[nodiscard]] const Field &field(int i) const { return m_fields.at(i); }
    [[nodiscard]] int fieldIndex(const QString &name) const; ///< -1 when absent
    [[nodiscard]] bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    /// The raw value; an invalid QVariant for Null. @throw std::out_of_range for an unknown field or no current row.
    [[nodiscard]] QVariant value(const QString &name) const;
    [[nodiscard]] QVariant value(int column) const;
    [[nodiscard]] bool isNull(const QString &name) const { return value(name).isNull(); }
    /// Text reading: Null gives "".
    [[nodiscard]] QString text(const QString &name) const;
    /// Number reading: Null gives 0; a text column is read as its leading number.
    [[nodiscard]] double number(const QString &name) const;
    /// Exact number reading for amounts, prices and quantities: Null gives 0, a text column is
    /// read as its leading number.
    [[nodiscard]] Decimal decimal(const QString &name) const;
    /// Truth reading: Null false, numbers non-zero, bool as is, "true"/"1" texts.
    [[nodiscard]] bool flag(const QString &name) const;

    /// Moves forward from the current row to the first row whose field equals value
    /// (texts compare exactly, numbers numerically). Ends at EOF when none matches.
    bool find(const QString &fieldName, const QVariant &value);

    // Changes.
    /// Appends an empty row and makes it current.
    void addNew();
    /// Sets a field of the current row; written by the next update()/updateBatch().
    void setField(const QString &name, const QVariant &value);
    /// Writes the current row's changes. @throw DbError
    void update();
    /// Writes every pending row in one transaction. @throw DbError
    void updateBatch();
    [[nodiscard]] bool hasPendingChanges() const;

private:
    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original; ///< the server's text of each value as read (Null stays Null)
        QVector<bool> changed;
        bool isNew = false;
    };
    struct TableInfo {
        QString qualifiedName;
        QHash<int, QString> columnNames; ///< attnum -> name
        QList<int> keyColumns;           ///< attnums of the primary key
    };

    [[nodiscard]] const Row &currentRow() const;
    Row &currentRow();
    void writeRow(PgConnection &conn, Row &row);
    const TableInfo &tableInfo(PgConnection &conn);
    [[nodiscard]] int columnOfAttnum(int attnum) const;

    QVector<Field> m_fields;
    QHash<QString, int> m_index;
    QVector<Row> m_rows;
    int m_pos = 0;
    std::shared_ptr<ConnectionPool> m_pool;
    ConnectionParams m_params;
    std::unique_ptr<TableInfo> m_table;
};

/// Converts a column's text as the server sends it into the matching Qt value.
QVariant pgValue(unsigned typeOid, const QString &text);
