/*
 * Builds and runs the POS configuration dialog. The constructor lays out five tabs of lists,
 * combos, a details grid and text fields, and wires their change signals. load fills them from
 * Config, Account, BankAccounts and WH with m_filling set, so those signals write nothing. After
 * that, each tick, Multicaixa choice or detail edit is written to the database at once. Each list
 * row and combo entry keeps its ID in Qt::UserRole, so writes and lookups go by ID rather than by
 * the shown text. CmdOK_Click checks and writes the remaining Config fields and updates
 * AppContext, and done keeps the dialog from closing quietly while the exchange rate is zero.
 */
#include "FrmConfig.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "Decimal.h"
#include "Settings.h"
#include "Transaction.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int TickRole = Qt::UserRole + 1; ///< the tick as last written, to tell tick changes from others

// Makes a flat list with no tree branches, whose header shows only when there are two or more
// columns, as for the accounts list with ID and Name.
QTreeWidget *checkList(const char *name, const QStringList &headers)
{
    auto *list = new QTreeWidget;
    list->setObjectName(QString::fromLatin1(name));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    list->setHeaderHidden(headers.size() < 2);
    return list;
}

QComboBox *comboBox(const char *name)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

// Wraps the content in a titled group box, with an optional extra widget below it such as the
// new-warehouse button.
QWidget *framed(const QString &title, QWidget *content, QWidget *extra = nullptr)
{
    auto *frame = new QGroupBox(title);
    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(content);
    if (extra)
        layout->addWidget(extra);
    return frame;
}

// Stacks the frames on one page; only the first takes the spare height, so the enabled list grows
// and the default combo keeps its natural size.
QWidget *tab(std::initializer_list<QWidget *> frames)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    for (QWidget *w : frames)
        layout->addWidget(w, w == *frames.begin() ? 1 : 0);
    return page;
}

// The ID sits in Qt::UserRole and TickRole records the tick as written; ticked compares the two so
// that changes which are not new ticks are passed over. Both callers set m_filling around this, as
// the data and check state set here raise change signals of their own.
QTreeWidgetItem *listItem(QTreeWidget *list, const QStringList &texts, qint32 id, bool active)
{
    auto *item = new QTreeWidgetItem(list, texts);
    item->setData(0, Qt::UserRole, id);
    item->setData(0, TickRole, active);
    item->setCheckState(0, active ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Finds a combo entry by the ID in its item data and returns -1 when no entry has it; names are
// not used because two entries may share one.
int comboIndexOfId(const QComboBox *combo, qint32 id)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toInt() == id)
            return i;
    return -1;
}

} // namespace

// Each row gives the Config column that is read and written, the caption shown at the left of the
// grid, and the longest text detailEdited lets through. Grid row r is matched with Details[r], so
// this order is the order of the grid's rows.
const FrmConfig::Detail FrmConfig::Details[11] = {
    {"CompanyName", "CompanyName", 100},       {"Contribuinte", "Contribuinte", 50}, {"Tel", "Tel1", 50},
    {"Tel1", "Tel2", 50},                      {"Tel2", "Tel3", 50},                 {"Fax", "Fax", 50},
    {"WarehouseName", "WarehouseName", 100},   {"Address", "Address", 200},
    {"Proforma_Label", "Proforma_Label", 200}, {"Invoice_Label", "Invoice_Label", 200},
    // printed after the signature's four characters on every document
    {"CertificateNumber", "CertificateNumber", 50},
};

