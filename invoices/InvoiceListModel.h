#pragma once

#include "Sql.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QStringList>
#include <QVector>

/// The invoice browser's list: the headers a condition selects, in date order, read a page at a
/// time as the list scrolls, so that a year of invoices lists at once. Rows the browser adds
/// itself (a newly saved invoice) stay at the end until the next load.
class InvoiceListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColNumero, ColData, ColTipo, ColCodigoSystema, ColCliente, ColJob, ColArmazem, ColContacto, ColNota,
        ColTotal, ColOperador,
        ColAgt, ///< the document's state with the tax authority: por enviar, enviado, válido, inválido
        ColumnCount
    };

    explicit InvoiceListModel(QObject *parent = nullptr);

    /// Empties the list.
    void Clear();
    /// Empties the list and reads the first page of the headers `condition` selects. False when
    /// the query failed; `error` then holds the server's text (the adapter has shown it).
    bool Load(const Sql &condition, QString &error);
    /// Adds a row at the end that no query brought.
    void AppendRow(qint32 id, const QStringList &cells);

    [[nodiscard]] qint32 InvoiceID(int row) const;
    [[nodiscard]] QString Text(int row, int column) const;
    void SetText(int row, int column, const QString &text);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    [[nodiscard]] bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    /// Rows per page: a few screens of the list.
    static int PageSize;

private:
    struct Row {
        qint32 id = 0;
        QStringList cells;
    };
    bool LoadPage(QString &error);

    QVector<Row> m_rows;  ///< what the query brought, in its order
    QVector<Row> m_extra; ///< rows added by the browser
    Sql m_condition;
    bool m_atEnd = true;
    QDate m_lastDate; ///< where the next page starts
    qint32 m_lastId = 0;
};
