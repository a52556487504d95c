#pragma once

#include "PagedItemList.h"

#include <QObject>
#include <QStringList>
#include <initializer_list>

class QDialog;
class QKeyEvent;
class QLineEdit;
class QTreeWidget;
class QWidget;

/// What the two item pickers (FrmSelectItem at the till, FrmSelectItem_B in the back office)
/// share: the search box over the paged list of items, the search itself and the keys both read
/// alike. Each picker adds its own columns' content, boxes and Enter key.
class ItemPicker final : public QObject {
public:
    enum Column { ColCode, ColName, ColIVA, ColPrice, ColQty };
    /// Column ColCode keeps the item's ID as Qt::UserRole and its cost as CostRole.
    static constexpr int CostRole = Qt::UserRole + 1;

    /// Makes the search box "TxtItem" (capitals, no apostrophe) and the list "LV" in `dialog`
    /// with these captions; `filler` fills a listed row.
    ItemPicker(QDialog *dialog, const QStringList &captions, PagedItemList::RowFiller filler);

    /// Lists the first page of `statement` for the search box's text (ItemTextCondition). On a
    /// failure the server's text is shown and the dialog closes (false). Otherwise the first row
    /// becomes the current one or, with none, the search box takes the focus.
    bool search(const std::function<Sql(const Sql &found, const QString &afterCode, int limit)> &statement);

    /// The end of every page statement: the search's condition, the codes after `afterCode`,
    /// code order and the page's size.
    static void appendPage(Sql &q, const Sql &found, const QString &afterCode, int limit);

    /// Escape closes the dialog, Up and Down move to the list, a digit or letter typed anywhere
    /// but in the search box and `typingBoxes` goes to the search box. True when the key was taken.
    bool commonKey(const QKeyEvent *key, QWidget *focus, std::initializer_list<const QWidget *> typingBoxes = {});

    QLineEdit *const TxtItem;
    QTreeWidget *const LV;

private:
    QDialog *m_dialog;
    PagedItemList *m_pages;
};