FrmConfig::FrmConfig(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmConfig"));
    setWindowTitle(QStringLiteral("POS Configuration"));

    LvAccount = checkList("LvAccount", {QStringLiteral("ID"), QStringLiteral("Name")});
    CboAccount = comboBox("CboAccount");
    LvWH = checkList("LvWH", {QStringLiteral("Name")});
    CmdAddWh = new QPushButton(QStringLiteral("Novo Armazem"));
    CmdAddWh->setObjectName(QStringLiteral("CmdAddWh"));
    CboWH = comboBox("CboWH");

    // One row per detail and a single stretched column; the rows carry the captions, so the grid
    // has no column header.
    DG = new QTableWidget(int(std::size(Details)), 1);
    DG->setObjectName(QStringLiteral("DG"));
    DG->horizontalHeader()->hide();
    DG->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < DG->rowCount(); ++r)
        DG->setVerticalHeaderItem(r, new QTableWidgetItem(QString::fromLatin1(Details[r].caption)));
    ImgLogo = new QLabel;
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setFrameShape(QFrame::Box);
    ImgLogo->setScaledContents(true);
    ImgLogo->setFixedSize(160, 120);
    ImgLogo->setToolTip(QStringLiteral("Browse for logo..."));
    // A label has no double-click signal, so eventFilter catches the double click and calls
    // ImgLogo_DblClick.
    ImgLogo->installEventFilter(this);
    auto *company = new QWidget;
    auto *companyLayout = new QHBoxLayout(company);
    companyLayout->addWidget(DG, 1);
    companyLayout->addWidget(ImgLogo, 0, Qt::AlignTop);

    TxtHeadOfficeDBName = new QLineEdit;
    TxtHeadOfficeDBName->setObjectName(QStringLiteral("TxtHeadOfficeDBName"));
    TxtHeadOfficeDBName->setMaxLength(100);
    TxtElectronicBalanceStartCode = new QLineEdit;
    TxtElectronicBalanceStartCode->setObjectName(QStringLiteral("TxtElectronicBalanceStartCode"));
    TxtElectronicBalanceStartCode->setMaxLength(10);
    TxtElectronicBalanceLength = new QLineEdit;
    TxtElectronicBalanceLength->setObjectName(QStringLiteral("TxtElectronicBalanceLength"));
    // Accepts whole numbers from 0 to 20; an empty box is allowed and is saved as null by
    // CmdOK_Click.
    TxtElectronicBalanceLength->setValidator(new QIntValidator(0, 20, TxtElectronicBalanceLength));
    ChkShowComplexInvoiceOption = new QCheckBox(QStringLiteral("Show complex invocie option (For Cars and Machines)"));
    ChkShowComplexInvoiceOption->setObjectName(QStringLiteral("ChkShowComplexInvoiceOption"));
    auto *other = new QWidget;
    auto *otherLayout = new QVBoxLayout(other);
    otherLayout->addWidget(new QLabel(
        QStringLiteral("Head Office DB Name (Required For Remote Refresh and online report update)")));
    otherLayout->addWidget(TxtHeadOfficeDBName);
    otherLayout->addWidget(new QLabel(QStringLiteral("Electronic Balance Start Code")));
    otherLayout->addWidget(TxtElectronicBalanceStartCode);
    otherLayout->addWidget(new QLabel(QStringLiteral("Electronic Balance Length")));
    otherLayout->addWidget(TxtElectronicBalanceLength);
    otherLayout->addWidget(ChkShowComplexInvoiceOption);
    otherLayout->addStretch();

    LvBankAccounts = checkList("LvBankAccounts", {QStringLiteral("AccountNumber")});
    CboDefMulticaixaBankAccount = comboBox("CboDefMulticaixaBankAccount");

    SSTab1 = new QTabWidget;
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->addTab(tab({framed(QStringLiteral("Enabled accounts"), LvAccount),
                        framed(QStringLiteral("Default client"), CboAccount)}),
                   QStringLiteral("Accounts"));
    SSTab1->addTab(tab({framed(QStringLiteral("Enabled warehouses"), LvWH, CmdAddWh),
                        framed(QStringLiteral("Default warehouse"), CboWH)}),
                   QStringLiteral("Armazem"));
    SSTab1->addTab(company, QStringLiteral("Company"));
    SSTab1->addTab(other, QStringLiteral("Other"));
    SSTab1->addTab(tab({framed(QStringLiteral("Enabled accounts"), LvBankAccounts),
                        framed(QStringLiteral("Default Multicaixa Bank Account"), CboDefMulticaixaBankAccount)}),
                   QStringLiteral("Bank Accounts"));

    TxtCambio = new QLineEdit;
    // The validator lets through at most fourteen whole digits and four decimals, which together
    // make the eighteen. For example, 12345.6789 can be typed but a fifth decimal cannot.
    // CmdOK_Click still checks the value.
    TxtCambio->setObjectName(QStringLiteral("TxtCambio"));
    // A rate as the column holds it: numeric(18,4).
    TxtCambio->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,14}(\\.\\d{0,4})?")), TxtCambio));
    CmdOK = new QPushButton(QStringLiteral("OK"));
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(framed(QStringLiteral("Cambio"), TxtCambio));
    bottom->addStretch();
    bottom->addWidget(CmdOK, 0, Qt::AlignBottom);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1, 1);
    layout->addLayout(bottom);
    resize(620, 520);

    // Each list passes its combo and the table its ticks are written to, so one handler serves all
    // three lists.
    connect(LvAccount, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *i) { ticked(i, CboAccount, "Account"); });
    connect(LvWH, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *i) { ticked(i, CboWH, "WH"); });
    connect(LvBankAccounts, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *i) { ticked(i, CboDefMulticaixaBankAccount, "BankAccounts"); });
    // activated comes only from the user's choice, not from setCurrentIndex, so an index set by
    // fillBankAccounts or after a failed write is not written back.
    connect(CboDefMulticaixaBankAccount, &QComboBox::activated, this, &FrmConfig::multicaixaChosen);
    // Every change to a grid cell is written at once; m_filling keeps the cells set by fillDetails
    // from being written.
    connect(DG, &QTableWidget::itemChanged, this, &FrmConfig::detailEdited);
    connect(CmdAddWh, &QPushButton::clicked, this, &FrmConfig::CmdAddWh_Click);
    connect(CmdOK, &QPushButton::clicked, this, &FrmConfig::CmdOK_Click);
}

