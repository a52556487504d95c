#pragma once

#include "Sql.h"

#include <QObject>
#include <QString>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class Recordset;

/// Fills a picker's list with the result of an item search a page at a time: the first page
/// when the search runs, the next one whenever the user scrolls or moves to the end of the
/// list. A warehouse of a million items then opens at once and every item is still reachable.
///
/// Pages follow one another by item code (codes are unique), so the statement for a page is
/// the search's statement restricted to codes after the last one shown.
class PagedItemList final : public QObject {
    Q_OBJECT
public:
    /// The statement of one page: the rows after `afterCode` ("" for the first page), ordered
    /// by code, at most `limit` of them.
    using Statement = std::function<Sql(const QString &afterCode, int limit)>;
    /// Fills a new row of the list from the current row of the result.
    using RowFiller = std::function<void(QTreeWidgetItem &row, const Recordset &rs)>;

    PagedItemList(QTreeWidget *list, RowFiller filler, QObject *parent = nullptr);

    /// Clears the list and loads the first page (which may be empty). False when the statement
    /// failed; `error` then holds the server's text (the adapter has shown it already).
    bool start(Statement statement, QString &error);
    /// Loads the next page, if any. False when there was nothing more or it failed.
    bool fetchMore();
    [[nodiscard]] bool atEnd() const { return m_atEnd; }

    /// Rows per page: three screens of the picker's list (tests use a few).
    static int PageSize;

private:
    bool loadPage(QString &error);
    void onScrolled(int value);
    void onCurrentChanged(QTreeWidgetItem *current);

    QTreeWidget *m_list;
    RowFiller m_filler;
    Statement m_statement;
    QString m_lastCode;
    bool m_atEnd = true;
    bool m_loading = false;
};
