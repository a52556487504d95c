/*
 * An editing dialog for one item in one warehouse: code, name, family, price, cost and the enabled
 * flag. The caller sets the item and warehouse IDs and then calls Showdialog. Showdialog loads the
 * stored row, then sets which boxes are editable from the rights in AppContext. Save runs
 * ItemSaveCheck on the typed values, sends the accepted ones to AlterItem, and emits ItemChanged
 * with the saved code, name and price. Those arguments match CatalogueModel::setItem.
 */
#include "FrmItemEdit.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "FamilyList.h"
#include "ItemBoxes.h"
#include "ItemSaveCheck.h"
#include "PriceBox.h"
#include "Recordset.h"
#include "Ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

/// White while the operator may type in the box, the scroll bars' grey otherwise.
void Shade(QLineEdit *box, bool white)
{
    QPalette pal = box->palette();
    // The grey is taken from the box's own palette, so it follows the current style.
    pal.setColor(QPalette::Base, white ? QColor(Qt::white) : box->palette().color(QPalette::Button));
    box->setPalette(pal);
}

} // namespace

FrmItemEdit::FrmItemEdit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmItemEdit"));
    setWindowTitle(QStringLiteral("Editar produto"));

    ItemBoxes::makeCodeAndName(this, TxtCode, TxtName);
    Families = new FamilyList(this);
    CboFamily = Families->CboFamily;
    CmdAddFamily = Families->CmdAddFamily;
    TxtPrice = new QLineEdit(this);
    TxtPrice->setObjectName(QStringLiteral("TxtPrice"));
    MakePriceBox(TxtPrice);
    TxtCost = new QLineEdit(this);
    TxtCost->setObjectName(QStringLiteral("TxtCost"));
    TxtCost->setToolTip(QStringLiteral("A caixa so vende produtos com preco e custo acima de 0."));
    MakePriceBox(TxtCost);
    ChkEnabled = new QCheckBox(QStringLiteral("Activado"), this);
    ChkEnabled->setObjectName(QStringLiteral("ChkEnabled"));

    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Code"), TxtCode);
    form->addRow(QStringLiteral("Descrecao"), TxtName);
    form->addRow(QStringLiteral("Familia"), Families);
    form->addRow(QStringLiteral("Preco"), TxtPrice);
    form->addRow(QStringLiteral("Custo"), TxtCost);
    form->addRow(QString(), ChkEnabled);
    auto *tabs = new QTabWidget(this);
    tabs->addTab(page, QStringLiteral("Produto"));

    QHBoxLayout *buttons = ItemBoxes::makeButtons(this, CmdCancel, CmdSave);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    resize(460, 260);

    connect(CmdSave, &QPushButton::clicked, this, &FrmItemEdit::CmdSave_Click);
}

// The ID arrives as a double and is kept as a 32-bit integer.
void FrmItemEdit::setItemID(double value) { m_itemId = toInt32(value); }

void FrmItemEdit::setWhID(double value) { m_whId = toInt32(value); }

void FrmItemEdit::Showdialog()
{
    try {
        // A false load has already shown its message.
        if (!load())
            return;
        // Rights are applied after the load because whether the cost can be edited depends on the
        // cost that was loaded.
        applyRights();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        return;
    }
    Ui::get().runModal(*this);
}

bool FrmItemEdit::load()
{
    // Families are loaded first so the item's family can be selected in the combo; a database
    // error here reaches Showdialog's catch.
    Families->load();
    std::unique_ptr<Recordset> rs;
    QString error;
    Sql item;
    // Price and cost are per warehouse, so the row is looked up by both IDs.
    item << "select * From VwWhItem Where ID = " << m_itemId << " AND WhID = " << m_whId;
    if (!AppContext.Adapter->OpenData(rs, item, error)) {
        Ui::get().message(QStringLiteral("Can not reach server."), Ui::Icon::Warning);
        return false;
    }
    if (rs->recordCount() == 0) {
        Ui::get().message(QStringLiteral("Can not find selected item."), Ui::Icon::Warning);
        return false;
    }
    rs->moveFirst();
    // The loaded code and name are kept so that Save can tell untouched text from edited text.
    m_loadedCode = rs->text(QStringLiteral("Code"));
    m_loadedName = rs->text(QStringLiteral("Name"));
    TxtCode->setText(m_loadedCode);
    TxtName->setText(m_loadedName);
    CboFamily->setCurrentIndex(FindComboIndex(CboFamily, rs->value(QStringLiteral("FamilyID"))));
    m_oldPrice = rs->decimal(QStringLiteral("Price"));
    TxtPrice->setText(m_oldPrice.toString());
    m_oldCost = rs->decimal(QStringLiteral("Cost"));
    TxtCost->setText(m_oldCost.toString());
    // A null Enabled shows as unchecked.
    ChkEnabled->setChecked(!rs->isNull(QStringLiteral("Enabled")) && rs->flag(QStringLiteral("Enabled")));
    return true;
}

