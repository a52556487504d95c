/*
 * A dialog for managing operator accounts, with a list of operators on the left and, on the right,
 * the rights check boxes and the invoice types each operator may issue. Each RightBox pairs a
 * check box with a column of the "user" table. Clicking a box, ticking a type, choosing a
 * warehouse, renaming in the list or changing the category each writes that one change to the
 * database at once, and a failed write puts the control back. The m_filling flag is raised while
 * code fills or restores controls, so that their change signals write nothing. Showdialog loads
 * the lists and shows the first operator, and does not run the dialog when that operator cannot be
 * read.
 */
#include "FrmSecurity.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasSecurity.h"
#include "DbError.h"
#include "FrmMain.h"
#include "FrmResetPassword.h"
#include "Ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <sodium.h>

namespace {

// Item data role that holds the name last stored, so a rename can be compared with it and undone.
constexpr int OldNameRole = Qt::UserRole + 1;
const QString OperationFailed = QStringLiteral("Operation failed; Please try again later");
const QString DifferentName = QStringLiteral("You must write a different name.");

/// Why a typed operator name cannot be used; "" when it can. Names are single words.
QString nameRefusal(const QString &name)
{
    // Any whitespace character counts, not only the space; an empty name passes here and is
    // handled by the callers.
    for (const QChar c : name)
        if (c.isSpace())
            return QStringLiteral("User name can not contain space.");
    if (name.contains(QLatin1Char('\'')))
        return QStringLiteral("You can not use the caracter <'> in the user name.");
    return {};
}

QString category(const Recordset &user)
{
    // IsCaixer is read as a number: 1 and -1 both mean cashier, and every other value, 0 included,
    // means operator.
    const double caixer = user.number(QStringLiteral("IsCaixer"));
    return QString::fromLatin1(caixer == 1 || caixer == -1 ? FrmSecurity::Caixera : FrmSecurity::Operador);
}

/// A secret nobody knows or can guess: a new operator logs in only after "Reset password".
QString unknownPassword()
{
    // A negative result means libsodium cannot be used; the thrown error reaches CmdInsert_Click
    // and stops the insert.
    if (sodium_init() < 0)
        throw std::runtime_error("The password library could not start.");
    // 32 random bytes become a 44-character Base64 text, which is then encoded like any typed
    // password.
    QByteArray secret(32, Qt::Uninitialized);
    randombytes_buf(secret.data(), size_t(secret.size()));
    return QString::fromLatin1(secret.toBase64());
}

/// A lookup key no password can have (32 random bytes, in the form of one): the login then
/// never has to check the hash of a new operator's unknown password.
QString unusedLookupKey()
{
    if (sodium_init() < 0)
        throw std::runtime_error("The password library could not start.");
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    // Hex doubles the length, so 32 bytes give 64 hex digits.
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// createRules must run before the connections at the end, because it creates ChkAdmin, LvType and
// the rule boxes that get connected there.
FrmSecurity::FrmSecurity(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmSecurity"));
    setWindowTitle(QStringLiteral("Security manager"));

    LV = new QTreeWidget;
    LV->setObjectName(QStringLiteral("LV"));
    LV->setHeaderLabels({QStringLiteral("Nome"), QStringLiteral("Categoria")});
    LV->setRootIsDecorated(false);
    // A name is edited by clicking an already selected item or pressing the edit key, and the edit
    // arrives at operatorRenamed through itemChanged.
    LV->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    LV->setContextMenuPolicy(Qt::CustomContextMenu);
    LV->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    CmdInsert = new QPushButton(QStringLiteral("Novo Operador"));
    CmdInsert->setObjectName(QStringLiteral("CmdInsert"));

    FraRules = new QGroupBox(QStringLiteral("Security rules"));
    FraRules->setObjectName(QStringLiteral("FraRules"));
    createRules(FraRules);

    auto *fraWh = new QGroupBox(QStringLiteral("Default armazem"));
    CboDefWh = new QComboBox;
    CboDefWh->setObjectName(QStringLiteral("CboDefWh"));
    ChkMultiWh = new QCheckBox(QStringLiteral("Multi-Armazem"));
    ChkMultiWh->setObjectName(QStringLiteral("ChkMultiWh"));
    auto *whLayout = new QVBoxLayout(fraWh);
    whLayout->addWidget(CboDefWh);
    whLayout->addWidget(ChkMultiWh);
    // ChkMultiWh is appended after createRules has laid out its grid, so it is the last entry of
    // m_rights and sits in the warehouse frame instead of the rules grid.
    m_rights << RightBox{ChkMultiWh, "AllowMultiWh"};

    auto *left = new QVBoxLayout;
    left->addWidget(LV, 1);
    left->addWidget(CmdInsert);
    left->addWidget(fraWh);
    auto *page = new QWidget;
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->addLayout(left, 1);
    pageLayout->addWidget(FraRules, 2);
    auto *tabs = new QTabWidget;
    tabs->addTab(page, QStringLiteral("Lista de operadors"));

    CmdClose = new QPushButton(QStringLiteral("Close"));
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    CmdClose->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    resize(780, 520);

    // Every right, ChkAdmin and ChkMultiWh included, is saved through rightClicked on a user
    // click; setChecked does not emit clicked, so loading an operator writes nothing.
    for (const RightBox &r : m_rights)
        connect(r.box, &QCheckBox::clicked, this, [this, box = r.box](bool checked) { rightClicked(box, checked); });
    // The admin box shows full rights on screen only, whoever changes it.
    connect(ChkAdmin, &QCheckBox::toggled, this, [this](bool checked) {
        for (const RightBox &r : m_rights)
            if (r.box != ChkAdmin)
                r.box->setChecked(checked);
    });
    // The unlimited-discount box can be used only while the discount box is ticked, and this
    // follows every toggle, whether from code or from the user.
    connect(ChkChangeInvoicePrice, &QCheckBox::toggled, ChkUnLimitedDiscount, &QWidget::setEnabled);
    // Selecting another operator loads its rights, except while the list is being filled or load
    // sets the first item.
    connect(LV, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!m_filling && item)
            showOperator(item);
    });
    connect(LV, &QTreeWidget::itemChanged, this, &FrmSecurity::operatorRenamed);
    connect(LV, &QWidget::customContextMenuRequested, this, &FrmSecurity::popUpOptions);
    connect(LvType, &QTreeWidget::itemChanged, this, &FrmSecurity::typeChanged);
    // activated fires only on a user choice, so setCurrentIndex in showOperator writes nothing.
    connect(CboDefWh, &QComboBox::activated, this, &FrmSecurity::warehouseChosen);
    connect(CmdInsert, &QPushButton::clicked, this, &FrmSecurity::CmdInsert_Click);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Each box is appended to m_rights in the order created, and that order becomes the row order of
// the grid.
void FrmSecurity::createRules(QGroupBox *frame)
{
    // Each box says where it acts, so that an administrator knows what a tick gives.
    const auto box = [this](QCheckBox *&target, const char *name, const char *caption, const char *columns,
                            const char *where) {
        target = new QCheckBox(QString::fromUtf8(caption));
        target->setObjectName(QString::fromLatin1(name));
        target->setToolTip(QString::fromUtf8(where));
        m_rights << RightBox{target, columns};
        return target;
    };
    box(ChkAdmin, "ChkAdmin", "Full rights (Admin)", "IsAdmin",
        "Todos os direitos, e ainda: seguranca, Reports Manager, exportar SAF-T, abrir a diaria.");
    ChkAdmin->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    // Adding and editing items is one right: the item editor reads CanEditItemInfo.
    box(ChkAddNewItem, "ChkAddNewItem", "Can Add/Edit Item", "CanAddNewtem",
        "Produtos: \"Novo\" e alterar o codigo e o nome no editor de produto.");
    box(ChkCanMakePurchase, "ChkCanMakePurchase", "Can Make Purchase/Purchase Return", "CanMakePurchase",
        "Compras: este programa nao tem ecra de compras; a regra fica guardada para a sede.");
    box(ChkChangeItemPrice, "ChkChangeItemPrice", "Can Edit Item Price", "CanEditItemPrice",
        "Produtos: alterar o preco e o custo no editor de produto.");
    box(ChkAddNewAccount, "ChkAddNewAccount", "Can Add New Expense Account", "CanAddNewAccount",
        "Gastos: criar uma conta nova no editor de gastos.");
    box(ChkInvoice, "ChkInvoice", "Can Make Invoice", "CanMakeInvoice",
        "Facturas: \"Novo\" no navegador de facturas, com os tipos marcados ao lado.");
    box(ChkChangeInvoicePrice, "ChkChangeInvoicePrice", "Can make discount", "CanEditInvoicePrice",
        "Caixa: \"Alterar Preco\" de uma linha, ate ao disconto maximo do armazem.");
    box(ChkUnLimitedDiscount, "ChkUnLimitedDiscount", "Un-Limited Discount", "UnlimitedDiscount",
        "Caixa: disconto acima do maximo do armazem.");
    box(ChkExpense, "ChkExpense", "Can Make Expenses", "CanMakeExpense", "Gastos: \"Novo\" no navegador de gastos.");
    box(ChkConfirmInvoice, "ChkConfirmInvoice", "Can Confirm Office Invoice", "CanConfirmOfficeInvoice",
        "Proformas: \"Facturar\", que passa uma proforma a factura (com \"Can Make Invoice\").");
    box(ChkConfig, "ChkConfig", "Can utilise the system configuration", "CanConfigure",
        "Ferrementos: \"Configuraca\".");
    box(ChkViewSalesFromDateToDate, "ChkViewSalesFromDateToDate", "Can view sales from date to date",
        "ViewSalesFromDateToDate", "Relatorio de venda: um periodo de varios dias (sem esta regra, um dia so).");
    // The box starts disabled; the toggled connection to ChkChangeInvoicePrice enables it once
    // that box is ticked.
    ChkUnLimitedDiscount->setEnabled(false);

    auto *fraTypes = new QGroupBox(QStringLiteral("Allowed Invoice types"));
    LvType = new QTreeWidget;
    LvType->setObjectName(QStringLiteral("LvType"));
    LvType->setHeaderHidden(true);
    LvType->setRootIsDecorated(false);
    auto *typesLayout = new QVBoxLayout(fraTypes);
    typesLayout->addWidget(LvType);

    auto *grid = new QGridLayout(frame);
    int row = 0;
    for (const RightBox &r : std::as_const(m_rights))
        grid->addWidget(r.box, row++, 0);
    // The types frame spans every box row in the second column, and that column takes all the
    // extra width.
    grid->addWidget(fraTypes, 0, 1, row, 1);
    grid->setColumnStretch(1, 1);
}

void FrmSecurity::Showdialog()
{
    // m_broken is reset before loading, because showOperator sets it and rejects the dialog when
    // the first operator cannot be read.
    m_broken = false;
    load();
    if (!m_broken) // the first operator could not be read: the screen has closed
        Ui::get().runModal(*this);
}

void FrmSecurity::load()
{
    fillOperators();
    fillWarehouses();
    fillTypes();
    // With no operators listed, nothing is shown; SelectedUserID then returns 0 and the handlers
    // write nothing.
    if (LV->topLevelItemCount() > 0) {
        // m_filling stops currentItemChanged from loading the operator, so showOperator runs only
        // once, just below.
        m_filling = true;
        LV->setCurrentItem(LV->topLevelItem(0));
        m_filling = false;
        showOperator(LV->topLevelItem(0));
    }
}

void FrmSecurity::fillOperators()
{
    // Clearing and refilling the list emits itemChanged and currentItemChanged, and m_filling
    // stops those signals from saving or loading.
    m_filling = true;
    LV->clear();
    // The built-in administrator is visible only to itself.
    Sql q(R"(select * from "user")");
    if (AppContext.UserID != 1)
        q << " where ID <> 1";
    q << " order by ID";
    std::unique_ptr<Recordset> rs;
    QString err;
    // A failed query leaves the list empty and shows no message.
    if (AppContext.Adapter->OpenData(rs, q, err)) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            auto *item = new QTreeWidgetItem(LV, {rs->text(QStringLiteral("Name")), category(*rs)});
            // The ID goes in Qt::UserRole and the name in OldNameRole; every handler that writes
            // reads the operator from these two roles.
            item->setData(0, Qt::UserRole, toInt32(rs->number(QStringLiteral("ID"))));
            item->setData(0, OldNameRole, item->text(0));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    }
    m_filling = false;
}

