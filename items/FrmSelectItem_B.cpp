/*
 * A modal dialog for picking one item with a quantity and a selling price. ItemPicker builds its
 * search box and paged list, and the filler below turns each result row into a list row. The
 * dialog adds the quantity and price boxes and two buttons, and an event filter on every child
 * handles Enter by focus and passes other keys to the picker. Moving to a row puts that row's
 * price in the price box. Choose checks both boxes and emits SelectComplete with the current row's
 * data before accepting.
 */
#include "FrmSelectItem_B.h"

#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "Decimal.h"
#include "ItemOffer.h"
#include "ItemPicker.h"
#include "PickerKeys.h"
#include "Recordset.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
using Col = ItemPicker;

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
} // namespace

FrmSelectItem_B::FrmSelectItem_B(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSelectItem_B"));
    setWindowTitle(QStringLiteral("Selecionar o produto"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // The filler stores the ID and the cost on the code column under Qt::UserRole and CostRole,
    // where Choose reads them back. The stock goes into every column's tooltip, so it stays
    // readable even where the Qty column shows "***" to a non-admin.
    m_picker = new ItemPicker(
        this,
        {QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("IVA%"), QStringLiteral("Price"),
         QStringLiteral("Qty")},
        [](QTreeWidgetItem &row, const Recordset &rs) {
            const QString restQty = rs.decimal(QStringLiteral("RestQty")).toString();
            row.setText(Col::ColCode, rs.text(QStringLiteral("Code")));
            row.setData(Col::ColCode, Qt::UserRole, rs.value(QStringLiteral("ID")));
            row.setData(Col::ColCode, Col::CostRole, rs.decimal(QStringLiteral("Cost")).toVariant());
            row.setText(Col::ColName, rs.text(QStringLiteral("Name")));
            // Without IVA applied the rate column reads 0, so Choose then reports a rate of 0.
            row.setText(Col::ColIVA, AppContext.ApplyIVA == 1 ? rs.decimal(QStringLiteral("IVAPercent")).toString()
                                                         : QStringLiteral("0"));
            row.setText(Col::ColPrice, rs.decimal(QStringLiteral("Price")).toString());
            row.setText(Col::ColQty, AppContext.IsAdmin ? restQty : QStringLiteral("***"));
            for (int c = Col::ColCode; c <= Col::ColQty; ++c)
                row.setToolTip(c, restQty);
        });
    // The dialog keeps the picker's own widgets under its names, so the layout, the focus checks
    // and the key handling compare against the same pointers.
    TxtItem = m_picker->TxtItem;
    LV = m_picker->LV;

    TxtQty = new QLineEdit(this);
    TxtQty->setObjectName(QStringLiteral("TxtQty"));
    DigitsAndPointOnly(TxtQty);
    TxtPrice = new QLineEdit(this);
    TxtPrice->setObjectName(QStringLiteral("TxtPrice"));

    // Neither button is auto-default, so Enter reaches the event filter, which decides from the
    // focus what it does.
    CmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);
    CmdOK = new QPushButton(QStringLiteral("Ok"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setAutoDefault(false);

    auto *boxes = new QFormLayout;
    boxes->addRow(QStringLiteral("quantidade...."), TxtQty);
    boxes->addRow(QStringLiteral("Preco........."), TxtPrice);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdCancel);
    buttons->addWidget(CmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TxtItem);
    layout->addWidget(LV);
    layout->addWidget(separator(this));
    layout->addLayout(boxes);
    layout->addWidget(separator(this));
    layout->addLayout(buttons);
    resize(720, 560);
    setFixedSize(size());

    // Whichever way a row becomes the chosen one (mouse, arrow keys, a search), the boxes take
    // that row's price, so that "Ok" reports the price of the item it reports.
    connect(LV, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *row) { TakeRow(row); });
    // Clicking the row that is already current raises no currentItemChanged, so a click also takes
    // the row again and overwrites what was typed in the boxes.
    connect(LV, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *row) { TakeRow(row); });
    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(); });
    connect(CmdOK, &QPushButton::clicked, this, &FrmSelectItem_B::Choose);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmSelectItem_B::reject);
    // The filter sits on each focusable child and on the dialog itself, so Enter and stray typing
    // are handled the same way whichever widget has the focus.
    for (QWidget *w : {static_cast<QWidget *>(TxtItem), static_cast<QWidget *>(LV), static_cast<QWidget *>(TxtQty),
                       static_cast<QWidget *>(TxtPrice), static_cast<QWidget *>(CmdOK),
                       static_cast<QWidget *>(CmdCancel), static_cast<QWidget *>(this)})
        w->installEventFilter(this);
}

FrmSelectItem_B::~FrmSelectItem_B() = default;

// A WhID of 0 makes Search list the whole Item table instead of one warehouse's offered items.
void FrmSelectItem_B::setWhID(double value) { m_whId = toInt32(value); }

