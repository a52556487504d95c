#include "FrmPOSOperator.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "DbError.h"
#include "DocumentPrint.h"
#include "FrmDiscountManager.h"
#include "FrmSelectItem.h"
#include "ItemOffer.h"
#include "LineFigures.h"
#include "Receipt.h"
#include "ReceiptDocument.h"
#include "Recordset.h"
#include "SaleReference.h"
#include "ScaleLabel.h"
#include "TaxNumber.h"
#include "TenderCheck.h"
#include "Transaction.h"
#include "TypingRules.h"
#include "Ui.h"


#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

/// The server's own word for a closed business day (CheckDayOpen).
constexpr const char *DayClosedMessage = "Diaria fechada.";

/// Margins and gaps of the screen: 120 twips.
constexpr int Gap = 8;

/// The colours of the operator's name, one per letter; a longer name starts the palette again.
const QColor NameColours[] = {
    {255, 0, 255}, {0, 192, 0},   {255, 0, 0},     {0, 0, 255}, {0, 255, 0},   {192, 192, 0}, {255, 128, 0},
    {0, 192, 0},   {0, 255, 255}, {255, 0, 255},   {255, 128, 0}, {0, 255, 255}, {255, 0, 255},
};

const QString ParallelPort = QStringLiteral("_");
const char *const TotalTag = "Tag";

QString totalText(const Decimal &total) { return QStringLiteral("<< ") + total.toAmountText() + QStringLiteral(" >>"); }

/// A cart cell: the till writes them, always as plain decimal text.
Decimal cellNumber(const QTreeWidgetItem *row, int column) { return Decimal::readLeading(row->text(column)); }

/// The most a till line may sell: more is a code scanned into the quantity box, not a sale.
const Decimal MaxLineQty = 99999;

/// A quantity the cart takes: above 0, at most four places, at most MaxLineQty.
bool acceptableQty(const Decimal &qty)
{
    return qty > 0 && qty <= MaxLineQty && qty.fits(18, Decimal::QtyScale);
}

/// The line amount as the cart shows it: to the cent, as the server stores it.
QString amountCell(const Decimal &amount) { return amount.rounded(Decimal::AmountScale).toString(); }

QLineEdit *amountBox(QWidget *parent, const char *name, bool locked)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAlignment(Qt::AlignRight);
    box->setReadOnly(locked);
    QFont f = box->font();
    f.setPointSize(16);
    f.setBold(true);
    box->setFont(f);
    return box;
}

QLabel *captionLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

FrmPOSOperator::FrmPOSOperator(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmPOSOperator"));
    setAttribute(Qt::WA_DeleteOnClose);
    // No control box: leaving goes through CmdExit and its question.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    buildScreen();
}

FrmPOSOperator::~FrmPOSOperator()
{
    m_port.close();
}