void FrmSecurity::fillWarehouses()
{
    CboDefWh->clear();
    std::unique_ptr<Recordset> rs;
    QString err;
    // Only active warehouses are listed, each with its ID as item data.
    if (AppContext.Adapter->OpenData(rs, "select * from WH where Active = 1 order by ID", err))
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            CboDefWh->addItem(rs->text(QStringLiteral("Name")), toInt32(rs->number(QStringLiteral("ID"))));
    // No entry is selected until showOperator sets the operator's warehouse.
    CboDefWh->setCurrentIndex(-1);
}

void FrmSecurity::fillTypes()
{
    m_filling = true;
    LvType->clear();
    std::unique_ptr<Recordset> rs;
    QString err;
    if (AppContext.Adapter->OpenData(rs, "select * from InvoiceType order by ID", err)) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            auto *item = new QTreeWidgetItem(LvType, {rs->text(QStringLiteral("Name"))});
            item->setData(0, Qt::UserRole, toInt32(rs->number(QStringLiteral("ID"))));
            // setCheckState emits itemChanged, which typeChanged ignores while m_filling is set.
            item->setCheckState(0, Qt::Unchecked);
        }
    }
    m_filling = false;
}

qint32 FrmSecurity::SelectedUserID() const
{
    const QTreeWidgetItem *item = LV->currentItem();
    // 0 means no operator is selected, and each writer that calls this returns or undoes its
    // change on 0.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void FrmSecurity::showOperator(QTreeWidgetItem *item)
{
    const qint32 id = item->data(0, Qt::UserRole).toInt();
    try {
        Adapter &db = *AppContext.Adapter;
        QString err;
        std::unique_ptr<Recordset> rs;

        // Every type is unticked before the stored ones are ticked, so no type from the previous
        // operator stays shown; m_filling stops typeChanged from writing meanwhile.
        m_filling = true;
        for (int i = 0; i < LvType->topLevelItemCount(); ++i)
            LvType->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        Sql types;
        types << "select * from User_InvoiceType where UserID = " << id;
        if (db.OpenData(rs, types, err)) {
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                const int type = toInt32(rs->number(QStringLiteral("InvoiceTypeID")));
                // A stored type that has no matching list item is skipped.
                for (int i = 0; i < LvType->topLevelItemCount(); ++i)
                    if (LvType->topLevelItem(i)->data(0, Qt::UserRole).toInt() == type)
                        LvType->topLevelItem(i)->setCheckState(0, Qt::Checked);
            }
        }
        m_filling = false;

        Sql user;
        user << R"(select * from "user" where ID = )" << id;
        // rs is reused for the second query; a missing or unreadable row rejects the whole dialog
        // and sets m_broken so that Showdialog does not run it.
        if (!db.OpenData(rs, user, err) || rs->eof()) {
            Ui::get().message(QStringLiteral("General system errir"), Ui::Icon::Warning);
            m_broken = true;
            reject();
            return;
        }
        const Recordset &row = *rs;
        const auto number = [&](const char *column) { return row.number(QString::fromLatin1(column)); };

        // Cashiers' rights cannot be edited; their warehouse can.
        FraRules->setEnabled(number("IsCaixer") != 1);
        // For an admin only the admin box is set, and its toggled handler ticks every other box,
        // so the stored right columns are not shown.
        if (number("IsAdmin") != 0) {
            setAdminBox(true);
        } else {
            setAdminBox(false);
            for (const RightBox &r : std::as_const(m_rights))
                if (r.box != ChkAdmin)
                    r.box->setChecked(number(r.columns) != 0);
        }
        // AllowMultiWh is read again after the loop: for an admin the loop is skipped and the
        // toggled handler has ticked this box, so here the stored value is shown.
        ChkMultiWh->setChecked(number("AllowMultiWh") != 0);
        CboDefWh->setCurrentIndex(FindComboIndex(CboDefWh, row.value(QStringLiteral("DefaultWhID"))));
        enableTypes();
    } catch (const std::exception &e) {
        m_filling = false;
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
        Ui::get().endProgram();
    }
}