void FrmSelectItem_B::Showdialog(const QString &itemCode, const Decimal &qty, const Decimal &price)
{
    try {
        if (itemCode.isEmpty()) {
            m_isNewLine = true;
            // For a new line the list is filled at once and its first row taken. An existing line
            // keeps its own quantity and price, and the list stays empty until the user searches.
            Search();
        } else {
            m_isNewLine = false;
            TxtItem->setText(itemCode);
            TxtQty->setText(qty.toString());
            TxtPrice->setText(price.toString());
        }
        // Unless the user is an admin or may edit invoice prices, the price box only shows the
        // price TakeRow put there.
        TxtPrice->setReadOnly(!(AppContext.IsAdmin || AppContext.CanEditInvoicePrice));
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e));
        Ui::get().endProgram();
    }
    Ui::get().runModal(*this);
}

void FrmSelectItem_B::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    TxtItem->setFocus();
}

bool FrmSelectItem_B::Search()
{
    // This is a copy, because PagedItemList keeps the statement lambda and calls it again for each
    // later page.
    const qint32 whId = m_whId;
    try {
        if (!m_picker->search([whId](const Sql &found, const QString &afterCode, int limit) {
                Sql q;
                if (whId == 0) {
                    // Without a warehouse every Item row is listed, enabled or not, with a fixed
                    // RestQty and an IVA of 0. "where true" gives the appended conditions, which
                    // begin with " and", something to follow.
                    q << "select ID, Code, Name, Price, Cost, 1000000000 as RestQty, 0 as IVAPercent from Item where true";
                } else {
                    q << "select ID, Code, Name, Price, Cost, 1000000000 as RestQty, coalesce(IVAPercent, 0) as IVAPercent"
                         " from VwWhItem where WhID = "
                      << whId << " and" << OfferedItem;
                }
                ItemPicker::appendPage(q, found, afterCode, limit);
                return q;
            }))
            return false;
    } catch (const std::exception &) {
        // An exception counts as a finished search: the rows already listed stay, and no row is
        // taken.
        return true; // whatever was listed stays
    }
    if (LV->topLevelItemCount() > 0)
        TakeRow(LV->topLevelItem(0));
    return true;
}

void FrmSelectItem_B::TakeRow(QTreeWidgetItem *row)
{
    if (!row)
        return;
    // Taking a row discards what was typed: the price comes from the row's Price column and the
    // quantity restarts at 1.
    TxtPrice->setText(Decimal::readLeading(row->text(Col::ColPrice)).toString());
    TxtQty->setText(QStringLiteral("1"));
}

void FrmSelectItem_B::Choose()
{
    // Whole numbers that the line's columns can keep.
    const std::optional<Decimal> qty = TypedDecimal(TxtQty->text(), 18, Decimal::QtyScale);
    // A line sells something at a price: nothing of 0 or below goes on to a document.
    if (!qty || *qty <= Decimal()) {
        Ui::get().message(QStringLiteral("Confirma qtd."), Ui::Icon::Information);
        return;
    }
    const std::optional<Decimal> sellingPrice = TypedDecimal(TxtPrice->text(), 18, Decimal::PriceScale);
    if (!sellingPrice || *sellingPrice <= Decimal()) {
        Ui::get().message(QStringLiteral("Preco invalido."), Ui::Icon::Information);
        return;
    }
    // The boxes are checked before the row. With no current row Choose returns silently and the
    // dialog stays open.
    QTreeWidgetItem *row = LV->currentItem();
    if (!row)
        return;
    const qint32 itemId = row->data(Col::ColCode, Qt::UserRole).toInt();
    const QString code = row->text(Col::ColCode);
    const QString name = row->text(Col::ColName);
    const Decimal iva = Decimal::readLeading(row->text(Col::ColIVA));
    const Decimal price = Decimal::readLeading(row->text(Col::ColPrice));
    const Decimal cost = Decimal::fromVariant(row->data(Col::ColCode, Col::CostRole));
    const Decimal restQty = Decimal::readLeading(row->toolTip(Col::ColCode));
    // ItemPack is always empty from this picker. ItemPrice is the row's listed price and
    // SellingPrice the typed one, and the two may differ.
    emit SelectComplete(itemId, code, name, QString(), price, *sellingPrice, *qty, m_isNewLine, cost, restQty, iva);
    accept();
}

void FrmSelectItem_B::reject()
{
    // Enter with the Cancel button focused also arrives here, from the event filter.
    emit Cancelar();
    QDialog::reject();
}

bool FrmSelectItem_B::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    QWidget *focus = focusWidget();
    // Enter is always consumed: from the quantity it moves to the price, in the search box it
    // searches, on the price, the list or Ok it chooses, and on Cancel it cancels.
    if (IsEnterKey(key)) {
        if (focus == TxtQty)
            TxtPrice->setFocus();
        else if (focus == TxtItem)
            Search();
        else if (focus == TxtPrice || focus == LV || focus == CmdOK)
            Choose();
        else if (focus == CmdCancel)
            reject();
        return true;
    }
    // A key the picker does not take returns false and goes on to the focused widget as usual.
    return m_picker->commonKey(key, focus, {TxtQty, TxtPrice});
}