void FrmConfig::Showdialog()
{
    // The lists are filled before the modal run starts.
    load();
    Ui::get().runModal(*this);
}

void FrmConfig::load()
{
    // Set for the whole fill, so the change signals of ticks, cells and combos write nothing.
    m_filling = true;
    try {
        fillDetails();
        fillAccounts();
        fillBankAccounts();
        fillWarehouses();
        CboAccount->setCurrentIndex(FindComboIndex(CboAccount, AppContext.DefAccountID));
        CboWH->setCurrentIndex(FindComboIndex(CboWH, AppContext.DefWHID));
        TxtCambio->setText(Decimal::fromVariant(AppContext.ExchangeRate).toString());
        fillOther();
    } catch (const std::exception &e) {
        // Any failure while reading the configuration ends the program after the warning.
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        Ui::get().endProgram();
    }
    m_filling = false;
}

void FrmConfig::fillDetails()
{
    // Builds one select of every detail column in Details order, for example select CompanyName,
    // Contribuinte, Tel, ... from Config where ID = 1.
    Sql q("select ");
    for (size_t i = 0; i < std::size(Details); ++i)
        q << (i ? ", " : "") << Details[i].column;
    q << " from Config where ID = 1";
    std::unique_ptr<Recordset> rs;
    QString err;
    // When the read fails or row 1 is missing, the grid is left as it stands.
    if (!AppContext.Adapter->OpenData(rs, q, err) || rs->eof())
        return;
    // Each cell becomes a new item read by its column name, replacing what the row showed.
    for (int r = 0; r < DG->rowCount(); ++r)
        DG->setItem(r, 0, new QTableWidgetItem(rs->text(QString::fromLatin1(Details[r].column))));
}

void FrmConfig::fillAccounts()
{
    std::unique_ptr<Recordset> rs;
    QString err;
    if (!AppContext.Adapter->OpenData(rs, "select * from Account where AccounTypeID = 4 order by ID", err))
        return;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const qint32 id = toInt32(rs->number(QStringLiteral("ID")));
        const QString name = rs->text(QStringLiteral("Name"));
        // A non-null Active marks an enabled account, the same rule ticked writes with Active = 1
        // or null. Only enabled accounts are offered as the default client.
        const bool active = !rs->isNull(QStringLiteral("Active"));
        // The list shows ID and name while the combo shows the name alone, which is why ticked
        // takes column 1 for CboAccount.
        listItem(LvAccount, {QString::number(id), name}, id, active);
        if (active)
            CboAccount->addItem(name, id);
    }
}

void FrmConfig::fillBankAccounts()
{
    std::unique_ptr<Recordset> rs;
    QString err;
    if (!AppContext.Adapter->OpenData(rs, "select * from BankAccounts order by ID", err))
        return;
    // Stays -1 when no enabled account carries MulticaixaDefault, so the combo has nothing chosen.
    int chosen = -1;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const qint32 id = toInt32(rs->number(QStringLiteral("ID")));
        const QString number = rs->text(QStringLiteral("AccountNumber"));
        const bool active = !rs->isNull(QStringLiteral("Active"));
        listItem(LvBankAccounts, {number}, id, active);
        if (active) {
            CboDefMulticaixaBankAccount->addItem(number, id);
            // If several enabled rows carry the mark, the last one read wins; a marked account
            // that is not enabled is not chosen.
            if (!rs->isNull(QStringLiteral("MulticaixaDefault")))
                chosen = CboDefMulticaixaBankAccount->count() - 1;
        }
    }
    CboDefMulticaixaBankAccount->setCurrentIndex(chosen);
    // Kept so multicaixaChosen can show the stored default again when a write fails; 0 stands for
    // none.
    m_multicaixaStoredId = chosen >= 0 ? CboDefMulticaixaBankAccount->itemData(chosen).toInt() : 0;
}