// toggled is emitted by hand when the state would not change, because setChecked emits toggled
// only on a change.
void FrmSecurity::setAdminBox(bool checked)
{
    if (ChkAdmin->isChecked() == checked)
        emit ChkAdmin->toggled(checked); // the other boxes follow even when this one stays
    else
        ChkAdmin->setChecked(checked);
}

void FrmSecurity::enableTypes()
{
    // The types list is usable only while invoices are allowed; when invoices are off, its base
    // colour takes the button colour so the list looks greyed.
    LvType->setEnabled(ChkInvoice->isChecked());
    QPalette palette = LvType->palette();
    palette.setColor(QPalette::Base, ChkInvoice->isChecked() ? QColor(Qt::white) : palette.color(QPalette::Button));
    LvType->setPalette(palette);
}

// The shared write used by every handler; the affected-row count is dropped.
bool FrmSecurity::execute(const Sql &sql, QString &err)
{
    qint32 affected = 0;
    return AppContext.Adapter->Exec(sql, err, affected, true, 30);
}

void FrmSecurity::rightClicked(QCheckBox *box, bool checked)
{
    const qint32 id = SelectedUserID();
    // With no operator selected, the click is reversed on screen and nothing is written.
    if (id == 0) {
        box->setChecked(!checked);
        return;
    }
    // it is dereferenced without a check, because every box connected to this handler was taken
    // from m_rights.
    const auto it = std::find_if(m_rights.cbegin(), m_rights.cend(), [box](const RightBox &r) { return r.box == box; });
    const int value = checked ? 1 : 0;
    Sql q(R"(update "user" set )");
    q << it->columns << " = " << value;
    // The item right writes both columns, following the note in createRules.
    if (box == ChkAddNewItem)
        q << ", CanEditItemInfo = " << value;
    q << " where ID = " << id;
    QString err;
    // On failure the box is set back; setChecked emits no clicked, so this does not write again.
    if (!execute(q, err)) {
        Ui::get().message(OperationFailed, Ui::Icon::Error);
        LV->setFocus();
        box->setChecked(!checked);
        return;
    }
    // For example, ticking ChkInvoice writes CanMakeInvoice = 1 and then enables the types list.
    if (box == ChkInvoice) {
        enableTypes();
    } else if (box == ChkChangeInvoicePrice && !checked) {
        // Without discounts there is no unlimited discount either.
        ChkUnLimitedDiscount->setChecked(false);
        Sql clear;
        clear << R"(update "user" set UnlimitedDiscount = 0 where ID = )" << id;
        execute(clear, err);
    }
}

