/*
 * Shows a Recordset as a flat, read-only table model, reading each cell by moving the recordset's
 * cursor to the row asked for. setRecordset replaces the data inside a model reset so that
 * attached views reload.
 */
#include "RecordsetModel.h"

#include <QDateTime>

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent) {}

void RecordsetModel::setRecordset(Recordset rs)
{
    beginResetModel();
    m_rs = std::move(rs);
    endResetModel();
}

int RecordsetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rs.recordCount(); }

int RecordsetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rs.fieldCount(); }

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)
        return {};
    auto &rs = const_cast<Recordset &>(m_rs); // moving the cursor does not change the rows
    rs.moveTo(index.row());
    const QVariant v = rs.value(index.column());
    // Numbers, Decimal included, are right-aligned. Alignment is answered before the null check,
    // so an empty number cell is aligned too.
    const bool number = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong
                        || v.typeId() == QMetaType::Double || v.metaType() == QMetaType::fromType<Decimal>();
    if (role == Qt::TextAlignmentRole)
        return number ? QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (v.isNull())
        return QString();
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return v.toString();
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < columnCount() ? m_rs.field(section).name : QVariant();
}