void FrmPOSOperator::buildScreen()
{
    // 1. Header: company details on the left, date, clock, operator and buttons on the right.
    PicHeader = new QFrame(this);
    PicHeader->setObjectName(QStringLiteral("PicHeader"));
    PicHeader->setFrameShape(QFrame::StyledPanel);
    LblCompany = new QLabel(PicHeader);
    LblCompany->setObjectName(QStringLiteral("LblCompany"));
    QFont companyFont = LblCompany->font();
    companyFont.setPointSize(16);
    companyFont.setBold(true);
    LblCompany->setFont(companyFont);
    LblContribuinte = new QLabel(PicHeader);
    LblContribuinte->setObjectName(QStringLiteral("LblContribuinte"));
    LblTel = new QLabel(PicHeader);
    LblTel->setObjectName(QStringLiteral("LblTel"));
    LblFax = new QLabel(PicHeader);
    LblFax->setObjectName(QStringLiteral("LblFax"));
    auto *company = new QVBoxLayout;
    company->addWidget(LblCompany);
    company->addWidget(LblContribuinte);
    auto *phones = new QHBoxLayout;
    phones->addWidget(LblTel);
    phones->addSpacing(4 * Gap);
    phones->addWidget(LblFax);
    phones->addStretch();
    company->addLayout(phones);

    PicDateTime = new QFrame(PicHeader);
    PicDateTime->setObjectName(QStringLiteral("PicDateTime"));
    LblDate = new QLabel(PicDateTime);
    LblDate->setObjectName(QStringLiteral("LblDate"));
    LblTime = new QLabel(PicDateTime);
    LblTime->setObjectName(QStringLiteral("LblTime"));
    QFont clockFont = LblTime->font();
    clockFont.setPointSize(14);
    clockFont.setBold(true);
    LblDate->setFont(clockFont);
    LblTime->setFont(clockFont);
    m_userRow = new QWidget(PicDateTime);
    m_userRow->setObjectName(QStringLiteral("PicUser"));
    auto *userLayout = new QHBoxLayout(m_userRow);
    userLayout->setContentsMargins(0, 0, 0, 0);
    userLayout->setSpacing(0);
    CmdNew = new QPushButton(QStringLiteral("N"), PicDateTime);
    CmdNew->setObjectName(QStringLiteral("CmdNew"));
    CmdNew->setToolTip(QStringLiteral("ABRIR NOVA FACTURA"));
    Command1 = new QPushButton(QStringLiteral("-"), PicDateTime);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("Sair"));
    CmdExit = new QPushButton(PicDateTime);
    CmdExit->setObjectName(QStringLiteral("CmdExit"));
    CmdExit->setToolTip(QStringLiteral("Sair"));
    CmdExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    for (QPushButton *b : {CmdNew, Command1, CmdExit}) {
        b->setFixedSize(36, 36);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *dateTime = new QGridLayout(PicDateTime);
    dateTime->addWidget(LblDate, 0, 0);
    dateTime->addWidget(LblTime, 0, 1);
    dateTime->addWidget(m_userRow, 1, 0, 1, 2);
    auto *headerButtons = new QHBoxLayout;
    headerButtons->addWidget(CmdNew);
    headerButtons->addWidget(Command1);
    headerButtons->addWidget(CmdExit);
    dateTime->addLayout(headerButtons, 0, 2, 2, 1);

    auto *header = new QHBoxLayout(PicHeader);
    header->addLayout(company, 1);
    header->addWidget(PicDateTime);
    header->addSpacing(2 * Gap);

    // 2. Warehouse.
    PicWh = new QFrame(this);
    PicWh->setObjectName(QStringLiteral("PicWh"));
    CboWh = new QComboBox(PicWh);
    CboWh->setObjectName(QStringLiteral("CboWh"));
    auto *wh = new QHBoxLayout(PicWh);
    wh->setContentsMargins(0, 0, 0, 0);
    wh->addWidget(CboWh);

    // 3. Code box.
    TxtBarCode = new QLineEdit(this);
    TxtBarCode->setObjectName(QStringLiteral("TxtBarCode"));
    UpperCaseNoApostrophe(TxtBarCode);
    QFont codeFont = TxtBarCode->font();
    codeFont.setPointSize(18);
    codeFont.setBold(true);
    TxtBarCode->setFont(codeFont);
    // What the till says without a box in the way: a code it does not know, the last sale.
    LblStatus = new QLabel(this);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    QFont statusFont = LblStatus->font();
    statusFont.setPointSize(12);
    statusFont.setBold(true);
    LblStatus->setFont(statusFont);

    // 4. The cart.
    LV = new QTreeWidget(this);
    LV->setObjectName(QStringLiteral("LV"));
    LV->setRootIsDecorated(false);
    LV->setUniformRowHeights(true);
    LV->setAllColumnsShowFocus(true);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Descreçao"), QStringLiteral("Qtd"),
                         QStringLiteral("Preço inicial"), QStringLiteral("Preço Final"), QStringLiteral("IVA %"),
                         QStringLiteral("Total")});
    LV->header()->setStretchLastSection(true);
    QFont cartFont = LV->font();
    cartFont.setPointSize(12);
    LV->setFont(cartFont);
    QFont titleFont = cartFont;
    titleFont.setPointSize(10); // the titles fit their narrow columns
    LV->header()->setFont(titleFont);

    // 5. Button strips.
    CmdInsert = new QPushButton(QStringLiteral("Novo Produto"), this);
    CmdInsert->setObjectName(QStringLiteral("CmdInsert"));
    CmdDelete = new QPushButton(QStringLiteral("Apagar Linha"), this);
    CmdDelete->setObjectName(QStringLiteral("CmdDelete"));
    for (QPushButton *b : {CmdInsert, CmdDelete})
        b->setFocusPolicy(Qt::NoFocus);

    // 6. Client.
    TxtClient = new QLineEdit(this);
    TxtClient->setObjectName(QStringLiteral("TxtClient"));
    UpperCaseNoApostrophe(TxtClient);
    TxtClient->setMaxLength(50); // Header.ContactName
    // The buyer's taxpayer number, when he gives one: the invoice is then issued to him by name.
    TxtNIF = new QLineEdit(this);
    TxtNIF->setObjectName(QStringLiteral("TxtNIF"));
    TxtNIF->setMaxLength(20);
    TxtNIF->setPlaceholderText(QStringLiteral("NIF do cliente (vazio: consumidor final)"));
    UpperCaseNoApostrophe(TxtNIF);
    auto *clientRow = new QHBoxLayout;
    clientRow->addWidget(TxtClient, 3);
    clientRow->addWidget(captionLabel(this, "LblNIF", QStringLiteral("NIF")));
    clientRow->addWidget(TxtNIF, 1);

    // 7. Amounts: total, received (cash and Multicaixa), change.
    auto *amounts = new QHBoxLayout;
    LblTotal = captionLabel(this, "LblTotal", QStringLiteral("Total da factura"));
    TxtTotal = amountBox(this, "TxtTotal", true);
    TxtTotal->setFocusPolicy(Qt::NoFocus);
    auto *totalPanel = new QVBoxLayout;
    totalPanel->addWidget(LblTotal);
    totalPanel->addWidget(TxtTotal);
    LblEntregue = captionLabel(this, "LblEntregue", QStringLiteral("Entregue (Cash - Multicaixa)"));
    TxtReciptValueCash = amountBox(this, "TxtReciptValueCash", false);
    TxtReciptValueMulticaixa = amountBox(this, "TxtReciptValueMulticaixa", false);
    AmountBox(TxtReciptValueCash);
    AmountBox(TxtReciptValueMulticaixa);
    auto *received = new QHBoxLayout;
    received->addWidget(TxtReciptValueCash);
    received->addWidget(TxtReciptValueMulticaixa);
    auto *receivedPanel = new QVBoxLayout;
    receivedPanel->addWidget(LblEntregue);
    receivedPanel->addLayout(received);
    LblTroco = captionLabel(this, "LblTroco", QStringLiteral("Troco a devolver"));
    TxtTroco = amountBox(this, "TxtTroco", true);
    TxtTroco->setFocusPolicy(Qt::NoFocus);
    auto *changePanel = new QVBoxLayout;
    changePanel->addWidget(LblTroco);
    changePanel->addWidget(TxtTroco);
    amounts->addLayout(totalPanel, 1);
    amounts->addLayout(receivedPanel, 1);
    amounts->addLayout(changePanel, 1);

    // 8. Save.
    CmdPrint = new QPushButton(QStringLiteral("S A L V A R    E    I M P R I M I R"), this);
    CmdPrint->setObjectName(QStringLiteral("CmdPrint"));
    CmdPrint->setFocusPolicy(Qt::NoFocus);
    QFont printFont = CmdPrint->font();
    printFont.setPointSize(14);
    printFont.setBold(true);
    CmdPrint->setFont(printFont);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Gap, 0, Gap, Gap);
    layout->setSpacing(0);
    layout->addWidget(PicHeader);
    layout->addSpacing(Gap);
    layout->addWidget(PicWh);
    layout->addSpacing(Gap);
    layout->addWidget(TxtBarCode);
    layout->addWidget(LblStatus);
    layout->addWidget(LV, 1);
    layout->addWidget(CmdInsert);
    layout->addWidget(CmdDelete);
    layout->addSpacing(Gap);
    layout->addLayout(clientRow);
    layout->addSpacing(Gap);
    layout->addLayout(amounts);
    layout->addSpacing(Gap);
    layout->addWidget(CmdPrint);

    // The cart's pop-up menu.
    MnuOption = new QMenu(this);
    MnuOption->setObjectName(QStringLiteral("MnuOption"));
    mnuQty = MnuOption->addAction(QStringLiteral("Modificare quantidade"));
    mnuQty->setObjectName(QStringLiteral("mnuQty"));
    MnuChangePrice = MnuOption->addAction(QStringLiteral("Alterar Preco"));
    MnuChangePrice->setObjectName(QStringLiteral("MnuChangePrice"));

    TmrClock = new QTimer(this);
    TmrClock->setObjectName(QStringLiteral("TmrClock"));
    TmrClock->setInterval(1000);

    connect(TmrClock, &QTimer::timeout, this, &FrmPOSOperator::onClockTick);
    connect(CmdNew, &QPushButton::clicked, this, &FrmPOSOperator::NewSaleScreen);
    connect(Command1, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(CmdExit, &QPushButton::clicked, this, &FrmPOSOperator::Leave);
    connect(CmdInsert, &QPushButton::clicked, this, &FrmPOSOperator::OpenItemPicker);
    connect(CmdDelete, &QPushButton::clicked, this, &FrmPOSOperator::DeleteLine);
    // The button finishes the sale from the cash box at once: a click is not the Enter that only
    // moves on to the client box.
    connect(CmdPrint, &QPushButton::clicked, this, [this] {
        if (focusWidget() == TxtReciptValueCash)
            TxtClient->setFocus();
        Tender();
    });
    connect(mnuQty, &QAction::triggered, this, &FrmPOSOperator::ChangeQuantity);
    connect(MnuChangePrice, &QAction::triggered, this, &FrmPOSOperator::ChangePrice);
    connect(TxtReciptValueCash, &QLineEdit::textChanged, this, &FrmPOSOperator::RecomputeChange);
    connect(TxtReciptValueMulticaixa, &QLineEdit::textChanged, this, &FrmPOSOperator::RecomputeChange);

    // The form sees every key before the focused control, and the cart's mouse buttons.
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool FrmPOSOperator::Showdialog()
{
    if (AppContext.DefaultPrinterName.isEmpty()) {
        Ui::get().message(QStringLiteral("Default printer not set for this operation."));
        close();
        return false;
    }
    try {
        std::unique_ptr<Recordset> rs;
        QString err;
        if (AppContext.Adapter->OpenData(rs, "select localtimestamp as SvrDateTime", err) && rs->recordCount() > 0) {
            rs->moveFirst();
            m_clock.start(rs->value(QStringLiteral("SvrDateTime")).toDateTime().time());
            LblTime->setText(m_clock.text());
            TmrClock->start();
        }

        showUserName(AppContext.UserName);
        loadScaleSettings();

        LblCompany->setText(AppContext.CompanyName);
        LblContribuinte->setText(QStringLiteral("Cont.: ") + AppContext.Contribuinte);
        LblTel->setText(QStringLiteral("Tel.: ") + AppContext.Tel);
        LblFax->setText(QStringLiteral("Fax: ") + AppContext.Fax);
        LblDate->setText(DateText(AppContext.BusinessDate));
        TxtTotal->setText(totalText(Decimal()));
        TxtTotal->setProperty(TotalTag, QStringLiteral("0"));
        TxtClient->setText(QLatin1String(CashClient));
        setWindowTitle(AppContext.UserName);

        if (!AppContext.Adapter->OpenData(rs, "select ID, Name from WH where abs(coalesce(Active, 0)) = 1 order by ID", err))
            throw DbError(err);
        CboWh->clear();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            CboWh->addItem(rs->text(QStringLiteral("Name")), rs->value(QStringLiteral("ID")));
        CboWh->setCurrentIndex(-1);

        if (AppContext.DefaultWhID == 0) {
            Ui::get().message(QStringLiteral("O sua armazem noa esta definido.\r\nContacta informatica."),
                              Ui::Icon::Warning);
            close();
            return false;
        }
        CboWh->setCurrentIndex(FindComboIndex(CboWh, AppContext.DefaultWhID));
        CboWh->setEnabled(AppContext.AllowMultiWh != 0);
        // The whole screen even where no window manager maximizes windows.
        if (const QScreen *display = screen())
            setGeometry(display->availableGeometry());
        showMaximized();
        raise();
        activateWindow(); // the scanner types into the till at once
        TxtBarCode->setFocus();
        resizeCartColumns();
        // A closed day is said as the screen opens, not once the customer has paid.
        if (DayClosed())
            Ui::get().message(QString::fromUtf8(DayClosedMessage), Ui::Icon::Warning);
        return true;
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e));
        Ui::get().message(QStringLiteral("You have to configure your system first."), Ui::Icon::Information);
        TmrClock->stop();
        close();
        return false;
    }
}

