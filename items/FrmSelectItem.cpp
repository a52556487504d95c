#include "FrmSelectItem.h"

#include "AppContext.h"
#include "BasMain.h"
#include "ItemOffer.h"
#include "ItemPicker.h"
#include "PickerKeys.h"
#include "Recordset.h"
#include "Ui.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using Col = ItemPicker;

FrmSelectItem::FrmSelectItem(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSelectItem"));
    // A fixed dialog without title text or control box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);

    m_picker = new ItemPicker(
        this,
        {QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("IVA"), QStringLiteral("Price"),
         QStringLiteral("Qty")},
        [](QTreeWidgetItem &row, const Recordset &rs) {
            row.setText(Col::ColCode, rs.text(QStringLiteral("Code")));
            row.setData(Col::ColCode, Qt::UserRole, rs.value(QStringLiteral("ID")));
            row.setData(Col::ColCode, Col::CostRole, rs.decimal(QStringLiteral("Cost")).toVariant());
            row.setText(Col::ColName, rs.text(QStringLiteral("Name")));
            row.setText(Col::ColIVA, AppContext.ApplyIVA == 1 ? rs.decimal(QStringLiteral("IVAPercent")).toString()
                                                         : QStringLiteral("0"));
            // The price as the till charges it: to the cent, never rounded away.
            const Decimal price = rs.decimal(QStringLiteral("Price"));
            row.setData(Col::ColPrice, Qt::UserRole, price.toVariant());
            row.setText(Col::ColPrice, price.toFixed(Decimal::AmountScale));
            row.setText(Col::ColQty, QString());
        });
    TxtItem = m_picker->TxtItem;
    LV = m_picker->LV;
    LV->header()->resizeSection(Col::ColQty, 50);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TxtItem);
    layout->addWidget(LV);
    resize(720, 480);
    setFixedSize(size());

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
    Ui::get().runModal(*this);
}

Sql FrmSelectItem::PageStatement(qint32 whId, const Sql &found, const QString &afterCode, int limit)
{
    Sql q;
    q << "select ID, Code, Name, Price, Cost, IVAPercent from VwWhItem where WhID = " << whId << " and" << OfferedItem;
    ItemPicker::appendPage(q, found, afterCode, limit);
    return q;
}

bool FrmSelectItem::Search()
{
    const qint32 whId = m_whId;
    return m_picker->search(
        [whId](const Sql &found, const QString &afterCode, int limit) { return PageStatement(whId, found, afterCode, limit); });
}

void FrmSelectItem::Choose()
{
    QTreeWidgetItem *row = LV->currentItem();
    if (!row || m_chosen)
        return;
    m_chosen = true;
    const qint32 itemId = row->data(Col::ColCode, Qt::UserRole).toInt();
    const QString code = row->text(Col::ColCode);
    const QString name = row->text(Col::ColName);
    const Decimal iva = Decimal::readLeading(row->text(Col::ColIVA));
    const Decimal price = Decimal::fromVariant(row->data(Col::ColPrice, Qt::UserRole));
    const Decimal cost = Decimal::fromVariant(row->data(Col::ColCode, Col::CostRole));
    done(QDialog::Accepted);
    emit SelectComplete(itemId, code, name, QString(), price, cost, iva);
}

void FrmSelectItem::reject()
{
    QDialog::reject();
    emit Cancelar();
}

bool FrmSelectItem::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    QWidget *focus = focusWidget();
    if (IsEnterKey(key)) {
        if (focus == TxtItem)
            Search();
        else if (focus == LV)
            Choose();
        return true;
    }
    return m_picker->commonKey(key, focus);
}
