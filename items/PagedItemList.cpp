/*
 * Pages a list by code. start stores the statement and loads the first page, and scrolling to the
 * bottom or making the last row current loads the next. m_lastCode carries the last code loaded
 * into the following statement. m_atEnd stops loading once a page comes back short or fails, and
 * m_loading keeps a load from starting another while rows are being added.
 */
#include "PagedItemList.h"

#include "Adapter.h"
#include "AppContext.h"
#include "Recordset.h"

#include <QScrollBar>
#include <QTreeWidget>

int PagedItemList::PageSize = 60;

PagedItemList::PagedItemList(QTreeWidget *list, RowFiller filler, QObject *parent)
    : QObject(parent), m_list(list), m_filler(std::move(filler))
{
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &PagedItemList::onScrolled);
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentChanged(current); });
}

bool PagedItemList::start(Statement statement, QString &error)
{
    m_atEnd = true; // clearing scrolls the list: nothing may load meanwhile
    m_list->clear();
    m_statement = std::move(statement);
    m_lastCode.clear();
    m_atEnd = false;
    return loadPage(error);
}

bool PagedItemList::fetchMore()
{
    if (m_atEnd || m_loading || !m_statement)
        return false;
    QString error;
    const int before = m_list->topLevelItemCount();
    // True only if rows were added. A full last page followed by an empty one gives false and sets
    // the end.
    return loadPage(error) && m_list->topLevelItemCount() > before;
}

bool PagedItemList::loadPage(QString &error)
{
    m_loading = true;
    std::unique_ptr<Recordset> rs;
    const bool ok = AppContext.Adapter && AppContext.Adapter->OpenData(rs, m_statement(m_lastCode, PageSize), error);
    if (!ok) {
        m_atEnd = true;
        m_loading = false;
        return false;
    }
    int rows = 0;
    QList<QTreeWidgetItem *> items;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        auto *row = new QTreeWidgetItem;
        m_filler(*row, *rs);
        m_lastCode = rs->text(QStringLiteral("Code"));
        items.append(row);
        ++rows;
    }
    m_list->addTopLevelItems(items);
    // With 60 per page, 45 rows ends the list, while exactly 60 needs one more, empty load to find
    // the end.
    m_atEnd = rows < PageSize;
    m_loading = false;
    return true;
}

void PagedItemList::onScrolled(int value)
{
    if (value >= m_list->verticalScrollBar()->maximum())
        fetchMore();
}

void PagedItemList::onCurrentChanged(QTreeWidgetItem *current)
{
    if (current && m_list->indexOfTopLevelItem(current) == m_list->topLevelItemCount() - 1)
        fetchMore();
}
