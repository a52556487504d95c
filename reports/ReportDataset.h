#pragma once

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>

class Recordset;

/// The rows a report reads: column names and values, all in memory. Columns are found by name
/// without regard to case (the server folds unquoted names to lower case).
class ReportDataset {
public:
    ReportDataset() = default;
    explicit ReportDataset(const QStringList &columns);
    /// Copies every row of a query result.
    static ReportDataset fromRecordset(Recordset &rs);

    void addRow(const QVector<QVariant> &values);
    /// The same rows in another order: row i of the result is row order[i] of this one.
    [[nodiscard]] ReportDataset reordered(const QVector<int> &order) const;

    [[nodiscard]] int rowCount() const { return int(m_rows.size()); }
    [[nodiscard]] const QStringList &columns() const { return m_columns; }
    [[nodiscard]] int columnIndex(const QString &name) const; ///< -1 when absent
    [[nodiscard]] bool hasColumn(const QString &name) const { return columnIndex(name) >= 0; }
    /// The value at a row; Null (an invalid QVariant) for a row outside the data.
    [[nodiscard]] QVariant value(int row, int column) const;

private:
    QStringList m_columns;
    QHash<QString, int> m_index;
    QVector<QVector<QVariant>> m_rows;
};