void FrmPOSOperator::showUserName(const QString &name)
{
    qDeleteAll(LblUser);
    LblUser.clear();
    auto *layout = static_cast<QHBoxLayout *>(m_userRow->layout());
    QFont f = font();
    f.setPointSize(18);
    f.setBold(true);
    // Label i shows letter i + 1 and the last label nothing, as the designed row of labels did.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        auto *label = new QLabel(i < name.size() ? name.mid(i, 1) : QString(), m_userRow);
        label->setObjectName(QStringLiteral("LblUser_%1").arg(i));
        label->setFont(f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, NameColours[i % std::size(NameColours)]);
        label->setPalette(pal);
        layout->addWidget(label);
        LblUser.append(label);
    }
    layout->addStretch();
}

void FrmPOSOperator::loadScaleSettings()
{
    // The main window reads the scale settings when it opens; a cashier who logs in straight into
    // the till never opens it, so the till reads them itself.
    if (!AppContext.ElectronicBalanceStartCode.isEmpty() || AppContext.ElectronicBalanceLength != 0)
        return;
    try {
        Recordset rs = AppContext.Adapter->query(
            "select ElectronicBalanceStartCode, ElectronicBalanceLength from Config");
        if (rs.recordCount() == 0)
            return;
        rs.moveFirst();
        AppContext.ElectronicBalanceStartCode = rs.text(QStringLiteral("ElectronicBalanceStartCode"));
        AppContext.ElectronicBalanceLength = toInt16(rs.number(QStringLiteral("ElectronicBalanceLength")));
    } catch (const std::exception &) {
        // Without them every code is an ordinary code.
    }
}

