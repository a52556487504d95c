// The till screen's behaviour, one window's keys and views: the widgets are laid out in
// TillScreenWidgets, the cart is TillCart's and the posting and receipt TillTender's.
#include "FrmPOSOperator.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "FrmDiscountManager.h"
#include "FrmSelectItem.h"
#include "NumberText.h"
#include "PickerKeys.h"
#include "Recordset.h"
#include "TaxNumber.h"
#include "TillLookup.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

FrmPOSOperator::FrmPOSOperator(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmPOSOperator"));
    // The window deletes itself when it closes. NewSaleScreen relies on this, since its windows
    // have no parent.
    setAttribute(Qt::WA_DeleteOnClose);
    // No control box: leaving goes through CmdExit and its question.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The widgets must exist before connectScreen wires their signals and installs the event
    // filter on them.
    setupUi(this);
    connectScreen();
}

FrmPOSOperator::~FrmPOSOperator() = default;

void FrmPOSOperator::connectScreen()
{
    // Ticks once a second. Showdialog starts it only once the server time has been read.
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
    // Editing either amount refreshes the change at once.
    connect(TxtReciptValueCash, &QLineEdit::textChanged, this, &FrmPOSOperator::RecomputeChange);
    connect(TxtReciptValueMulticaixa, &QLineEdit::textChanged, this, &FrmPOSOperator::RecomputeChange);

    // The form sees every key before the focused control, and the cart's mouse buttons.
    installEventFilter(this);
    // Only the children that exist at this point are filtered. Widgets created later, such as the
    // rows' editors or other dialogs, do not pass through eventFilter.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool FrmPOSOperator::Showdialog()
{
    // Without a default printer the till cannot print receipts, so the window closes itself and is
    // deleted.
    if (AppContext.DefaultPrinterName.isEmpty()) {
        Ui::get().message(QStringLiteral("Default printer not set for this operation."));
        close();
        return false;
    }
    try {
        std::unique_ptr<Recordset> rs;
        QString err;
        // The clock follows the server's time. If the query fails or returns no row, the clock is
        // not started and no error is shown.
        if (AppContext.Adapter->OpenData(rs, "select localtimestamp as SvrDateTime", err) && rs->recordCount() > 0) {
            rs->moveFirst();
            m_clock.start(rs->value(QStringLiteral("SvrDateTime")).toDateTime().time());
            LblTime->setText(m_clock.text());
            TmrClock->start();
        }

        showUserName(AppContext.UserName);
        LoadScaleSettings();

        LblCompany->setText(AppContext.CompanyName);
        LblContribuinte->setText(QStringLiteral("Cont.: ") + AppContext.Contribuinte);
        LblTel->setText(QStringLiteral("Tel.: ") + AppContext.Tel);
        LblFax->setText(QStringLiteral("Fax: ") + AppContext.Fax);
        LblDate->setText(DateText(AppContext.BusinessDate));
        showTotal(Decimal());
        TxtClient->setText(QLatin1String(CashClient));
        setWindowTitle(AppContext.UserName);

        // A warehouse counts as active when Active is 1 or −1; a NULL Active counts as 0 and is
        // left out.
        if (!AppContext.Adapter->OpenData(rs, "select ID, Name from WH where abs(coalesce(Active, 0)) = 1 order by ID", err))
            throw DbError(err);
        CboWh->clear();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            CboWh->addItem(rs->text(QStringLiteral("Name")), rs->value(QStringLiteral("ID")));
        // No warehouse is chosen until the default is set below. While none is set, scanning and
        // picking only warn.
        CboWh->setCurrentIndex(-1);

        // A user with no default warehouse cannot sell here, so the window closes itself.
        if (AppContext.DefaultWhID == 0) {
            Ui::get().message(QStringLiteral("O sua armazem noa esta definido.\r\nContacta informatica."),
                              Ui::Icon::Warning);
            close();
            return false;
        }
        CboWh->setCurrentIndex(FindComboIndex(CboWh, AppContext.DefaultWhID));
        // Only users with AllowMultiWh can switch warehouses. Everyone else stays in their default
        // warehouse.
        CboWh->setEnabled(AppContext.AllowMultiWh != 0);
        // The whole screen even where no window manager maximizes windows.
        if (const QScreen *display = screen())
            setGeometry(display->availableGeometry());
        showMaximized();
        raise();
        activateWindow(); // the scanner types into the till at once
        TxtBarCode->setFocus();
        // Run after maximizing, so the columns fit the full width.
        resizeCartColumns();
        // A closed day is said as the screen opens, not once the customer has paid.
        if (TillTender::dayClosed())
            Ui::get().message(QString::fromUtf8(TillTender::DayClosedMessage), Ui::Icon::Warning);
        return true;
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e));
        Ui::get().message(QStringLiteral("You have to configure your system first."), Ui::Icon::Information);
        // Stopped before close, although closeEvent stops the timer too.
        TmrClock->stop();
        close();
        return false;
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
    // A right-click release on the cart's viewport opens the menu. Returning false still lets the
    // tree receive the release.
    if (event->type() == QEvent::MouseButtonRelease && watched == LV->viewport()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton)
            PopUpCartMenu(mouse->globalPosition().toPoint());
        return false;
    }
    // Only key presses are handled below. Every other event goes to the base class.
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // The key goes to the focused control: that is where the cashier is.
    auto *key = static_cast<QKeyEvent *>(event);
    auto *focus = qobject_cast<QWidget *>(watched);
    // Keys for widgets outside this window pass through untouched. isAncestorOf counts only
    // widgets within the same window.
    if (!focus || !(focus == this || isAncestorOf(focus)))
        return false;

    const int k = key->key();
    // Enter in the bar-code box looks up the code. Anywhere else it runs Tender, whose checks move
    // the focus from one box to the next. The key is consumed either way, so the focused control
    // never receives it.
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
        return FocusListOnArrow(key, focus, LV);
    case Qt::Key_Insert:
        OpenItemPicker();
        return true;
    case ReprintKey:
        m_tender.reprint();
        return true;
    default:
        break;
    }
    // Any remaining key in a text box, such as Left, Right or Delete, keeps its usual editing
    // meaning.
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
    // The menu key opens the menu at the centre of the current row, or at the viewport's corner
    // when there is no current row. PopUpCartMenu still requires a selected line.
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
    // The cart's columns are fitted again after every resize.
    resizeCartColumns();
}