void FrmSecurity::warehouseChosen(int index)
{
    const qint32 id = SelectedUserID();
    if (id == 0 || index < 0)
        return;
    Sql q;
    q << R"(update "user" set DefaultWhID = )" << CboDefWh->itemData(index).toInt() << " where ID = " << id;
    QString err;
    if (!execute(q, err)) {
        Ui::get().message(OperationFailed, Ui::Icon::Error);
        LV->setFocus();
        // On failure the combo shows no warehouse rather than the stored one.
        CboDefWh->setCurrentIndex(-1);
    }
}

void FrmSecurity::typeChanged(QTreeWidgetItem *item)
{
    const qint32 id = SelectedUserID();
    // m_filling is checked so that filling, showing an operator and the undo below write nothing.
    if (m_filling || id == 0)
        return;
    const bool ticked = item->checkState(0) == Qt::Checked;
    const int type = item->data(0, Qt::UserRole).toInt();
    Sql q;
    // Each allowed type is one row in User_InvoiceType: ticking inserts the row and unticking
    // deletes it.
    if (ticked)
        q << "insert into User_InvoiceType (UserID, InvoiceTypeID) values (" << id << ", " << type << ")";
    else
        q << "delete from User_InvoiceType where UserID = " << id << " and InvoiceTypeID = " << type;
    QString err;
    if (!execute(q, err)) {
        // Unlike the other writers, this one shows the server's own error text.
        Ui::get().message(err, Ui::Icon::Error);
        m_filling = true;
        item->setCheckState(0, ticked ? Qt::Unchecked : Qt::Checked);
        m_filling = false;
    }
}

