/*
 * Lists invoice headers a page at a time, with keyset paging. Each page asks for the rows after
 * the last (Date, ID) read, ordered by Date then ID, so no offsets are needed. Query rows live in
 * m_rows and rows added by the browser live in m_extra, shown after them: a view row below
 * m_rows.size() is a query row, and the rest index m_extra. Load resets the cursor and reads the
 * first page, and fetchMore reads the next ones while m_atEnd is false.
 */
#include "InvoiceListModel.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "Recordset.h"

int InvoiceListModel::PageSize = 200;

InvoiceListModel::InvoiceListModel(QObject *parent) : QAbstractTableModel(parent) {}

void InvoiceListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_extra.clear();
    m_atEnd = true;
    endResetModel();
}

bool InvoiceListModel::Load(const Sql &condition, QString &error)
{
    Clear();
    m_condition = condition;
    m_lastDate = QDate();
    m_lastId = 0;
    m_atEnd = false;
    if (LoadPage(error))
        return true;
    // A failed first page leaves the list empty and marked ended, so the view never calls
    // fetchMore for it.
    m_atEnd = true;
    return false;
}

bool InvoiceListModel::LoadPage(QString &error)
{
    Sql q;
    q << "select v.*, (select EInvoiceStatusText(e.Status) from EInvoiceQueue e where e.HeaderID = v.ID) as AgtStatus "
         "from VwHeader v where (" << m_condition << ")";
    // An invalid date means the first page. After that the row comparison resumes strictly past
    // the last row read: after a row dated D with ID 57, the next page starts at a later date, or
    // at date D with an ID above 57.
    if (m_lastDate.isValid())
        q << " and (Date, ID) > (" << m_lastDate << "::date, " << m_lastId << ")";
    q << " order by Date, ID limit " << PageSize;
    std::unique_ptr<Recordset> rs;
    if (!AppContext.Adapter || !AppContext.Adapter->OpenData(rs, q, error))
        return false;
    QVector<Row> page;
    page.reserve(rs->recordCount());
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        Row r;
        r.id = rs->value(QStringLiteral("ID")).toInt();
        const QDate date = rs->value(QStringLiteral("Date")).toDate();
        r.cells = QStringList{QString::number(r.id),
                              DateText(date),
                              rs->text(QStringLiteral("InvoiceTypeName")),
                              rs->text(QStringLiteral("CodigoSystema")),
                              rs->text(QStringLiteral("AccountName")),
                              rs->text(QStringLiteral("JobName")),
                              rs->text(QStringLiteral("WhName")),
                              rs->text(QStringLiteral("ContactName")),
                              rs->text(QStringLiteral("Note")),
                              rs->decimal(QStringLiteral("Total")).toAmountText(),
                              rs->text(QStringLiteral("UserName")),
                              rs->text(QStringLiteral("AgtStatus"))};
        m_lastDate = date;
        m_lastId = r.id;
        page.append(std::move(r));
    }
    // A short page means the query has no more rows. A page of exactly PageSize leaves m_atEnd
    // false, so one more fetch runs, returns nothing and ends the list; with 200 rows and 200 per
    // page, the second fetch brings 0 rows.
    m_atEnd = page.size() < PageSize;
    // A row the browser added (an invoice saved here) takes its place in order once a page
    // brings it, rather than being listed twice.
    for (const Row &r : std::as_const(page)) {
        for (int i = 0; i < m_extra.size(); ++i) {
            if (m_extra[i].id != r.id)
                continue;
            // Extra row i is view row m_rows.size() + i, taken before the page is inserted, while
            // m_rows still has its old size.
            const int at = int(m_rows.size()) + i;
            beginRemoveRows({}, at, at);
            m_extra.removeAt(i);
            endRemoveRows();
            break;
        }
    }
    if (!page.isEmpty()) {
        const int at = int(m_rows.size());
        // The page goes in after the query rows and before whatever extra rows remain.
        beginInsertRows({}, at, at + int(page.size()) - 1);
        m_rows += page;
        endInsertRows();
    }
    return true;
}

void InvoiceListModel::AppendRow(qint32 id, const QStringList &cells)
{
    const int at = rowCount();
    beginInsertRows({}, at, at);
    m_extra.append(Row{id, cells});
    endInsertRows();
}

qint32 InvoiceListModel::InvoiceID(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    // Out-of-range rows give 0. Otherwise the row is read from m_rows or, past its end, from
    // m_extra.
    return row < m_rows.size() ? m_rows[row].id : m_extra[row - m_rows.size()].id;
}

QString InvoiceListModel::Text(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return {};
    const Row &r = row < m_rows.size() ? m_rows[row] : m_extra[row - m_rows.size()];
    // value() gives an empty string when a row added by AppendRow holds fewer cells than there are
    // columns.
    return r.cells.value(column);
}

void InvoiceListModel::SetText(int row, int column, const QString &text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return;
    Row &r = row < m_rows.size() ? m_rows[row] : m_extra[row - m_rows.size()];
    r.cells[column] = text;
    emit dataChanged(index(row, column), index(row, column));
}

int InvoiceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size() + m_extra.size());
}

int InvoiceListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant InvoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == Qt::UserRole)
        return InvoiceID(index.row());
    if (role == Qt::TextAlignmentRole && index.column() == ColTotal)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant InvoiceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The header order follows the Column enum, and a section past the list gives an empty string.
    static const QStringList headers{
        QStringLiteral("Numero"), QStringLiteral("Data"),    QStringLiteral("Tipo"),    QStringLiteral("CodigoSystema"),
        QStringLiteral("Cliente"), QStringLiteral("Job"),    QStringLiteral("Armazem"), QStringLiteral("Contacto"),
        QStringLiteral("Nota"),   QStringLiteral("Total"),   QStringLiteral("Operador"), QStringLiteral("AGT")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool InvoiceListModel::canFetchMore(const QModelIndex &parent) const { return !parent.isValid() && !m_atEnd; }

void InvoiceListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    QString error;
    // A failed page ends fetching, so the view does not run the failing query again on every
    // scroll.
    if (!LoadPage(error))
        m_atEnd = true; // the adapter has said why
}