void FrmPOSOperator::onClockTick()
{
    m_clock.tick();
    LblTime->setText(m_clock.text());
}

// ---------------------------------------------------------------------------------------------
// Keys and layout

bool FrmPOSOperator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched == LV->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            PopUpCartMenu(mouse->globalPosition().toPoint());
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // The key goes to the focused control: that is where the cashier is.
    auto *key = static_cast<QKeyEvent *>(event);
    auto *focus = qobject_cast<QWidget *>(watched);
    if (!focus || !(focus == this || isAncestorOf(focus)))
        return false;

    const int k = key->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        if (focus == TxtBarCode)
            onBarCodeEnter();
        else
            Tender();
        return true;
    }
    switch (k) {
    case Qt::Key_F12:
        Tender();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (focus != LV) {
            LV->setFocus();
            return true;
        }
        return false;
    case Qt::Key_Insert:
        OpenItemPicker();
        return true;
    case ReprintKey:
        ReprintLastReceipt();
        return true;
    default:
        break;
    }
    if (focus != LV)
        return false;

    // Keys of the cart itself.
    switch (k) {
    case Qt::Key_Space:
        ChangeQuantity();
        return true;
    case Qt::Key_Left:
        StepQuantity(-1);
        return true;
    case Qt::Key_Right:
        StepQuantity(+1);
        return true;
    case Qt::Key_Delete:
    case Qt::Key_F6:
        DeleteLine();
        return true;
    case Qt::Key_Menu: {
        QTreeWidgetItem *row = LV->currentItem();
        const QRect rect = row ? LV->visualItemRect(row) : QRect();
        PopUpCartMenu(LV->viewport()->mapToGlobal(rect.isValid() ? rect.center() : QPoint(0, 0)));
        return true;
    }
    default:
        return false;
    }
}

void FrmPOSOperator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeCartColumns();
}

void FrmPOSOperator::resizeCartColumns()
{
    // Widths in twentieths of the cart; "Total" takes what is left.
    const double w = LV->viewport()->width();
    const double parts[] = {2, 7, 1.5, 1.5, 1.5, 2};
    for (int c = 0; c < int(std::size(parts)); ++c)
        LV->header()->resizeSection(c, int(w * parts[c] / 20));
}