void FrmSecurity::operatorRenamed(QTreeWidgetItem *item, int column)
{
    if (m_filling || column != 0)
        return;
    const QString name = item->text(0);
    const QString old = item->data(0, OldNameRole).toString();
    // itemChanged also fires for changes that leave the name as it was, and those write nothing.
    if (name == old)
        return;
    const auto undo = [&] {
        m_filling = true;
        item->setText(0, old);
        m_filling = false;
    };
    // For example, typing "Ana Rita" gives the space refusal, and the item shows the old name
    // again.
    const QString refusal = nameRefusal(name);
    if (!refusal.isEmpty()) {
        Ui::get().message(refusal, Ui::Icon::Warning);
        undo();
        return;
    }
    if (name.isEmpty()) { // an operator without a name could not be told apart
        undo();
        return;
    }
    Sql q;
    q << R"(update "user" set Name = )" << name << " where ID = " << item->data(0, Qt::UserRole).toInt();
    QString err;
    // A failed update shows two messages in turn and restores the old name.
    if (!execute(q, err)) {
        Ui::get().message(DifferentName, Ui::Icon::Error);
        Ui::get().message(QStringLiteral("Operaion failed."), Ui::Icon::Warning);
        undo();
        return;
    }
    m_filling = true;
    // The stored name becomes the base for comparing the next rename.
    item->setData(0, OldNameRole, name);
    m_filling = false;
}

