/*
 * Lets the cashier set a new price for one line of a sale, as a percentage discount or as a final
 * price, with each box recomputed from the other while the user types. The caller sets the item,
 * the warehouse and the line's current final price, then calls Run. Run reads the item's code,
 * name and list price for that warehouse, and the warehouse's discount ceiling, before it shows
 * the dialog modally. OK checks the final price and the ceiling, then emits PriceChanged and
 * closes, so the signal arrives before Run returns. PriceAfterDiscount and DiscountOf convert
 * between the discount and the final price.
 */
#include "FrmDiscountManager.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "Recordset.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A display-only box: it cannot be typed into, and with no focus policy Tab skips over it. A grey
// base colour sets it apart from the two boxes the user can edit.
QLineEdit *lockedBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, QColor(212, 208, 200));
    box->setPalette(pal);
    return box;
}
} // namespace

FrmDiscountManager::FrmDiscountManager(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDiscountManager"));
    setWindowTitle(QStringLiteral("Discount Manager"));
    // A tool window with only a title and a close button, so it has no minimize or maximize
    // button.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    TxtCode = lockedBox(this, "TxtCode");
    TxtDescr = lockedBox(this, "TxtDescr");
    TxtInitialPrice = lockedBox(this, "TxtInitialPrice");
    TxtDiscount = new QLineEdit(this);
    TxtDiscount->setObjectName(QStringLiteral("TxtDiscount"));
    TxtFinalPrice = new QLineEdit(this);
    TxtFinalPrice->setObjectName(QStringLiteral("TxtFinalPrice"));
    // Only numbers of the columns' shape: a discount may be negative (it raises the price).
    DecimalBox(TxtDiscount, 9, Decimal::RateScale, true);
    DecimalBox(TxtFinalPrice, 18, Decimal::PriceScale, false);
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Codico"), TxtCode);
    form->addRow(QStringLiteral("Descr"), TxtDescr);
    form->addRow(QStringLiteral("Preco initial"), TxtInitialPrice);
    form->addRow(QStringLiteral("Disconto"), TxtDiscount);
    form->addRow(QStringLiteral("Preco Final"), TxtFinalPrice);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(CmdOK, 0, Qt::AlignRight);
    resize(420, 220);
    // Locks the dialog at the 420×220 size that resize has just set.
    setFixedSize(size());

    // Only what the user types drives the other box, so the computed value never echoes back.
    connect(TxtDiscount, &QLineEdit::textEdited, this, &FrmDiscountManager::onDiscountEdited);
    connect(TxtFinalPrice, &QLineEdit::textEdited, this, &FrmDiscountManager::onFinalPriceEdited);
    // OK is also the default button, so Enter in either edit box runs onOK.
    connect(CmdOK, &QPushButton::clicked, this, &FrmDiscountManager::onOK);
}

FrmDiscountManager::~FrmDiscountManager() = default;

void FrmDiscountManager::setItemID(double value) { m_itemId = toInt32(value); }

void FrmDiscountManager::setWhID(double value) { m_whId = toInt32(value); }