void FrmConfig::fillWarehouses()
{
    std::unique_ptr<Recordset> rs;
    QString err;
    if (!AppContext.Adapter->OpenData(rs, "select * from WH order by ID", err))
        return;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const qint32 id = toInt32(rs->number(QStringLiteral("ID")));
        const QString name = rs->text(QStringLiteral("Name"));
        const bool active = !rs->isNull(QStringLiteral("Active"));
        // Same rule as for accounts: every warehouse is listed, but only enabled ones can be the
        // default.
        listItem(LvWH, {name}, id, active);
        if (active)
            CboWH->addItem(name, id);
    }
}

void FrmConfig::fillOther()
{
    std::unique_ptr<Recordset> rs;
    QString err;
    // Reads the Other tab's fields and the logo from row 1 of Config; nothing changes when that
    // row cannot be read.
    if (!AppContext.Adapter->OpenData(rs,
                                      "select Logo, HeadOffice_DB_Name, ShowComplexInvoiceOption,"
                                      " ElectronicBalanceStartCode, ElectronicBalanceLength from Config where ID = 1",
                                      err)
        || rs->eof())
        return;
    TxtHeadOfficeDBName->setText(rs->text(QStringLiteral("HeadOffice_DB_Name")));
    TxtElectronicBalanceStartCode->setText(rs->text(QStringLiteral("ElectronicBalanceStartCode")));
    TxtElectronicBalanceLength->setText(rs->text(QStringLiteral("ElectronicBalanceLength")));
    ChkShowComplexInvoiceOption->setChecked(rs->flag(QStringLiteral("ShowComplexInvoiceOption")));
    // A null logo leaves the image box as it was.
    if (!rs->isNull(QStringLiteral("Logo")))
        showLogo(rs->value(QStringLiteral("Logo")).toByteArray());
}

void FrmConfig::showLogo(const QByteArray &bytes)
{
    QPixmap picture;
    if (picture.loadFromData(bytes))
        ImgLogo->setPixmap(picture);
    else
        ImgLogo->clear(); // a picture that cannot be read leaves the image empty
}

void FrmConfig::ticked(QTreeWidgetItem *item, QComboBox *combo, const char *table)
{
    // itemChanged fires for any change to the row, including the TickRole write below. Comparing
    // with the tick last written lets only a real new tick reach the database, and nothing is
    // written while filling.
    const bool checked = item->checkState(0) == Qt::Checked;
    if (m_filling || checked == item->data(0, TickRole).toBool())
        return;
    const qint32 id = item->data(0, Qt::UserRole).toInt();
    Sql q("update ");
    // For example, ticking warehouse 7 gives update WH set Active = 1 where ID = 7, and unticking
    // it sets Active to null.
    q << table << (checked ? " set Active = 1" : " set Active = null") << " where ID = " << id;
    QString err;
    qint32 affected = 0;
    if (!AppContext.Adapter->Exec(q, err, affected, true, 30)) {
        Ui::get().message(QStringLiteral("Operacao falhou."), Ui::Icon::Warning);
        return;
    }
    // Recorded only after a successful write. This setData raises itemChanged again, and the
    // comparison above passes over it.
    item->setData(0, TickRole, checked);
    if (checked) {
        // An entry added to an empty list would become its choice on its own: a default that
        // nobody chose and nothing stored. The list keeps the choice it had.
        const int current = combo->currentIndex();
        // The name is in column 1 for accounts and in column 0 for warehouses and bank accounts.
        combo->addItem(item->text(combo == CboAccount ? 1 : 0), id);
        combo->setCurrentIndex(current);
    } else if (const int i = comboIndexOfId(combo, id); i >= 0) {
        const bool wasChosen = combo->currentIndex() == i;
        combo->removeItem(i); // by ID: two accounts may share a name
        if (wasChosen)
            combo->setCurrentIndex(-1); // the default has to be chosen again
    }
}

