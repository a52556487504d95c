/*
 * Holds a report's rows in memory. The constructor fixes the column names and builds a lower-case
 * name-to-index map. fromRecordset copies a query result into that shape, and value() reads cells
 * with bounds checks. Each row is a vector of variants with one slot per column.
 */
#include "ReportDataset.h"

#include "Recordset.h"

ReportDataset::ReportDataset(const QStringList &columns) : m_columns(columns)
{
    // If two names differ only in case, the later column wins, because QHash::insert replaces the
    // earlier index.
    for (int i = 0; i < columns.size(); ++i)
        m_index.insert(columns[i].toLower(), i);
}

ReportDataset ReportDataset::fromRecordset(Recordset &rs)
{
    QStringList columns;
    for (int i = 0; i < rs.fieldCount(); ++i)
        columns << rs.field(i).name;
    ReportDataset data(columns);
    data.m_rows.reserve(rs.recordCount());
    for (int row = 0; row < rs.recordCount(); ++row) {
        // Rows are read by absolute position. Afterwards the cursor goes back to the first record,
        // unless the result is empty.
        rs.moveTo(row);
        QVector<QVariant> values(rs.fieldCount());
        for (int i = 0; i < rs.fieldCount(); ++i)
            values[i] = rs.value(i);
        data.m_rows.append(values);
    }
    if (rs.recordCount() > 0)
        rs.moveFirst();
    return data;
}

void ReportDataset::addRow(const QVector<QVariant> &values)
{
    QVector<QVariant> row = values;
    // Resizing pads short rows with invalid QVariants, which read as Null, and drops values beyond
    // the last column.
    row.resize(m_columns.size());
    m_rows.append(row);
}

ReportDataset ReportDataset::reordered(const QVector<int> &order) const
{
    ReportDataset out(m_columns);
    out.m_rows.reserve(order.size());
    // Each index in order must be an existing row. A repeated index repeats that row, and an
    // omitted one is left out.
    for (int i : order)
        out.m_rows.append(m_rows.at(i));
    return out;
}

int ReportDataset::columnIndex(const QString &name) const { return m_index.value(name.toLower(), -1); }

QVariant ReportDataset::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows[row][column];
}
