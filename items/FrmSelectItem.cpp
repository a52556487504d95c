/*
 * Builds the sale screen's item picker: a search box over a five-column list that PagedItemList
 * fills a page at a time through the row-filling lambda. Search turns the box's text into a
 * condition and gives the pager a statement maker that continues in code order after the last code
 * already listed. Choose reads the ID, price, cost and IVA stored on the current row, closes the
 * dialog and raises SelectComplete, while reject raises Cancelar. The event filter sends Enter,
 * Escape, arrow keys and typed keys where the focused control needs them.
 */
#include "FrmSelectItem.h"

#include "AppContext.h"
#include "BasMain.h"
#include "ItemOffer.h"
#include "ItemSearch.h"
#include "PagedItemList.h"
#include "PickerKeys.h"
#include "Recordset.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// A second data role on the code column keeps the cost with the row without a visible column.
constexpr int CostRole = Qt::UserRole + 1;
// Must follow the order of the header labels set below.
enum Column { ColCode, ColName, ColIVA, ColPrice, ColQty };
} // namespace

FrmSelectItem::FrmSelectItem(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSelectItem"));
    // A fixed dialog without title text or control box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);

    TxtItem = new QLineEdit(this);
    TxtItem->setObjectName(QStringLiteral("TxtItem"));
    UpperCaseNoApostrophe(TxtItem);

    LV = new QTreeWidget(this);
    LV->setObjectName(QStringLiteral("LV"));
    LV->setRootIsDecorated(false);
    LV->setUniformRowHeights(true);
    LV->setAllColumnsShowFocus(true);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("IVA"),
                         QStringLiteral("Price"), QStringLiteral("Qty")});
    LV->header()->resizeSection(ColCode, 110);
    LV->header()->resizeSection(ColName, 330);
    LV->header()->resizeSection(ColIVA, 50);
    LV->header()->resizeSection(ColPrice, 90);
    LV->header()->resizeSection(ColQty, 50);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TxtItem);
    layout->addWidget(LV);
    resize(720, 480);
    // Fixed at the 720 by 480 just set.
    setFixedSize(size());

    m_pages = new PagedItemList(
        LV,
        [](QTreeWidgetItem &row, const Recordset &rs) {
            row.setText(ColCode, rs.text(QStringLiteral("Code")));
            row.setData(ColCode, Qt::UserRole, rs.value(QStringLiteral("ID")));
            row.setData(ColCode, CostRole, rs.decimal(QStringLiteral("Cost")).toVariant());
            row.setText(ColName, rs.text(QStringLiteral("Name")));
            row.setText(ColIVA, AppContext.ApplyIVA == 1 ? rs.decimal(QStringLiteral("IVAPercent")).toString()
                                                         : QStringLiteral("0"));
            // The price as the till charges it: to the cent, never rounded away.
            const Decimal price = rs.decimal(QStringLiteral("Price"));
            // Choose reads the price from this Decimal value, not from the formatted text.
            row.setData(ColPrice, Qt::UserRole, price.toVariant());
            row.setText(ColPrice, price.toFixed(Decimal::AmountScale));
            row.setText(ColQty, QString());
        },
        this);

    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(); });
    TxtItem->installEventFilter(this);
    LV->installEventFilter(this);
    installEventFilter(this);
}

FrmSelectItem::~FrmSelectItem() = default;

void FrmSelectItem::setWhID(double value) { m_whId = toInt32(value); }

void FrmSelectItem::Showdialog()
{
    // A failed first search leaves the dialog empty, shown all the same: the user can search
    // again or leave.
    Search();
    // Runs after Search, so the first page is already listed when the dialog appears.
    Ui::get().runModal(*this);
}

// Pages follow code order: each later page starts after the last code of the one before and holds
// at most limit rows.
Sql FrmSelectItem::PageStatement(qint32 whId, const Sql &found, const QString &afterCode, int limit)
{
    Sql q;
    q << "select ID, Code, Name, Price, Cost, IVAPercent from VwWhItem where WhID = " << whId << " and" << OfferedItem;
    q << found;
    if (!afterCode.isEmpty())
        q << " and Code > " << afterCode;
    q << " order by Code limit " << limit;
    return q;
}

bool FrmSelectItem::Search()
{
    LV->clear();
    // Lets the cleared list repaint before the query runs, without taking user input.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const Sql found = ItemTextCondition(TxtItem->text());
    // Copied into the lambda because the pager calls it again for later pages after Search has
    // returned.
    const qint32 whId = m_whId;
    QString error;
    const bool ok = m_pages->start(
        [whId, found](const QString &afterCode, int limit) { return PageStatement(whId, found, afterCode, limit); },
        error);
    if (!ok) {
        Ui::get().message(error);
        // Closes through done, not reject, so a failed search raises neither signal.
        done(QDialog::Rejected);
        return false;
    }
    // The first row becomes current; with no rows, focus goes back to the search box for a new
    // search.
    if (LV->topLevelItemCount() > 0)
        LV->setCurrentItem(LV->topLevelItem(0));
    else
        TxtItem->setFocus();
    return true;
}

void FrmSelectItem::Choose()
{
    QTreeWidgetItem *row = LV->currentItem();
    // m_chosen makes a second choice, such as Enter after a double click, do nothing, so
    // SelectComplete is raised at most once per instance.
    if (!row || m_chosen)
        return;
    m_chosen = true;
    const qint32 itemId = row->data(ColCode, Qt::UserRole).toInt();
    const QString code = row->text(ColCode);
    const QString name = row->text(ColName);
    // IVA is read back from the column text, which shows 0 when IVA is not applied.
    const Decimal iva = Decimal::readLeading(row->text(ColIVA));
    const Decimal price = Decimal::fromVariant(row->data(ColPrice, Qt::UserRole));
    const Decimal cost = Decimal::fromVariant(row->data(ColCode, CostRole));
    // The dialog closes before the signal, as the class promises its callers.
    done(QDialog::Accepted);
    emit SelectComplete(itemId, code, name, QString(), price, cost, iva);
}

void FrmSelectItem::reject()
{
    QDialog::reject();
    // Raised after the dialog has closed, for Escape and any other rejection.
    emit Cancelar();
}

bool FrmSelectItem::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Decisions follow the focused widget, not the watched object, so a key is treated the same
    // whichever of the three watched objects reports it.
    QWidget *focus = focusWidget();
    if (IsEnterKey(key)) {
        if (focus == TxtItem)
            Search();
        else if (focus == LV)
            Choose();
        // Enter is always consumed, even when neither the box nor the list has focus.
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (focus != LV) {
            LV->setFocus();
            return true;
        }
        return false;
    default:
        break;
    }
    // Other keys pressed outside the search box are offered to SendKeyToSearchBox, and a key it
    // takes is consumed.
    if (focus != TxtItem && SendKeyToSearchBox(key, TxtItem))
        return true;
    return false;
}