void FrmSecurity::CmdInsert_Click()
{
    const QString name = Ui::get().input(QStringLiteral("Enter the new operator name:"));
    // A blank entry adds nothing.
    if (name.trimmed().isEmpty())
        return;
    const QString refusal = nameRefusal(name);
    if (!refusal.isEmpty()) {
        Ui::get().message(refusal, Ui::Icon::Warning);
        return;
    }
    qint32 id = 0;
    try {
        Sql q;
        // The new operator starts as an enabled cashier (IsCaixer 1) with no rights, an unknown
        // password and a lookup key that no password matches.
        q << R"(insert into "user" (Name, Pass, PassKey, IsCaixer, IsAdmin, Enabled, CanAddNewtem, CanEditItemInfo,)"
             " CanEditItemPrice, CanEditInvoicePrice, UnlimitedDiscount, CanConfigure, CanConfirmOfficeInvoice,"
             " CanMakeExpense, CanMakeInvoice, ViewSalesFromDateToDate, CanAddNewAccount, CanMakePurchase)"
             " values (" << name << ", " << EncodePassword(unknownPassword()) << ", " << unusedLookupKey()
          << ", 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) returning ID";
        // query throws on failure and otherwise returns the row produced by returning ID.
        Recordset rs = AppContext.Adapter->query(q);
        rs.moveFirst();
        id = toInt32(rs.number(QStringLiteral("ID")));
    } catch (const DbError &e) {
        // A name taken or too long is the user's to change; anything else is the server's.
        if (e.sqlState().startsWith(QLatin1String("23")) || e.sqlState().startsWith(QLatin1String("22")))
            Ui::get().message(DifferentName, Ui::Icon::Error);
        else
            Ui::get().message(QStringLiteral("Operation failed\r\n") + e.message(), Ui::Icon::Error);
        return;
    } catch (const std::exception &) {
        Ui::get().message(DifferentName, Ui::Icon::Error);
        return;
    }

    m_filling = true;
    // The new item is added without reloading the list, shown in green and as a cashier; m_filling
    // stops itemChanged from taking it for a rename.
    auto *item = new QTreeWidgetItem(LV, {name, QString::fromLatin1(Caixera)});
    item->setData(0, Qt::UserRole, id);
    item->setData(0, OldNameRole, name);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    for (int c = 0; c < 2; ++c)
        item->setForeground(c, QColor(0, 192, 0));
    m_filling = false;
}

