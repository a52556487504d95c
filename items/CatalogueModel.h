#pragma once

#include "CatalogueQuery.h"

#include <QAbstractTableModel>
#include <vector>

/// The catalogue's item list as a model: the rows of a CatalogueQuery, read a page at a time as
/// the view scrolls, so that a warehouse of a million items opens at once and holds in memory
/// only what the user has scrolled through.
class CatalogueModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CatalogueModel(QObject *parent = nullptr);

    /// Empties the list and reads the query's first page. False when the statement failed;
    /// `error` then holds the server's text (the adapter has shown it already).
    bool start(const CatalogueQuery &query, QString &error);
    /// Empties the list; nothing more is read until the next start.
    void clear();
    [[nodiscard]] const CatalogueQuery &query() const { return m_query; }

    [[nodiscard]] const CatalogueRow &item(int row) const { return m_rows.at(size_t(row)); }
    /// The row of an item; -1 when it is not in the list (yet).
    [[nodiscard]] int rowOf(qint32 itemId) const;
    /// A row as the item editor saved it.
    void setItem(int row, const QString &code, const QString &name, const Decimal &price);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    /// Rows per page: several screens of the list.
    static int PageSize;

private:
    bool loadPage(QString &error);

    CatalogueQuery m_query;
    std::vector<CatalogueRow> m_rows;
    bool m_atEnd = true;
    bool m_loading = false;
};