void FrmItemEdit::applyRights()
{
    const bool info = AppContext.CanEditItemInfo;
    Shade(TxtCode, info);
    Shade(TxtName, info);
    // A managed shop keeps code and name read-only even when the operator has the right to edit
    // item info.
    TxtCode->setReadOnly(AppContext.Managed || !info);
    TxtName->setReadOnly(AppContext.Managed || !info);
    Shade(TxtPrice, AppContext.CanEditItemPrice);
    TxtPrice->setReadOnly(!AppContext.CanEditItemPrice);
    // a managed shop keeps the office's costs, but gives its own new items (no cost yet) one
    m_costEditable = AppContext.CanEditItemPrice && (!AppContext.Managed || m_oldCost.isZero());
    Shade(TxtCost, m_costEditable);
    TxtCost->setReadOnly(!m_costEditable);
    CboFamily->setEnabled(!AppContext.Managed);
    ChkEnabled->setEnabled(!AppContext.Managed);
    CmdAddFamily->setEnabled(!AppContext.Managed);
}

void FrmItemEdit::CmdSave_Click()
{
    // The typed cost is passed to the check only when it could be edited; otherwise the check does
    // not judge it.
    const ItemSaveCheck check =
        ItemSaveCheck::of(CboFamily->currentIndex() >= 0, TxtPrice->text(), m_oldPrice, AppContext.Managed,
                          m_costEditable ? std::optional<QString>(TxtCost->text()) : std::nullopt);
    switch (check.step) {
    case ItemSaveCheck::ConfirmFamily:
        Ui::get().message(QStringLiteral("Confirma familia."));
        return;
    case ItemSaveCheck::InvalidPrice:
        Ui::get().message(QStringLiteral("Preco invalido."), Ui::Icon::Warning);
        return;
    case ItemSaveCheck::InvalidCost:
        Ui::get().message(QStringLiteral("Custo invalido."), Ui::Icon::Warning);
        return;
    case ItemSaveCheck::PriceBelowOld:
        Ui::get().message(QStringLiteral("O preco novo noa pode ser minor de preco antigo."), Ui::Icon::Warning);
        return;
    // The save goes on only when the operator answers yes.
    case ItemSaveCheck::AskZeroPrice:
        if (!Ui::get().ask(QStringLiteral("Tem certesa que vai meter preco = 0 ?"), Ui::Icon::Question))
            return;
        break;
    case ItemSaveCheck::Save:
        break;
    }
    try {
        // What the operator did not edit goes back as stored (less apostrophes, as the server
        // compares it): trimming it here would turn a name ending in a tab or a non-breaking
        // space into a change, which a managed shop refuses.
        const auto cleaned = [](const QLineEdit *box, const QString &loaded) {
            // Untouched text goes back as stored minus apostrophes; edited text goes through
            // StripQuotes.
            return box->text() == loaded ? QString(loaded).remove(QLatin1Char('\'')) : StripQuotes(box->text());
        };
        const QString code = cleaned(TxtCode, m_loadedCode);
        const QString name = cleaned(TxtName, m_loadedName);
        // an unchanged cost is not sent: only a cost the user changed is the shop's own
        const std::optional<Decimal> cost =
            check.cost && *check.cost != m_oldCost ? check.cost : std::optional<Decimal>();
        Sql save;
        save << "call AlterItem(" << m_whId << ", " << m_itemId << ", " << code << ", " << name << ", "
             << toInt32(CboFamily->currentData().toDouble()) << ", " << (ChkEnabled->isChecked() ? 1 : 0) << ", "
             << check.price << ", " << (cost ? cost->toVariant() : QVariant()) << "::numeric)";
        QString error;
        qint32 affected = 0;
        // A failed call shows the server's error under the failure notice and leaves the dialog
        // open.
        if (!AppContext.Adapter->Exec(save, error, affected, true, 5)) {
            Ui::get().message(QStringLiteral("Operacao falhou.\r\n") + error, Ui::Icon::Warning);
            return;
        }
        // The signal carries the cleaned code and name, as they were sent to the server.
        emit ItemChanged(m_itemId, code, name, check.price);
        accept();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}