void FrmDiscountManager::Run()
{
    try {
        Sql q;
        q << "select Code, Name, Price from VwWhItem where ID = " << m_itemId << " and WhID = " << m_whId;
        std::unique_ptr<Recordset> rs;
        QString err;
        // A failed query becomes a DbError, which the catch below reports; the dialog is then
        // never shown.
        if (!AppContext.Adapter->OpenData(rs, q, err))
            throw DbError(err);
        // No row means the warehouse does not offer this item: the user is warned and Run returns
        // without showing the dialog.
        if (rs->recordCount() == 0) {
            Ui::get().message(QStringLiteral("Produto invalido."), Ui::Icon::Warning);
            return;
        }
        rs->moveFirst();
        const Decimal initial = rs->decimal(QStringLiteral("Price"));
        // The warehouse's ceiling on discounts, for operators without the unlimited discount.
        m_maxDiscount.reset();
        Sql wh;
        wh << "select MaxDiscount from WH where ID = " << m_whId;
        std::unique_ptr<Recordset> limit;
        if (!AppContext.Adapter->OpenData(limit, wh, err))
            throw DbError(err);
        // With no WH row, or a NULL MaxDiscount, m_maxDiscount stays empty and onOK applies no
        // ceiling.
        if (limit->recordCount() > 0) {
            limit->moveFirst();
            if (!limit->isNull(QStringLiteral("MaxDiscount")))
                m_maxDiscount = limit->decimal(QStringLiteral("MaxDiscount"));
        }
        TxtCode->setText(rs->text(QStringLiteral("Code")));
        TxtDescr->setText(rs->text(QStringLiteral("Name")));
        TxtInitialPrice->setText(initial.toString());
        // The final price comes from setCurrentFinalPrice, which is the line's present price, not
        // from the item's row.
        TxtFinalPrice->setText(m_currentFinalPrice.toString());
        // DiscountOf divides by the initial price, so an initial price of zero shows 0. Otherwise,
        // for example, an initial price of 200 and a current price of 170 show 100·30/200 = 15.
        TxtDiscount->setText(initial == m_currentFinalPrice || initial.isZero()
                                 ? QStringLiteral("0")
                                 : DiscountOf(initial, m_currentFinalPrice).toString());
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        return;
    }
    // Selecting the whole discount means the first key the user types replaces it.
    TxtDiscount->setFocus();
    TxtDiscount->selectAll();
    Ui::get().runModal(*this);
}

void FrmDiscountManager::onDiscountEdited()
{
    // Runs on each keystroke in the discount box. A discount of 15 on 200 sets the final price to
    // 170.
    const Decimal initial = Decimal::readLeading(TxtInitialPrice->text());
    const Decimal discount = Decimal::readLeading(TxtDiscount->text());
    TxtFinalPrice->setText(PriceAfterDiscount(initial, discount).toString());
}

void FrmDiscountManager::onFinalPriceEdited()
{
    const Decimal initial = Decimal::readLeading(TxtInitialPrice->text());
    // DiscountOf needs a non-zero initial price. Here the discount box keeps its text and OK still
    // accepts the final price.
    if (initial.isZero())
        return; // nothing to take a percentage of
    TxtDiscount->setText(DiscountOf(initial, Decimal::readLeading(TxtFinalPrice->text())).toString());
}

void FrmDiscountManager::onOK()
{
    const Decimal finalPrice = Decimal::readLeading(TxtFinalPrice->text());
    // Zero and negative prices are refused, and the dialog stays open.
    if (finalPrice <= 0) {
        Ui::get().message(QStringLiteral("Preco invalido."), Ui::Icon::Warning);
        return;
    }
    const Decimal initial = Decimal::readLeading(TxtInitialPrice->text());
    // The ceiling applies only when the warehouse has one and the operator is neither an admin nor
    // allowed unlimited discounts. The discount is recomputed from the final price rather than
    // read from its box. With a ceiling of 10, an initial price of 200 and a final price of 170
    // give 15 > 10, so the price is refused.
    if (m_maxDiscount && !AppContext.IsAdmin && !AppContext.UnlimitedDiscount && !initial.isZero()
        && DiscountOf(initial, finalPrice) > *m_maxDiscount) {
        Ui::get().message(QStringLiteral("O disconto maximo neste armazem e %1 %.").arg(m_maxDiscount->toString()),
                          Ui::Icon::Warning);
        return;
    }
    // The initial price and the discount are read back from their boxes, and the final price is
    // rounded to the price scale. accept() then ends the modal run.
    emit PriceChanged(Decimal::readLeading(TxtInitialPrice->text()), Decimal::readLeading(TxtDiscount->text()),
                      finalPrice.rounded(Decimal::PriceScale));
    accept();
}

Decimal PriceAfterDiscount(const Decimal &initial, const Decimal &discount)
{
    // Computes initial·(100 − discount)/100. A discount of 15 on 200 gives 200·85/100 = 170, and a
    // discount of −10 gives 220.
    return (initial * (Decimal(100) - discount)).divided(Decimal(100), Decimal::PriceScale);
}

Decimal DiscountOf(const Decimal &initial, const Decimal &finalPrice)
{
    // Computes 100·(initial − final)/initial. A final price of 170 on 200 gives 15, and a final
    // price of 220 gives −10. A zero initial price must be kept out by the caller.
    return (Decimal(100) * (initial - finalPrice)).divided(initial, Decimal::RateScale);
}
