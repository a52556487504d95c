#pragma once

#include "Recordset.h"

#include <QAbstractTableModel>

/// A read-only grid over a result: its columns as the server returns them, with their names as
/// headers; numbers right-aligned and shown as plain text.
class RecordsetModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject *parent = nullptr);

    /// Shows these rows instead of the ones before (an empty result empties the grid).
    void setRecordset(Recordset rs);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    Recordset m_rs;
};