// An operator is offered the change to cashier; any other item, or no selection, gets the caption
// for operator.
QString FrmSecurity::SetCaseCaption() const
{
    const QTreeWidgetItem *item = LV->currentItem();
    return item && item->text(1) == QLatin1String(Operador) ? QStringLiteral("Set As Caixer")
                                                             : QStringLiteral("Set as Operator");
}

void FrmSecurity::popUpOptions(const QPoint &pos)
{
    // The menu opens only for a selected current item, so each action has an operator to work on.
    if (!LV->currentItem() || !LV->currentItem()->isSelected())
        return;
    // The main window's security menu is used when it exists; otherwise the dialog builds its own
    // menu once, with the same action names, and keeps it in m_ownOptions.
    QMenu *menu = FrmMain::Instance() ? FrmMain::Instance()->MnuSecurityOption : nullptr;
    if (!menu) {
        if (!m_ownOptions) {
            m_ownOptions = new QMenu(this);
            m_ownOptions->addAction(QStringLiteral("Reset password"))->setObjectName(QStringLiteral("MnuPass"));
            m_ownOptions->addAction(QString())->setObjectName(QStringLiteral("MnuSetUserCase"));
        }
        menu = m_ownOptions;
    }
    // Actions are found by object name, so either menu works as long as its actions carry MnuPass
    // and MnuSetUserCase.
    QAction *pass = menu->findChild<QAction *>(QStringLiteral("MnuPass"));
    QAction *setCase = menu->findChild<QAction *>(QStringLiteral("MnuSetUserCase"));
    if (setCase)
        setCase->setText(SetCaseCaption());
    QAction *chosen = menu->exec(LV->viewport()->mapToGlobal(pos));
    if (chosen && chosen == pass)
        ResetPassword();
    else if (chosen && chosen == setCase)
        SetCase();
}

void FrmSecurity::ResetPassword()
{
    const qint32 id = SelectedUserID();
    if (id == 0)
        return;
    // The reset dialog lives on the stack and runs modally before this method returns.
    FrmResetPassword reset(this);
    reset.Showdialog(id);
}

void FrmSecurity::SetCase()
{
    QTreeWidgetItem *item = LV->currentItem();
    if (!item)
        return;
    // The rights shown are cleared on screen only; the category change writes IsAdmin = 0.
    setAdminBox(false);
    // The category is read from the list text, not from the database: Operador turns into cashier,
    // and anything else into operator.
    const bool toCashier = item->text(1) == QLatin1String(Operador);
    Sql q;
    // IsAdmin is cleared in the same statement either way, matching the setAdminBox(false) call
    // above.
    q << R"(update "user" set IsAdmin = 0, IsCaixer = )" << (toCashier ? 1 : 0) << " where ID = " << SelectedUserID();
    FraRules->setEnabled(!toCashier);
    QString err;
    if (!execute(q, err)) {
        Ui::get().message(QStringLiteral("Operaion failed."), Ui::Icon::Warning);
        return;
    }
    // The list text changes only after the write succeeds.
    item->setText(1, QString::fromLatin1(toCashier ? Caixera : Operador));
}