void FrmConfig::multicaixaChosen(int index)
{
    // Index -1 means nothing is chosen, and there is nothing to write.
    if (index < 0)
        return;
    // One default at a time: both statements stand or fall together.
    Sql chosen;
    chosen << "update BankAccounts set MulticaixaDefault = 1 where ID = "
           << CboDefMulticaixaBankAccount->itemData(index).toInt();
    QString err;
    qint32 affected = 0;
    // The first statement clears the mark from every bank account and the second sets it on the
    // chosen one.
    if (AppContext.Adapter->Exec({Sql("update BankAccounts set MulticaixaDefault = null"), chosen}, err, affected, true,
                                 30)) {
        m_multicaixaStoredId = CboDefMulticaixaBankAccount->itemData(index).toInt();
        return;
    }
    // Not stored: the list shows what the till will use, the default stored before.
    Ui::get().message(QStringLiteral("Operacao falhou."), Ui::Icon::Warning);
    // If the stored ID is 0 and no entry has that ID, the index is -1 and the combo shows no
    // choice.
    CboDefMulticaixaBankAccount->setCurrentIndex(comboIndexOfId(CboDefMulticaixaBankAccount, m_multicaixaStoredId));
}

void FrmConfig::detailEdited(QTableWidgetItem *cell)
{
    if (m_filling)
        return;
    const Detail &detail = Details[cell->row()];
    Sql q("update Config set ");
    q << detail.column << " = " << cell->text() << " where ID = 1";
    QString err;
    qint32 affected = 0;
    // Text longer than the column allows is refused by FitsColumn and the grid is read again, so
    // the cell shows the stored value.
    if (!FitsColumn(cell->text(), detail.maxLength, QString::fromLatin1(detail.caption))) {
        // m_filling stays set while the grid is refilled, so the refill writes nothing.
        m_filling = true;
        fillDetails();
        m_filling = false;
    } else if (!AppContext.Adapter->Exec(q, err, affected, false, 30)) {
        Ui::get().message(err, Ui::Icon::Warning);
        m_filling = true;
        fillDetails(); // back to what the row holds
        m_filling = false;
    }
}

void FrmConfig::CmdAddWh_Click()
{
    // A Managed workstation cannot add warehouses; the message asks for a refresh instead.
    if (AppContext.Managed) {
        Ui::get().message(QStringLiteral("Tem que fazer refresh.\r\nEste operacao esta proibido."), Ui::Icon::Warning);
        return;
    }
    const QString name = Ui::get().input(QStringLiteral("Escrev nome de novo armazem:"));
    // Refuses empty input, and a trimmed name longer than the 100 characters passed to FitsColumn.
    if (StripQuotes(name).isEmpty() || !FitsColumn(name.trimmed(), 100, QStringLiteral("O nome do armazem")))
        return;
    qint32 id = 0;
    {
        // The AddWarehouse procedure makes the warehouse inside a transaction, and ReturnID gives
        // the new ID. An error or an ID of 0 rolls the transaction back.
        Transaction T;
        Sql q;
        q << "call AddWarehouse(" << name << ")";
        if (T.Connect())
            T.ExecQuery(q);
        if (T.InError() || T.ReturnID() == 0) {
            const QString err = T.InError() ? T.ErrorDescription() : QStringLiteral("Operacao falhou.");
            T.RollBackAll();
            Ui::get().message(err, Ui::Icon::Warning);
            return;
        }
        id = T.ReturnID();
        T.CommitAll();
        // A failed commit leaves the list unchanged.
        if (T.InError()) {
            Ui::get().message(T.ErrorDescription(), Ui::Icon::Warning);
            return;
        }
    }
    Ui::get().message(QStringLiteral("Ja esta."), Ui::Icon::Information);
    m_filling = true;
    // The new warehouse is listed unticked with m_filling set, so it is not written as enabled and
    // not offered as a default until the user ticks it.
    QTreeWidgetItem *item = listItem(LvWH, {name.trimmed()}, id, false);
    m_filling = false;
    LvWH->setCurrentItem(item);
    LvWH->scrollToItem(item);
    LvWH->setFocus();
}

