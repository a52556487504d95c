/*
 * A table model over the catalogue that reads its rows a page at a time. start empties the list,
 * keeps the query and reads the first page. After that the view's canFetchMore/fetchMore calls
 * append further pages. Each page asks the query for the rows after the last row held, so the next
 * page follows on from the previous one without an offset. m_atEnd stops reading after a short
 * page or a failure, and m_loading keeps a fetch from starting while another is under way. setItem
 * patches a row in place after the item editor saves it.
 */
#include "CatalogueModel.h"

#include "Adapter.h"
#include "AppContext.h"
#include "Recordset.h"

// Static, so every catalogue model reads pages of the same size.
int CatalogueModel::PageSize = 200;

CatalogueModel::CatalogueModel(QObject *parent) : QAbstractTableModel(parent) {}

bool CatalogueModel::start(const CatalogueQuery &query, QString &error)
{
    // The reset is signalled before the new query is stored, so views drop the old rows first.
    clear();
    m_query = query;
    m_atEnd = false;
    return loadPage(error);
}

void CatalogueModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // Frees the memory of a long scroll as well as the rows themselves.
    m_rows.shrink_to_fit();
    // Left true so that fetchMore reads nothing until start sets it false again.
    m_atEnd = true;
    endResetModel();
}

int CatalogueModel::rowOf(qint32 itemId) const
{
    // Only rows already read are searched, so an item further down the list gives -1 until its
    // page arrives.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == itemId)
            return int(i);
    return -1;
}

void CatalogueModel::setItem(int row, const QString &code, const QString &name, const Decimal &price)
{
    if (row < 0 || row >= rowCount())
        return;
    CatalogueRow &r = m_rows[size_t(row)];
    r.code = code;
    r.name = name;
    r.price = price;
    // Only code, name and price change; the warehouse column stays as it is.
    emit dataChanged(index(row, ColCode), index(row, ColPrice));
}

int CatalogueModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int CatalogueModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : CatalogueColumnCount; }

QVariant CatalogueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CatalogueRow &r = m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColCode: return r.code;
        case ColName: return r.name;
        case ColPrice: return r.price.toString();
        case ColWh: return r.wh;
        default: return {};
        }
    }
    // The item ID travels under UserRole on the code column, so a selected row can be mapped back
    // to its item.
    if (role == Qt::UserRole && index.column() == ColCode)
        return r.id; // the row's tag
    if (role == Qt::TextAlignmentRole && index.column() == ColPrice)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const headers[] = {"CODE", "DESCR", "PRECO", "ARMAZEM"};
    return section >= 0 && section < CatalogueColumnCount ? QString::fromLatin1(headers[section]) : QVariant();
}

// No fetch while at the end, or while a page is already loading.
bool CatalogueModel::canFetchMore(const QModelIndex &parent) const { return !parent.isValid() && !m_atEnd && !m_loading; }

void CatalogueModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QString error;
    loadPage(error); // a failure ends the list where it is; the adapter has shown it
}

bool CatalogueModel::loadPage(QString &error)
{
    m_loading = true;
    // The last row held is the continuation point; a null pointer asks for the first page.
    const CatalogueRow *after = m_rows.empty() ? nullptr : &m_rows.back();
    std::unique_ptr<Recordset> rs;
    // A missing adapter counts as a failed statement, and both end the list where it stands.
    const bool ok = AppContext.Adapter && AppContext.Adapter->OpenData(rs, m_query.page(after, PageSize), error);
    if (!ok) {
        m_atEnd = true;
        m_loading = false;
        return false;
    }
    const int count = rs->recordCount();
    if (count > 0) {
        // With 200 rows held and 150 read, the inserted range is rows 200 to 349.
        beginInsertRows({}, rowCount(), rowCount() + count - 1);
        m_rows.reserve(m_rows.size() + size_t(count));
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            m_rows.push_back({rs->value(QStringLiteral("ID")).toInt(), rs->text(QStringLiteral("Code")),
                              rs->text(QStringLiteral("Name")), rs->decimal(QStringLiteral("Price")),
                              rs->text(QStringLiteral("Wh"))});
        endInsertRows();
    }
    // A full page leaves more to read; if the last page happens to be exactly full, one more fetch
    // reads 0 rows and then ends the list.
    m_atEnd = count < PageSize;
    m_loading = false;
    return true;
}