void FrmPOSOperator::closeEvent(QCloseEvent *event)
{
    // The window manager's close asks like the exit button; the program's own close goes through.
    if (event->spontaneous() && !Ui::get().ask(QStringLiteral("Sair de programa?"), Ui::Icon::Question)) {
        event->ignore();
        return;
    }
    // The clock stops for every close, whether it was asked for or came from the program.
    TmrClock->stop();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The cart: the tree shows TillCart's lines, one row a line in the same order

bool FrmPOSOperator::warehouseSelected() const
{
    // Both an index and some text are required, so a cleared or empty combo counts as no
    // warehouse.
    return CboWh->currentIndex() >= 0 && !CboWh->currentText().isEmpty();
}

// The combo's data holds the warehouse ID, which is read back through its text.
qint32 FrmPOSOperator::selectedWarehouse() const { return toInt32(ReadNumber(CboWh->currentData().toString())); }

int FrmPOSOperator::selectedLine() const
{
    QTreeWidgetItem *row = LV->currentItem();
    // A current row that is not selected counts as none. After clearSelection, the line commands
    // do nothing until a row is chosen.
    return row && row->isSelected() ? LV->indexOfTopLevelItem(row) : -1;
}

QTreeWidgetItem *FrmPOSOperator::showLine(int i)
{
    // Row i of the tree shows line i of the cart. A missing row is appended, so i may be at most
    // the present row count.
    QTreeWidgetItem *row = LV->topLevelItem(i);
    if (!row)
        row = new QTreeWidgetItem(LV); // a line just added, the last one
    const TillLine &line = m_cart.line(i);
    // The row keeps the item's ID under UserRole in its code column.
    row->setData(ColCode, Qt::UserRole, line.itemId);
    row->setText(ColCode, line.code);
    row->setText(ColName, line.name);
    row->setText(ColQty, line.qty.toString());
    row->setText(ColInitialPrice, line.initialPrice.toString());
    row->setText(ColFinalPrice, line.finalPrice.toString());
    row->setText(ColIVA, line.ivaPercent.toString());
    row->setText(ColTotal, line.amountText());
    // The row's tip: the discount given, else the stock figure of a scanned code.
    const QString tip = line.discount ? QStringLiteral("Disconto : ") + line.discount->toString() + QStringLiteral(" %")
                                      : line.stock ? line.stock->toString() : QString();
    for (int c = ColCode; c <= ColTotal; ++c)
        row->setToolTip(c, tip);
    for (int c = ColQty; c <= ColTotal; ++c)
        row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Lines added through the picker show the price in blue and the IVA in green.
    if (line.picked) {
        row->setForeground(ColInitialPrice, QColor(Qt::blue));
        row->setForeground(ColIVA, QColor(0, 128, 0));
    }
    return row;
}

void FrmPOSOperator::onBarCodeEnter()
{
    if (!warehouseSelected()) {
        Ui::get().message(QStringLiteral("Seleciona armazem primeiro."), Ui::Icon::Warning);
        return;
    }
    const QString typed = TxtBarCode->text();
    if (typed.trimmed().isEmpty()) {
        // Enter on an empty or blank code opens the item picker instead.
        OpenItemPicker();
        return;
    }
    if (!m_cart.isEmpty())
        LV->clearSelection();
    try {
        const qint32 wh = selectedWarehouse();
        // The scan is given the scale's prefix and code length from the settings. The lookup runs
        // in the warehouse captured here.
        const TillCart::Scan scan =
            m_cart.scan(typed, AppContext.ElectronicBalanceStartCode, AppContext.ElectronicBalanceLength,
                        [wh](const QString &itemCode) { return LookUpTillCode(wh, itemCode); });
        switch (scan.outcome) {
        // A code that is already in the cart adds nothing. Its row is selected and shown, and
        // focus moves to the cart so the quantity keys work on it.
        case TillCart::Scan::Outcome::SameCode: {
            QTreeWidgetItem *row = LV->topLevelItem(scan.line);
            LV->setCurrentItem(row);
            LV->scrollToItem(row);
            LV->setFocus();
            return;
        }
        case TillCart::Scan::Outcome::Unknown:
        case TillCart::Scan::Outcome::Ambiguous:
            // A beep and a word, and the next scan replaces the code.
            QApplication::beep();
            showStatus(scan.outcome == TillCart::Scan::Outcome::Unknown
                           ? QStringLiteral("Codigo desconhecido: %1").arg(scan.code)
                           : QStringLiteral("Codigo de varios produtos: %1").arg(scan.code),
                       true);
            TxtBarCode->selectAll();
            return;
        case TillCart::Scan::Outcome::NoStock:
            Ui::get().message(QStringLiteral("Noa tem quantidade."), Ui::Icon::Warning);
            return;
        case TillCart::Scan::Outcome::BadQuantity:
            TxtBarCode->selectAll(); // a weight of 0 or beyond any scale
            return;
        case TillCart::Scan::Outcome::LookupFailed:
            return;
        // Only this outcome falls through to draw the new line and clear the box for the next
        // scan.
        case TillCart::Scan::Outcome::Added:
            break;
        }
        QTreeWidgetItem *row = showLine(scan.line);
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
    // While a picker is open, another request does nothing.
    if (ObjItem)
        return;
    ObjItem = std::make_unique<FrmSelectItem>(this);
    // The choice arrives through onPickerSelect before Showdialog returns.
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
    // The pack and the cost are not kept, and a picked line carries no stock figure. A negative
    // index means the cart refused the item.
    const int i = m_cart.addPicked({ItemID, ItemCode, ItemName, ItemPrice, IVAPercent, std::nullopt});
    if (i < 0)
        return;
    QTreeWidgetItem *row = showLine(i);
    LV->clearSelection();
    LV->setCurrentItem(row);
    TxtBarCode->setFocus();
    showStatus(QString(), false);
    RecomputeTotals();
    // The rows are striped again, since a row was added.
    StripeList(LV);
}

void FrmPOSOperator::ChangeQuantity()
{
    const int i = selectedLine();
    if (i < 0)
        return;
    try {
        const QString answer = Ui::get().input(QStringLiteral("Aponta quantidade:"));
        // An empty answer cancels and changes nothing.
        if (answer.isEmpty())
            return;
        switch (m_cart.typeQty(i, answer)) {
        case TillCart::TypedQty::Changed:
            showLine(i);
            RecomputeTotals();
            break;
        case TillCart::TypedQty::NoStock:
            Ui::get().message(QStringLiteral("Qty noa exist."), Ui::Icon::Warning);
            break;
        case TillCart::TypedQty::NotAQuantity:
            Ui::get().message(QStringLiteral("Por favor verifica o quantidade."), Ui::Icon::Warning);
            break;
        }
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}

void FrmPOSOperator::StepQuantity(int delta)
{
    const int i = selectedLine();
    // Left steps down by one and Right up by one. When stepQty refuses the step, nothing is
    // redrawn.
    if (i < 0 || !m_cart.stepQty(i, delta))
        return;
    showLine(i);
    RecomputeTotals();
}

void FrmPOSOperator::DeleteLine()
{
    const int i = selectedLine();
    if (i < 0)
        return;
    // The cart and the tree lose the same index, so the tree's rows stay aligned with the cart's
    // lines.
    m_cart.remove(i);
    delete LV->takeTopLevelItem(i);
    if (!m_cart.isEmpty()) {
        LV->clearSelection();
        // The first line becomes current but not selected, so it must be chosen before the line
        // commands act on it.
        LV->setCurrentItem(LV->topLevelItem(0));
        LV->setFocus();
    }
    RecomputeTotals();
    StripeList(LV);
}

void FrmPOSOperator::PopUpCartMenu(const QPoint &globalPos)
{
    if (selectedLine() < 0)
        return;
    MnuOption->popup(globalPos);
}

void FrmPOSOperator::ChangePrice()
{
    const int i = selectedLine();
    if (i < 0)
        return;
    // Only admins and users allowed to edit invoice prices may open the dialog.
    if (!AppContext.IsAdmin && !AppContext.CanEditInvoicePrice) {
        Ui::get().message(QStringLiteral("Noa tem privilige."), Ui::Icon::Warning);
        return;
    }
    try {
        ObjDiscountManager = std::make_unique<FrmDiscountManager>(this);
        connect(ObjDiscountManager.get(), &FrmDiscountManager::PriceChanged, this, &FrmPOSOperator::onPriceChanged);
        // The dialog is given the line's item, the chosen warehouse and the line's present price.
        // Run blocks until it closes, and the dialog is destroyed right afterwards.
        ObjDiscountManager->setItemID(m_cart.line(i).itemId);
        ObjDiscountManager->setWhID(selectedWarehouse());
        ObjDiscountManager->setCurrentFinalPrice(m_cart.line(i).finalPrice);
        ObjDiscountManager->Run();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
    ObjDiscountManager.reset();
}

void FrmPOSOperator::onPriceChanged(const Decimal &InitialPrice, const Decimal &Discount, const Decimal &FinalPrice)
{
    Q_UNUSED(InitialPrice);
    // The current row is still the line that ChangePrice chose, because the dialog was modal.
    const int i = LV->indexOfTopLevelItem(LV->currentItem());
    if (i < 0)
        return;
    // The cart can refuse the new price; the line is then left as it was.
    if (!m_cart.setPrice(i, FinalPrice, Discount)) {
        Ui::get().message(QStringLiteral("Preco invalido."), Ui::Icon::Warning);
        return;
    }
    showLine(i);
    RecomputeTotals();
}

void FrmPOSOperator::RecomputeTotals()
{
    showTotal(m_cart.total());
    RecomputeChange();
}

void FrmPOSOperator::RecomputeChange()
{
    // The change is computed from the whole cart and both amounts as they are typed.
    TxtTroco->setText(TillTender::change(m_cart, cashAmount(), multicaixaAmount()).toAmountText());
}

Decimal FrmPOSOperator::cashAmount() const { return Decimal::readLeading(TxtReciptValueCash->text()); }

Decimal FrmPOSOperator::multicaixaAmount() const { return Decimal::readLeading(TxtReciptValueMulticaixa->text()); }

void FrmPOSOperator::ClearForNextSale()
{
    m_cart.clear();
    showTotal(Decimal());
    // The client box is left empty rather than set to the cash client; Tender's FillClient step
    // fills it later.
    TxtClient->clear();
    TxtNIF->clear();
    TxtBarCode->clear();
    TxtReciptValueCash->clear();
    TxtReciptValueMulticaixa->clear();
    TxtTroco->clear();
    LV->clear();
    StripeList(LV);
    TxtBarCode->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Tendering: the checks move the focus; TillTender posts and prints

TenderInput FrmPOSOperator::tenderInput() const
{
    QWidget *focus = focusWidget();
    TenderInput input;
    input.client = TxtClient->text();
    input.taxId = TxtNIF->text();
    input.cash = cashAmount();
    input.multicaixa = multicaixaAmount();
    // Where the cursor is decides some of the steps, such as Enter in the cash box moving on to
    // the client.
    input.focusInCash = focus == TxtReciptValueCash;
    input.focusInClient = focus == TxtClient;
    input.warehouseId = selectedWarehouse();
    input.warehouseName = CboWh->currentText();
    return input;
}

void FrmPOSOperator::Tender()
{
    // While a posting is in progress, any new attempt is only told to wait.
    if (m_tender.busy()) {
        Ui::get().message(TenderMessage(TenderStep::Busy), Ui::Icon::Warning);
        return;
    }
    // Closed on another workstation meanwhile: said before any money is taken.
    if (!m_cart.isEmpty() && TillTender::dayClosed()) {
        Ui::get().message(QString::fromUtf8(TillTender::DayClosedMessage), Ui::Icon::Warning);
        return;
    }
    // A sale whose commit went unanswered is settled before anything else is sold.
    if (m_tender.hasPendingSale()) {
        const TillTender::Settled settled = m_tender.settlePending();
        // A pending sale that turns out to be stored clears the screen first. Any outcome but
        // Clear ends this attempt, so the current cart is tendered on a later Enter.
        if (settled == TillTender::Settled::Stored)
            SaleStored();
        if (settled != TillTender::Settled::Clear)
            return;
    }

    const TenderInput input = tenderInput();
    const TenderStep step = CheckTender(m_tender.state(m_cart, input));
    switch (step) {
    case TenderStep::CashToClient:
        TxtClient->setFocus();
        return;
    case TenderStep::AskCash:
        // Offers 0.00 with its four characters selected, so the typed amount replaces it.
        TxtReciptValueCash->setText(QStringLiteral("0.00"));
        TxtReciptValueCash->setSelection(0, 4);
        TxtReciptValueCash->setFocus();
        return;
    case TenderStep::FillClient:
        TxtClient->setText(QLatin1String(CashClient));
        // Fills in the cash client with its first 16 characters selected, so typing replaces the
        // name.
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
    // The other steps only show their message, and the focus stays where it is.
    default:
        Ui::get().message(TenderMessage(step), Ui::Icon::Warning);
        return;
    }
    // Not stored, or not known yet (the cashier has been told): the cart, the client and the
    // amounts stay.
    if (m_tender.post(m_cart, input))
        SaleStored();
}

void FrmPOSOperator::SaleStored()
{
    // The clearing empties the change box, which is filled again just below.
    ClearForNextSale();
    // The change stays in sight until the next scan: the cashier still has to hand it over.
    const QString change = m_tender.lastChange().toAmountText();
    TxtTroco->setText(change);
    showStatus(QStringLiteral("Venda registada. Troco: %1 Kz").arg(change), false);
}

void FrmPOSOperator::showStatus(const QString &text, bool problem)
{
    LblStatus->setText(text);
    // Red marks a problem and green marks a normal message.
    LblStatus->setStyleSheet(problem ? QStringLiteral("color: #c00000;") : QStringLiteral("color: #006000;"));
}

// ---------------------------------------------------------------------------------------------
// Other screens and leaving

void FrmPOSOperator::NewSaleScreen()
{
    if (!Ui::get().ask(QStringLiteral("Abrir nova factura ?"), Ui::Icon::Question))
        return;
    // The new window has no parent. WA_DeleteOnClose frees it when it closes, including when
    // Showdialog fails and closes it.
    auto *another = new FrmPOSOperator;
    another->Showdialog();
}

void FrmPOSOperator::Leave()
{
    if (!Ui::get().ask(QStringLiteral("Sair de programa?"), Ui::Icon::Question))
        return;
    TmrClock->stop();
    // Not spontaneous, so closeEvent does not ask again.
    close();
    // A cashier who logged in straight into the till has no main window to go back to.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Closing hid this window, so only another visible main window keeps the program running.
        if (w->isVisible() && (w->objectName() == QLatin1String("FrmMain") || qobject_cast<QMainWindow *>(w)))
            return;
    }
    // Reached when no main window is visible: the program ends.
    Ui::get().endProgram();
}
