/*
 * Builds a picker's search box and list inside the dialog and leaves the list's paging to a
 * PagedItemList whose Qt parent is this object. search turns the box text into a condition once
 * and wraps the caller's statement so every later page reuses it. commonKey gives Escape, the
 * arrows and stray typing the same meaning in every picker.
 */
#include "ItemPicker.h"

#include "ItemSearch.h"
#include "PickerKeys.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>

ItemPicker::ItemPicker(QDialog *dialog, const QStringList &captions, PagedItemList::RowFiller filler)
    : QObject(dialog), TxtItem(new QLineEdit(dialog)), LV(new QTreeWidget(dialog)), m_dialog(dialog)
{
    TxtItem->setObjectName(QStringLiteral("TxtItem"));
    UpperCaseNoApostrophe(TxtItem);

    LV->setObjectName(QStringLiteral("LV"));
    LV->setRootIsDecorated(false);
    LV->setUniformRowHeights(true);
    LV->setAllColumnsShowFocus(true);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setHeaderLabels(captions);
    // Only the first four columns get widths; the last keeps the header's default.
    LV->header()->resizeSection(ColCode, 110);
    LV->header()->resizeSection(ColName, 330);
    LV->header()->resizeSection(ColIVA, 50);
    LV->header()->resizeSection(ColPrice, 90);

    m_pages = new PagedItemList(LV, std::move(filler), this);
}

bool ItemPicker::search(const std::function<Sql(const Sql &found, const QString &afterCode, int limit)> &statement)
{
    LV->clear();
    // Lets the cleared list repaint before a possibly slow query, without handling clicks or keys
    // meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // Computed once per search, since building it may itself query the server. Later pages reuse
    // this copy.
    const Sql found = ItemTextCondition(TxtItem->text());
    QString error;
    const bool ok = m_pages->start(
        [statement, found](const QString &afterCode, int limit) { return statement(found, afterCode, limit); }, error);
    if (!ok) {
        Ui::get().message(error);
        m_dialog->done(QDialog::Rejected);
        return false;
    }
    if (LV->topLevelItemCount() > 0)
        LV->setCurrentItem(LV->topLevelItem(0));
    else
        TxtItem->setFocus();
    return true;
}

void ItemPicker::appendPage(Sql &q, const Sql &found, const QString &afterCode, int limit)
{
    q << found;
    // The first page has no lower bound. After a page ending at "B12", the next page asks only for
    // codes greater than "B12".
    if (!afterCode.isEmpty())
        q << " and Code > " << afterCode;
    q << " order by Code limit " << limit;
}

bool ItemPicker::commonKey(const QKeyEvent *key, QWidget *focus, std::initializer_list<const QWidget *> typingBoxes)
{
    if (key->key() == Qt::Key_Escape) {
        m_dialog->reject();
        return true;
    }
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
        return FocusListOnArrow(key, focus, LV);
    // The search box and the given boxes keep their own typing.
    const bool typing = focus == TxtItem || std::find(typingBoxes.begin(), typingBoxes.end(), focus) != typingBoxes.end();
    return !typing && SendKeyToSearchBox(key, TxtItem);
}