void FrmPOSOperator::closeEvent(QCloseEvent *event)
{
    // The window manager's close asks like the exit button; the program's own close goes through.
    if (event->spontaneous() && !Ui::get().ask(QStringLiteral("Sair de programa?"), Ui::Icon::Question)) {
        event->ignore();
        return;
    }
    TmrClock->stop();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The cart

bool FrmPOSOperator::warehouseSelected() const
{
    return CboWh->currentIndex() >= 0 && !CboWh->currentText().isEmpty();
}

qint32 FrmPOSOperator::selectedWarehouse() const { return toInt32(ReadNumber(CboWh->currentData().toString())); }

void FrmPOSOperator::onBarCodeEnter()
{
    if (!warehouseSelected()) {
        Ui::get().message(QStringLiteral("Seleciona armazem primeiro."), Ui::Icon::Warning);
        return;
    }
    const QString typed = TxtBarCode->text();
    if (typed.trimmed().isEmpty()) {
        OpenItemPicker();
        return;
    }
    const QString code = StripQuotes(typed);
    const ScannedCode scanned =
        SplitScaleLabel(code, AppContext.ElectronicBalanceStartCode, AppContext.ElectronicBalanceLength);

    // The same plain code again selects its line instead of adding another.
    if (LV->topLevelItemCount() > 0) {
        LV->clearSelection();
        for (int i = 0; i < LV->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = LV->topLevelItem(i);
            if (row->text(ColCode).compare(typed, Qt::CaseInsensitive) == 0) {
                LV->setCurrentItem(row);
                LV->scrollToItem(row);
                LV->setFocus();
                return;
            }
        }
    }

    try {
        const Sql q = ScanStatement(selectedWarehouse(), scanned.itemCode);
        std::unique_ptr<Recordset> rs;
        QString err;
        if (!AppContext.Adapter->OpenData(rs, q, err))
            return;
        if (rs->recordCount() != 1) {
            // Unknown or ambiguous: a beep and a word, and the next scan replaces the code.
            QApplication::beep();
            showStatus(rs->recordCount() == 0 ? QStringLiteral("Codigo desconhecido: %1").arg(code)
                                              : QStringLiteral("Codigo de varios produtos: %1").arg(code),
                       true);
            TxtBarCode->selectAll();
            return;
        }
        rs->moveFirst();
        const Decimal restQty = rs->decimal(QStringLiteral("RestQty"));
        if (restQty < 1) {
            Ui::get().message(QStringLiteral("Noa tem quantidade."), Ui::Icon::Warning);
            return;
        }
        if (!acceptableQty(scanned.qty)) {
            TxtBarCode->selectAll(); // a weight of 0 or beyond any scale
            return;
        }
        const Decimal price = rs->decimal(QStringLiteral("Price"));
        const Decimal iva = AppContext.ApplyIVA == 1 ? rs->decimal(QStringLiteral("IVAPercent")) : Decimal();
        auto *row = new QTreeWidgetItem(LV);
        row->setData(ColCode, Qt::UserRole, rs->value(QStringLiteral("ID")));
        row->setText(ColCode, rs->text(QStringLiteral("Code")));
        row->setText(ColName, rs->text(QStringLiteral("Name")));
        row->setText(ColInitialPrice, price.toString());
        row->setText(ColFinalPrice, price.toString());
        row->setText(ColIVA, iva.toString());
        if (!SetLineQty(row, scanned.qty)) {
            delete row;
            TxtBarCode->selectAll();
            return;
        }
        for (int c = ColCode; c <= ColTotal; ++c)
            row->setToolTip(c, restQty.toString());
        for (int c = ColQty; c <= ColTotal; ++c)
            row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        LV->clearSelection();
        LV->setCurrentItem(row);
        LV->scrollToItem(row);
        TxtBarCode->clear();
        TxtBarCode->setFocus();
        showStatus(QString(), false);
        RecomputeTotals();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}

void FrmPOSOperator::OpenItemPicker()
{
    if (!warehouseSelected()) {
        Ui::get().message(QStringLiteral("Seleciona armazem primeiro."), Ui::Icon::Warning);
        return;
    }
    if (ObjItem)
        return;
    ObjItem = std::make_unique<FrmSelectItem>(this);
    connect(ObjItem.get(), &FrmSelectItem::SelectComplete, this, &FrmPOSOperator::onPickerSelect);
    try {
        ObjItem->setWhID(ReadNumber(CboWh->currentData().toString()));
        ObjItem->Showdialog();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
    // Chosen, cancelled or ended after a failed search: the picker has served.
    ObjItem.reset();
}

void FrmPOSOperator::onPickerSelect(qint32 ItemID, const QString &ItemCode, const QString &ItemName,
                                    const QString &ItemPack, const Decimal &ItemPrice, const Decimal &ItemCost,
                                    const Decimal &IVAPercent)
{
    Q_UNUSED(ItemPack);
    Q_UNUSED(ItemCost);
    auto *row = new QTreeWidgetItem(LV);
    row->setData(ColCode, Qt::UserRole, ItemID);
    row->setText(ColCode, ItemCode);
    row->setText(ColName, ItemName);
    row->setText(ColInitialPrice, ItemPrice.toString());
    row->setText(ColFinalPrice, ItemPrice.toString());
    row->setText(ColIVA, IVAPercent.toString());
    if (!SetLineQty(row, 1)) {
        delete row;
        return;
    }
    row->setForeground(ColInitialPrice, QColor(Qt::blue));
    row->setForeground(ColIVA, QColor(0, 128, 0));
    for (int c = ColQty; c <= ColTotal; ++c)
        row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    LV->clearSelection();
    LV->setCurrentItem(row);
    TxtBarCode->setFocus();
    showStatus(QString(), false);
    RecomputeTotals();
    StripeList(LV);
}

void FrmPOSOperator::ChangeQuantity()
{
    QTreeWidgetItem *row = LV->currentItem();
    if (LV->topLevelItemCount() == 0 || !row || !row->isSelected())
        return;
    try {
        const QString answer = Ui::get().input(QStringLiteral("Aponta quantidade:"));
        if (answer.isEmpty())
            return;
        // Only a whole number within the quantity column and the till's limit: a quantity below
        // zero would sell backwards, and a code scanned into the box is no quantity.
        const std::optional<Decimal> qty = TypedDecimal(answer, 18, Decimal::QtyScale);
        if (qty && acceptableQty(*qty)) {
            if (Decimal::readLeading(row->toolTip(ColCode)) < *qty) {
                Ui::get().message(QStringLiteral("Qty noa exist."), Ui::Icon::Warning);
            } else if (SetLineQty(row, *qty)) {
                RecomputeTotals();
            } else {
                Ui::get().message(QStringLiteral("Por favor verifica o quantidade."), Ui::Icon::Warning);
            }
        } else {
            Ui::get().message(QStringLiteral("Por favor verifica o quantidade."), Ui::Icon::Warning);
        }
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}

void FrmPOSOperator::StepQuantity(int delta)
{
    QTreeWidgetItem *row = LV->currentItem();
    if (!row || !row->isSelected())
        return;
    const Decimal qty = cellNumber(row, ColQty);
    if (delta < 0 && qty <= 1)
        return;
    if (!acceptableQty(qty + delta) || !SetLineQty(row, qty + delta))
        return;
    RecomputeTotals();
}

void FrmPOSOperator::DeleteLine()
{
    QTreeWidgetItem *row = LV->currentItem();
    if (!row || !row->isSelected())
        return;
    delete row;
    if (LV->topLevelItemCount() > 0) {
        LV->clearSelection();
        LV->setCurrentItem(LV->topLevelItem(0));
        LV->setFocus();
    }
    RecomputeTotals();
    StripeList(LV);
}

void FrmPOSOperator::PopUpCartMenu(const QPoint &globalPos)
{
    QTreeWidgetItem *row = LV->currentItem();
    if (LV->topLevelItemCount() == 0 || !row || !row->isSelected())
        return;
    MnuOption->popup(globalPos);
}

void FrmPOSOperator::ChangePrice()
{
    QTreeWidgetItem *row = LV->currentItem();
    if (!row || !row->isSelected())
        return;
    if (!AppContext.IsAdmin && !AppContext.CanEditInvoicePrice) {
        Ui::get().message(QStringLiteral("Noa tem privilige."), Ui::Icon::Warning);
        return;
    }
    try {
        ObjDiscountManager = std::make_unique<FrmDiscountManager>(this);
        connect(ObjDiscountManager.get(), &FrmDiscountManager::PriceChanged, this, &FrmPOSOperator::onPriceChanged);
        ObjDiscountManager->setItemID(row->data(ColCode, Qt::UserRole).toInt());
        ObjDiscountManager->setWhID(selectedWarehouse());
        ObjDiscountManager->setCurrentFinalPrice(cellNumber(row, ColFinalPrice));
        ObjDiscountManager->Run();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
    ObjDiscountManager.reset();
}

void FrmPOSOperator::onPriceChanged(const Decimal &InitialPrice, const Decimal &Discount, const Decimal &FinalPrice)
{
    Q_UNUSED(InitialPrice);
    QTreeWidgetItem *row = LV->currentItem();
    if (!row)
        return;
    const QString before = row->text(ColFinalPrice);
    row->setText(ColFinalPrice, FinalPrice.toString());
    if (!SetLineQty(row, cellNumber(row, ColQty))) {
        row->setText(ColFinalPrice, before);
        Ui::get().message(QStringLiteral("Preco invalido."), Ui::Icon::Warning);
        return;
    }
    const QString tip = QStringLiteral("Disconto : ") + Discount.toString() + QStringLiteral(" %");
    for (int c = ColCode; c <= ColTotal; ++c)
        row->setToolTip(c, tip);
    RecomputeTotals();
}

bool FrmPOSOperator::SetLineQty(QTreeWidgetItem *row, const Decimal &qty)
{
    const Decimal amount = LineFigures::of(qty, cellNumber(row, ColFinalPrice), cellNumber(row, ColIVA)).total;
    Decimal others;
    for (int i = 0; i < LV->topLevelItemCount(); ++i) {
        if (LV->topLevelItem(i) != row)
            others += cellNumber(LV->topLevelItem(i), ColTotal);
    }
    if (!amount.fits(18, Decimal::AmountScale) || !(others + amount).fits(18, Decimal::AmountScale))
        return false;
    row->setText(ColQty, qty.toString());
    row->setText(ColTotal, amountCell(amount));
    return true;
}

void FrmPOSOperator::RecomputeTotals()
{
    // The sum of the line amounts, each rounded to the cent as the server stores it.
    Decimal total;
    for (int i = 0; i < LV->topLevelItemCount(); ++i)
        total += cellNumber(LV->topLevelItem(i), ColTotal);
    TxtTotal->setText(totalText(total));
    TxtTotal->setProperty(TotalTag, total.toString());
    RecomputeChange();
}

void FrmPOSOperator::RecomputeChange()
{
    TxtTroco->setText((cashAmount() + multicaixaAmount() - totalAmount()).toAmountText());
}

Decimal FrmPOSOperator::totalAmount() const { return Decimal::readLeading(TxtTotal->property(TotalTag).toString()); }

Decimal FrmPOSOperator::cashAmount() const { return Decimal::readLeading(TxtReciptValueCash->text()); }

Decimal FrmPOSOperator::multicaixaAmount() const { return Decimal::readLeading(TxtReciptValueMulticaixa->text()); }

void FrmPOSOperator::ClearForNextSale()
{
    TxtTotal->setText(totalText(Decimal()));
    TxtTotal->setProperty(TotalTag, QStringLiteral("0"));
    TxtClient->clear();
    TxtNIF->clear();
    TxtBarCode->clear();
    TxtReciptValueCash->clear();
    TxtReciptValueMulticaixa->clear();
    TxtTroco->clear();
    LV->clear();
    StripeList(LV);
    m_busy = false;
    TxtBarCode->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Tendering and posting

void FrmPOSOperator::Tender()
{
    if (m_busy) {
        Ui::get().message(TenderMessage(TenderStep::Busy), Ui::Icon::Warning);
        return;
    }
    // Closed on another workstation meanwhile: said before any money is taken.
    if (LV->topLevelItemCount() > 0 && DayClosed()) {
        Ui::get().message(QString::fromUtf8(DayClosedMessage), Ui::Icon::Warning);
        return;
    }
    // A sale whose commit went unanswered is settled before anything else is sold.
    if (m_till.hasPending() && !SettlePendingSale())
        return;

    QWidget *focus = focusWidget();
    TenderState state;
    state.busy = m_busy;
    state.cartEmpty = LV->topLevelItemCount() == 0;
    state.focusInCash = focus == TxtReciptValueCash;
    state.focusInClient = focus == TxtClient;
    state.client = TxtClient->text();
    state.taxId = TxtNIF->text();
    state.cash = cashAmount();
    state.multicaixa = multicaixaAmount();
    state.total = totalAmount();
    state.change = state.cash + state.multicaixa - state.total;

    const TenderStep step = CheckTender(state);
    switch (step) {
    case TenderStep::CashToClient:
        TxtClient->setFocus();
        return;
    case TenderStep::AskCash:
        TxtReciptValueCash->setText(QStringLiteral("0.00"));
        TxtReciptValueCash->setSelection(0, 4);
        TxtReciptValueCash->setFocus();
        return;
    case TenderStep::FillClient:
        TxtClient->setText(QLatin1String(CashClient));
        TxtClient->setSelection(0, 16);
        TxtClient->setFocus();
        return;
    case TenderStep::BadTaxNumber:
        Ui::get().message(TaxNumber::problem(TxtNIF->text()), Ui::Icon::Warning);
        TxtNIF->selectAll();
        TxtNIF->setFocus();
        return;
    case TenderStep::NameForTaxNumber:
        Ui::get().message(TenderMessage(step), Ui::Icon::Warning);
        TxtClient->selectAll();
        TxtClient->setFocus();
        return;
    case TenderStep::CashWithFullMulticaixa:
    case TenderStep::NegativeCash:
        Ui::get().message(TenderMessage(step), Ui::Icon::Warning);
        TxtReciptValueCash->setFocus();
        return;
    case TenderStep::Post:
        break;
    default:
        Ui::get().message(TenderMessage(step), Ui::Icon::Warning);
        return;
    }

    m_busy = true;
    std::optional<ReceiptData> receipt;
    Sale sale;
    try {
        receipt = BuildReceipt(ReceivedAndChange(state.cash, state.multicaixa, state.total));
        if (!receipt) {
            Ui::get().message(QStringLiteral("O factura nao esta sair...!"), Ui::Icon::Warning);
            m_busy = false;
            return;
        }
        sale = SaleFromCart();
    } catch (const std::exception &e) {
        m_busy = false;
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
        return;
    }
    // A port that cannot be opened stops the sale before anything is stored.
    if (AppContext.DefaultPrinterName == ParallelPort && !OpenReceiptPort()) {
        m_busy = false;
        return;
    }

    const PostingResult result = m_till.post(sale);
    if (result.outcome == PostingResult::Outcome::Stored) {
        receipt->total = result.storedTotal;
        FinishSale(result.invoiceId, *receipt);
        return;
    }
    if (result.outcome == PostingResult::Outcome::Unknown)
        m_pendingReceipt = *receipt;
    // Nothing stored, or not known yet (the cashier has been told): the cart, the client and
    // the amounts stay.
    m_port.close();
    m_busy = false;
}

bool FrmPOSOperator::SettlePendingSale()
{
    m_busy = true;
    PostingResult found;
    const TillPosting::Settled settled = m_till.settle(found);
    m_busy = false;
    switch (settled) {
    case TillPosting::Settled::Stored: {
        // It was stored after all: finish it as it was tendered.
        ReceiptData receipt = m_pendingReceipt.value_or(ReceiptData());
        m_pendingReceipt.reset();
        receipt.total = found.storedTotal;
        m_busy = true;
        if (AppContext.DefaultPrinterName == ParallelPort)
            OpenReceiptPort(); // a failure is told; the sale is stored and the screen clears
        FinishSale(found.invoiceId, receipt);
        return false;
    }
    case TillPosting::Settled::Clear:
        m_pendingReceipt.reset();
        return true;
    case TillPosting::Settled::Unknown:
        break;
    }
    return false;
}

Sale FrmPOSOperator::SaleFromCart() const
{
    Sale sale;
    sale.key = QUuid::createUuid();
    sale.accountId = AppContext.DefAccountID;
    sale.client = StripQuotes(TxtClient->text());
    sale.customerTaxId = TaxNumber::normalized(TxtNIF->text());
    sale.userId = AppContext.UserID;
    sale.reference = StripQuotes(SaleReference(AppContext.DefWHID, AppContext.LocalIP, AppContext.BusinessDate, m_clock));
    sale.warehouseId = selectedWarehouse();
    for (int i = 0; i < LV->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = LV->topLevelItem(i);
        sale.lines.append({row->data(ColCode, Qt::UserRole).toInt(), cellNumber(row, ColQty),
                           cellNumber(row, ColFinalPrice), cellNumber(row, ColTotal)});
    }
    sale.total = totalAmount();
    sale.multicaixa = multicaixaAmount();
    return sale;
}

void FrmPOSOperator::FinishSale(qint32 invoiceId, ReceiptData receipt)
{
    receipt.invoiceNumber = invoiceId;
    try {
        LoadReceiptDocument(invoiceId, receipt);
    } catch (const std::exception &e) {
        // The sale is stored: the receipt still prints, with what the screen knows.
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
    m_lastReceipt = {invoiceId, receipt, receipt.received, receipt.change};
    PrintReceipt(false);
    m_port.close();
    ClearForNextSale();
    // The change stays in sight until the next scan: the cashier still has to hand it over.
    TxtTroco->setText(receipt.change.toAmountText());
    showStatus(QStringLiteral("Venda registada. Troco: %1 Kz").arg(receipt.change.toAmountText()), false);
}

bool FrmPOSOperator::DayClosed() const
{
    try {
        Recordset rs = AppContext.Adapter->query("select coalesce(PreventTransactions, 0) as PreventTransactions"
                                                 " from Config where ID = 1");
        if (rs.recordCount() == 0)
            return false;
        rs.moveFirst();
        AppContext.PreventTransactions = rs.number(QStringLiteral("PreventTransactions")) != 0;
        return AppContext.PreventTransactions;
    } catch (const std::exception &) {
        return false; // the posting will say what the server says
    }
}

void FrmPOSOperator::showStatus(const QString &text, bool problem)
{
    LblStatus->setText(text);
    LblStatus->setStyleSheet(problem ? QStringLiteral("color: #c00000;") : QStringLiteral("color: #006000;"));
}

// ---------------------------------------------------------------------------------------------
// Receipt

std::optional<ReceiptData> FrmPOSOperator::BuildReceipt(const TenderAmounts &amounts)
{
    try {
        ReceiptData d;
        d.companyName = AppContext.CompanyName;
        d.contribuinte = AppContext.Contribuinte;
        d.address = AppContext.Address;
        d.warehouseName = CboWh->currentText();
        d.tel = AppContext.Tel;
        d.fax = AppContext.Fax;
        d.businessDate = AppContext.BusinessDate;
        d.clockText = m_clock.text();
        d.reference = SaleReference(AppContext.DefWHID, AppContext.LocalIP, AppContext.BusinessDate, m_clock);
        d.client = TxtClient->text();
        for (int i = 0; i < LV->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = LV->topLevelItem(i);
            d.lines.append({row->text(ColName), row->text(ColFinalPrice), row->text(ColQty), row->text(ColTotal)});
        }
        d.total = totalAmount();
        d.received = amounts.received;
        d.change = amounts.change;
        d.userName = AppContext.UserName;
        return d;
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
        return std::nullopt;
    }
}

bool FrmPOSOperator::OpenReceiptPort()
{
    QString description;
    int number = 0;
    if (m_port.open(description, number))
        return true;
    Ui::get().message(description + QLatin1Char('/') + QString::number(number));
    if (number != ReceiptPort::AlreadyOpen)
        Ui::get().message(QStringLiteral("Por favor confirme ligacao da impressora!"), Ui::Icon::Warning);
    return false;
}

bool FrmPOSOperator::PrintReceipt(bool reprint)
{
    const qint32 invoice = m_lastReceipt.invoiceId;
    // Every print is counted: the first is the original, every later one (F9) a "2.ª via".
    const int prints = DocumentPrint::count(DocumentPrint::Kind::Invoice, invoice);
    if (AppContext.DefaultPrinterName != ParallelPort) {
        Sql receipt;
        receipt << "select " << m_lastReceipt.received << "::numeric as Paid_Amount, " << m_lastReceipt.change
                << "::numeric as Amount_To_Return, * from VwFullInvoice where id = " << invoice << " order by code";
        try {
            PrintReport(QStringLiteral("POS_INV"), receipt, AppContext.DefaultPrinterName);
            return true;
        } catch (const std::exception &e) {
            Ui::get().message(ErrorText(e), Ui::Icon::Error);
            return false;
        }
    }
    try {
        ReceiptData receipt = m_lastReceipt.receipt;
        receipt.printMark = DocumentPrint::mark(reprint ? std::max(prints, 2) : prints);
        m_port.write(ReceiptPortBytes(ReceiptText(receipt), receipt.qrText));
        return true;
    } catch (const std::exception &e) {
        // The sale is stored whatever the printer does: say so, and how to print it again.
        m_port.close();
        Ui::get().message(QStringLiteral("A venda foi registada (factura %1), mas o recibo nao saiu:\r\n%2\r\n"
                                         "Prima F9 para imprimir o recibo de novo.")
                              .arg(invoice)
                              .arg(ErrorText(e)),
                          Ui::Icon::Warning);
        return false;
    }
}

void FrmPOSOperator::ReprintLastReceipt()
{
    if (m_busy)
        return;
    if (m_lastReceipt.invoiceId == 0) {
        Ui::get().message(QStringLiteral("Ainda nao ha recibo para imprimir."), Ui::Icon::Information);
        return;
    }
    m_busy = true;
    if (AppContext.DefaultPrinterName != ParallelPort || OpenReceiptPort()) {
        PrintReceipt(true);
        m_port.close();
    }
    m_busy = false;
}

// ---------------------------------------------------------------------------------------------
// Other screens and leaving

void FrmPOSOperator::NewSaleScreen()
{
    if (!Ui::get().ask(QStringLiteral("Abrir nova factura ?"), Ui::Icon::Question))
        return;
    auto *another = new FrmPOSOperator;
    another->Showdialog();
}

void FrmPOSOperator::Leave()
{
    if (!Ui::get().ask(QStringLiteral("Sair de programa?"), Ui::Icon::Question))
        return;
    TmrClock->stop();
    close();
    // A cashier who logged in straight into the till has no main window to go back to.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && (w->objectName() == QLatin1String("FrmMain") || qobject_cast<QMainWindow *>(w)))
            return;
    }
    Ui::get().endProgram();
}

Sql FrmPOSOperator::ScanStatement(qint32 whId, const QString &itemCode)
{
    Sql q;
    q << "select ID, Code, Name, Price, IVAPercent, 1000000000 as RestQty from VwWhItem where WhID = " << whId << " and"
      << OfferedItem << " and ID in (select ID from Item where Code = " << itemCode
      << " union all select ItemID from ItemBarCode where BarCode = " << itemCode << ")";
    return q;
}
