#include "FrmSelectItem_B.h"

#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "Decimal.h"
#include "ItemOffer.h"
#include "ItemSearch.h"
#include "PagedItemList.h"
#include "PickerKeys.h"
#include "Recordset.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int CostRole = Qt::UserRole + 1;
enum Column { ColCode, ColName, ColIVA, ColPrice, ColQty };
constexpr double RestQtyConstant = 1000000000;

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

    TxtItem = new QLineEdit(this);
    TxtItem->setObjectName(QStringLiteral("TxtItem"));
    UpperCaseNoApostrophe(TxtItem);

    LV = new QTreeWidget(this);
    LV->setObjectName(QStringLiteral("LV"));
    LV->setRootIsDecorated(false);
    LV->setUniformRowHeights(true);
    LV->setAllColumnsShowFocus(true);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("IVA%"),
                         QStringLiteral("Price"), QStringLiteral("Qty")});
    LV->header()->resizeSection(ColCode, 110);
    LV->header()->resizeSection(ColName, 330);
    LV->header()->resizeSection(ColIVA, 50);
    LV->header()->resizeSection(ColPrice, 90);

    TxtQty = new QLineEdit(this);
    TxtQty->setObjectName(QStringLiteral("TxtQty"));
    DigitsAndPointOnly(TxtQty);
    TxtPrice = new QLineEdit(this);
    TxtPrice->setObjectName(QStringLiteral("TxtPrice"));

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

    m_pages = new PagedItemList(
        LV,
        [](QTreeWidgetItem &row, const Recordset &rs) {
            const double restQty = rs.number(QStringLiteral("RestQty"));
            row.setText(ColCode, rs.text(QStringLiteral("Code")));
            row.setData(ColCode, Qt::UserRole, rs.value(QStringLiteral("ID")));
            row.setData(ColCode, CostRole, rs.number(QStringLiteral("Cost")));
            row.setText(ColName, rs.text(QStringLiteral("Name")));
            row.setText(ColIVA, AppContext.ApplyIVA == 1 ? PlainNumber(rs.number(QStringLiteral("IVAPercent")))
                                                         : QStringLiteral("0"));
            row.setText(ColPrice, rs.decimal(QStringLiteral("Price")).toString());
            row.setText(ColQty, AppContext.IsAdmin ? PlainNumber(restQty) : QStringLiteral("***"));
            for (int c = ColCode; c <= ColQty; ++c)
                row.setToolTip(c, PlainNumber(restQty));
        },
        this);

    // Whichever way a row becomes the chosen one (mouse, arrow keys, a search), the boxes take
    // that row's price, so that "Ok" reports the price of the item it reports.
    connect(LV, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *row) { TakeRow(row); });
    connect(LV, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *row) { TakeRow(row); });
    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(); });
    connect(CmdOK, &QPushButton::clicked, this, &FrmSelectItem_B::Choose);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmSelectItem_B::reject);
    for (QWidget *w : {static_cast<QWidget *>(TxtItem), static_cast<QWidget *>(LV), static_cast<QWidget *>(TxtQty),
                       static_cast<QWidget *>(TxtPrice), static_cast<QWidget *>(CmdOK),
                       static_cast<QWidget *>(CmdCancel), static_cast<QWidget *>(this)})
        w->installEventFilter(this);
}

FrmSelectItem_B::~FrmSelectItem_B() = default;

void FrmSelectItem_B::setWhID(double value) { m_whId = toInt32(value); }

void FrmSelectItem_B::Showdialog(const QString &itemCode, const Decimal &qty, const Decimal &price)
{
    try {
        if (itemCode.isEmpty()) {
            m_isNewLine = true;
            Search();
        } else {
            m_isNewLine = false;
            TxtItem->setText(itemCode);
            TxtQty->setText(qty.toString());
            TxtPrice->setText(price.toString());
        }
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
    const Sql found = ItemTextCondition(TxtItem->text());
    const qint32 whId = m_whId;
    LV->clear();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    bool ok = false;
    try {
        ok = m_pages->start(
            [whId, found](const QString &afterCode, int limit) {
                Sql q;
                if (whId == 0) {
                    q << "select ID, Code, Name, Price, Cost, 1000000000 as RestQty, 0 as IVAPercent from Item where true";
                } else {
                    q << "select ID, Code, Name, Price, Cost, 1000000000 as RestQty, coalesce(IVAPercent, 0) as IVAPercent"
                         " from VwWhItem where WhID = "
                      << whId << " and" << OfferedItem;
                }
                q << found;
                if (!afterCode.isEmpty())
                    q << " and Code > " << afterCode;
                q << " order by Code limit " << limit;
                return q;
            },
            error);
    } catch (const std::exception &) {
        return true; // whatever was listed stays
    }
    if (!ok) {
        Ui::get().message(error);
        done(QDialog::Rejected);
        return false;
    }
    if (LV->topLevelItemCount() > 0) {
        LV->setCurrentItem(LV->topLevelItem(0));
        TakeRow(LV->topLevelItem(0));
    } else {
        TxtItem->setFocus();
    }
    return true;
}

void FrmSelectItem_B::TakeRow(QTreeWidgetItem *row)
{
    if (!row)
        return;
    TxtPrice->setText(Decimal::readLeading(row->text(ColPrice)).toString());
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
    QTreeWidgetItem *row = LV->currentItem();
    if (!row)
        return;
    const qint32 itemId = row->data(ColCode, Qt::UserRole).toInt();
    const QString code = row->text(ColCode);
    const QString name = row->text(ColName);
    const Decimal iva = Decimal::readLeading(row->text(ColIVA));
    const Decimal price = Decimal::readLeading(row->text(ColPrice));
    const Decimal cost = Decimal::fromVariant(row->data(ColCode, CostRole));
    const Decimal restQty = Decimal::readLeading(row->toolTip(ColCode));
    emit SelectComplete(itemId, code, name, QString(), price, *sellingPrice, *qty, m_isNewLine, cost, restQty, iva);
    accept();
}

void FrmSelectItem_B::reject()
{
    emit Cancelar();
    QDialog::reject();
}

bool FrmSelectItem_B::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    QWidget *focus = focusWidget();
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
    if (focus != TxtItem && focus != TxtQty && focus != TxtPrice && SendKeyToSearchBox(key, TxtItem))
        return true;
    return false;
}