bool FrmConfig::eventFilter(QObject *watched, QEvent *event)
{
    // Consumes a double click on the logo box; every other event goes to the base filter.
    if (watched == ImgLogo && event->type() == QEvent::MouseButtonDblClick) {
        ImgLogo_DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmConfig::ImgLogo_DblClick()
{
    const QString path = Ui::get().openFile(QStringLiteral("Browse for logo..."), QString(),
                                            QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.gif)"));
    // A cancelled file dialog or a path that does not exist does nothing.
    if (StripQuotes(path).isEmpty() || !QFileInfo::exists(path))
        return;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        QPixmap picture;
        // The file must decode as a picture before anything is stored; the bytes as read from the
        // file, not a re-encoded copy, go to Config.Logo.
        if (!picture.loadFromData(bytes))
            throw std::runtime_error("O ficheiro nao e uma imagem.");
        ImgLogo->setPixmap(picture);
        Sql q;
        q << "update Config set Logo = " << bytes << " where ID = 1";
        AppContext.Adapter->execute(q);
    } catch (const std::exception &e) {
        // Any error opening, decoding or storing the file is shown as a warning, and the dialog
        // stays open.
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}

void FrmConfig::CmdOK_Click()
{
    // Both defaults must be chosen; unticking a default earlier left its combo with no choice, and
    // that is caught here.
    if (CboAccount->currentIndex() < 0) {
        Ui::get().message(QStringLiteral("Por favor confirma o client."), Ui::Icon::Warning);
        return;
    }
    if (CboWH->currentIndex() < 0) {
        Ui::get().message(QStringLiteral("Por favor confirma o armazem."), Ui::Icon::Warning);
        return;
    }
    const std::optional<Decimal> rate = Decimal::parse(TxtCambio->text());
    // The rate must parse, be at least 1 and fit numeric(18,4). For example, 0.5 is refused, while
    // 1 and 12345.6789 pass.
    if (!rate || *rate < Decimal(1) || !rate->fits(18, 4)) {
        Ui::get().message(QStringLiteral("Por favor confirma o cambio."), Ui::Icon::Warning);
        return;
    }
    if (!Ui::get().ask(QStringLiteral("Gravao o modificacao?"), Ui::Icon::Question))
        return;

    const qint32 whId = CboWH->currentData().toInt();
    const qint32 accountId = CboAccount->currentData().toInt();
    const bool complex = ChkShowComplexInvoiceOption->isChecked();
    // The default warehouse is also kept in the local setting, written before the Config update.
    Settings::SaveSetting(QString::fromLatin1(Settings::Pos), QString::fromLatin1(Settings::WhId), QString::number(whId));

    // An empty length is written as null, otherwise as its number.
    const QString length = TxtElectronicBalanceLength->text().trimmed();
    Sql q;
    q << "update Config set DefWHID = " << whId << ", DefAccountID = " << accountId << ", ExchangeRate = " << *rate
      << ", HeadOffice_DB_Name = " << StripQuotes(TxtHeadOfficeDBName->text())
      << ", ShowComplexInvoiceOption = " << (complex ? 1 : 0)
      << ", ElectronicBalanceStartCode = " << TxtElectronicBalanceStartCode->text()
      << ", ElectronicBalanceLength = " << (length.isEmpty() ? QVariant() : QVariant(length.toInt()))
      << " where ID = 1";
    QString err;
    qint32 affected = 0;
    // On failure nothing in AppContext changes and the dialog stays open.
    if (!AppContext.Adapter->Exec(q, err, affected, false, 30)) {
        Ui::get().message(err, Ui::Icon::Error);
        return;
    }
    // AppContext takes the new values only after the write succeeds; a saved rate of at least 1
    // also lets done close without the question.
    AppContext.DefAccountID = accountId;
    AppContext.DefWHID = whId;
    AppContext.ExchangeRate = rate->toDouble();
    AppContext.ShowComplexInvoiceOption = complex;
    Ui::get().message(QStringLiteral("Operacao tem successo."), Ui::Icon::Information);
    accept();
}

// Every close, whether by OK, Escape or the close button, passes through here.
void FrmConfig::done(int result)
{
    // Without an exchange rate the shop cannot invoice: leaving means leaving the program.
    if (AppContext.ExchangeRate == 0) {
        // Answering no keeps the dialog open; answering yes ends the program, and the dialog then
        // closes.
        if (!Ui::get().ask(QStringLiteral("O cambio esta zero,\r\nTens certesa que vais sair de programa ?"),
                           Ui::Icon::Warning))
            return;
        Ui::get().endProgram();
    }
    QDialog::done(result);
}
