/*
 * Builds the till screen's widgets and layouts in code, then offers three helpers that change them
 * later: the operator's name as a row of coloured letter labels, the cart's column widths as
 * shares of its visible width, and the total box's text with its plain-decimal property. setupUi
 * must run before the others, because they use the widgets it creates (m_userRow, LV, TxtTotal).
 * Every widget is parented to the screen or to a frame inside it, so Qt deletes them with the
 * screen; only the name labels are deleted and remade here, on each call to showUserName.
 */
#include "TillScreenWidgets.h"

#include "TypingRules.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

/// Margins and gaps of the screen: 120 twips.
constexpr int Gap = 8;

/// The colours of the operator's name, one per letter; a longer name starts the palette again.
const QColor NameColours[] = {
    {255, 0, 255}, {0, 192, 0},   {255, 0, 0},     {0, 0, 255}, {0, 255, 0},   {192, 192, 0}, {255, 128, 0},
    {0, 192, 0},   {0, 255, 255}, {255, 0, 255},   {255, 128, 0}, {0, 255, 255}, {255, 0, 255},
};

/// The total box keeps the figure it shows as plain decimal text.
const char *const TotalTag = "Tag";

// A right-aligned, bold 16-point line edit; a locked box is read-only and only shows figures, an
// unlocked one takes what the cashier types.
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

// A bold label with fixed text and an object name, used for the captions of the NIF box and the
// three amount panels.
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

void TillScreenWidgets::setupUi(QWidget *screen)
{
    // 1. Header: company details on the left, date, clock, operator and buttons on the right.
    PicHeader = new QFrame(screen);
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
    // Four gaps, 32 pixels, between the phone and fax labels; the stretch after them keeps both
    // pressed to the left of the company block.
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
    // showUserName fills this row with one label per letter; with no margins and no spacing the
    // letters read as one word.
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
    CmdExit->setIcon(screen->style()->standardIcon(QStyle::SP_DialogCloseButton));
    // The three header buttons are a fixed 36 by 36 and never take focus, so a click on them
    // leaves keyboard focus where it was.
    for (QPushButton *b : {CmdNew, Command1, CmdExit}) {
        b->setFixedSize(36, 36);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *dateTime = new QGridLayout(PicDateTime);
    dateTime->addWidget(LblDate, 0, 0);
    dateTime->addWidget(LblTime, 0, 1);
    // The user row spans both columns under the date and the clock, while the buttons take column
    // 2 across both rows.
    dateTime->addWidget(m_userRow, 1, 0, 1, 2);
    auto *headerButtons = new QHBoxLayout;
    headerButtons->addWidget(CmdNew);
    headerButtons->addWidget(Command1);
    headerButtons->addWidget(CmdExit);
    dateTime->addLayout(headerButtons, 0, 2, 2, 1);

    auto *header = new QHBoxLayout(PicHeader);
    // Stretch factor 1 gives any spare width to the company block, so the date, clock and buttons
    // keep their natural size on the right.
    header->addLayout(company, 1);
    header->addWidget(PicDateTime);
    header->addSpacing(2 * Gap);

    // 2. Warehouse.
    PicWh = new QFrame(screen);
    PicWh->setObjectName(QStringLiteral("PicWh"));
    CboWh = new QComboBox(PicWh);
    CboWh->setObjectName(QStringLiteral("CboWh"));
    auto *wh = new QHBoxLayout(PicWh);
    // No margins, so the combo box lines up with the screen's own side margins.
    wh->setContentsMargins(0, 0, 0, 0);
    wh->addWidget(CboWh);

    // 3. Code box.
    TxtBarCode = new QLineEdit(screen);
    TxtBarCode->setObjectName(QStringLiteral("TxtBarCode"));
    UpperCaseNoApostrophe(TxtBarCode);
    QFont codeFont = TxtBarCode->font();
    codeFont.setPointSize(18);
    codeFont.setBold(true);
    TxtBarCode->setFont(codeFont);
    // What the till says without a box in the way: a code it does not know, the last sale.
    LblStatus = new QLabel(screen);
    LblStatus->setObjectName(QStringLiteral("LblStatus"));
    QFont statusFont = LblStatus->font();
    statusFont.setPointSize(12);
    statusFont.setBold(true);
    LblStatus->setFont(statusFont);

    // 4. The cart.
    LV = new QTreeWidget(screen);
    LV->setObjectName(QStringLiteral("LV"));
    // A flat list: no branch indent before the first column, and the whole row shows focus and
    // selection.
    LV->setRootIsDecorated(false);
    LV->setUniformRowHeights(true);
    LV->setAllColumnsShowFocus(true);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setHeaderLabels({QStringLiteral("Code"), QStringLiteral("Descreçao"), QStringLiteral("Qtd"),
                         QStringLiteral("Preço inicial"), QStringLiteral("Preço Final"), QStringLiteral("IVA %"),
                         QStringLiteral("Total")});
    // The last section, "Total", stretches to fill the width; resizeCartColumns relies on this and
    // sizes only the first six columns.
    LV->header()->setStretchLastSection(true);
    QFont cartFont = LV->font();
    cartFont.setPointSize(12);
    LV->setFont(cartFont);
    QFont titleFont = cartFont;
    titleFont.setPointSize(10); // the titles fit their narrow columns
    LV->header()->setFont(titleFont);

    // 5. Button strips.
    CmdInsert = new QPushButton(QStringLiteral("Novo Produto"), screen);
    CmdInsert->setObjectName(QStringLiteral("CmdInsert"));
    CmdDelete = new QPushButton(QStringLiteral("Apagar Linha"), screen);
    CmdDelete->setObjectName(QStringLiteral("CmdDelete"));
    for (QPushButton *b : {CmdInsert, CmdDelete})
        b->setFocusPolicy(Qt::NoFocus);

    // 6. Client.
    TxtClient = new QLineEdit(screen);
    TxtClient->setObjectName(QStringLiteral("TxtClient"));
    UpperCaseNoApostrophe(TxtClient);
    TxtClient->setMaxLength(50); // Header.ContactName
    // The buyer's taxpayer number, when he gives one: the invoice is then issued to him by name.
    TxtNIF = new QLineEdit(screen);
    TxtNIF->setObjectName(QStringLiteral("TxtNIF"));
    TxtNIF->setMaxLength(20);
    TxtNIF->setPlaceholderText(QStringLiteral("NIF do cliente (vazio: consumidor final)"));
    UpperCaseNoApostrophe(TxtNIF);
    auto *clientRow = new QHBoxLayout;
    // Stretch 3 against 1: the client box takes three quarters of the width the NIF caption
    // leaves, the NIF box one quarter.
    clientRow->addWidget(TxtClient, 3);
    clientRow->addWidget(captionLabel(screen, "LblNIF", QStringLiteral("NIF")));
    clientRow->addWidget(TxtNIF, 1);

    // 7. Amounts: total, received (cash and Multicaixa), change.
    auto *amounts = new QHBoxLayout;
    LblTotal = captionLabel(screen, "LblTotal", QStringLiteral("Total da factura"));
    TxtTotal = amountBox(screen, "TxtTotal", true);
    // The total and change boxes are read-only and take no focus, so Tab moves only between the
    // two received boxes and the other inputs.
    TxtTotal->setFocusPolicy(Qt::NoFocus);
    auto *totalPanel = new QVBoxLayout;
    totalPanel->addWidget(LblTotal);
    totalPanel->addWidget(TxtTotal);
    LblEntregue = captionLabel(screen, "LblEntregue", QStringLiteral("Entregue (Cash - Multicaixa)"));
    TxtReciptValueCash = amountBox(screen, "TxtReciptValueCash", false);
    TxtReciptValueMulticaixa = amountBox(screen, "TxtReciptValueMulticaixa", false);
    AmountBox(TxtReciptValueCash);
    AmountBox(TxtReciptValueMulticaixa);
    auto *received = new QHBoxLayout;
    received->addWidget(TxtReciptValueCash);
    received->addWidget(TxtReciptValueMulticaixa);
    auto *receivedPanel = new QVBoxLayout;
    receivedPanel->addWidget(LblEntregue);
    receivedPanel->addLayout(received);
    LblTroco = captionLabel(screen, "LblTroco", QStringLiteral("Troco a devolver"));
    TxtTroco = amountBox(screen, "TxtTroco", true);
    TxtTroco->setFocusPolicy(Qt::NoFocus);
    auto *changePanel = new QVBoxLayout;
    changePanel->addWidget(LblTroco);
    changePanel->addWidget(TxtTroco);
    // Equal stretch factors give the total, received and change panels a third of the width each.
    amounts->addLayout(totalPanel, 1);
    amounts->addLayout(receivedPanel, 1);
    amounts->addLayout(changePanel, 1);

    // 8. Save.
    CmdPrint = new QPushButton(QStringLiteral("S A L V A R    E    I M P R I M I R"), screen);
    CmdPrint->setObjectName(QStringLiteral("CmdPrint"));
    CmdPrint->setFocusPolicy(Qt::NoFocus);
    QFont printFont = CmdPrint->font();
    printFont.setPointSize(14);
    printFont.setBold(true);
    CmdPrint->setFont(printFont);

    auto *layout = new QVBoxLayout(screen);
    // No top margin, so the header sits on the screen's upper edge; with spacing 0 only the
    // explicit addSpacing calls separate the rows.
    layout->setContentsMargins(Gap, 0, Gap, Gap);
    layout->setSpacing(0);
    layout->addWidget(PicHeader);
    layout->addSpacing(Gap);
    layout->addWidget(PicWh);
    layout->addSpacing(Gap);
    layout->addWidget(TxtBarCode);
    layout->addWidget(LblStatus);
    // Stretch 1 gives the cart all spare height; every other row keeps its natural height.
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
    MnuOption = new QMenu(screen);
    MnuOption->setObjectName(QStringLiteral("MnuOption"));
    mnuQty = MnuOption->addAction(QStringLiteral("Modificare quantidade"));
    mnuQty->setObjectName(QStringLiteral("mnuQty"));
    MnuChangePrice = MnuOption->addAction(QStringLiteral("Alterar Preco"));
    MnuChangePrice->setObjectName(QStringLiteral("MnuChangePrice"));
}

void TillScreenWidgets::showUserName(const QString &name)
{
    // Deletes the labels of any earlier name, so a second call leaves no stale letters; a deleted
    // widget also leaves its layout.
    qDeleteAll(LblUser);
    LblUser.clear();
    // The cast holds because setupUi gave m_userRow a QHBoxLayout.
    auto *layout = static_cast<QHBoxLayout *>(m_userRow->layout());
    QFont f = m_userRow->font();
    f.setPointSize(18);
    f.setBold(true);
    // Label i shows letter i + 1 and the last label nothing, as the designed row of labels did.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        auto *label = new QLabel(i < name.size() ? name.mid(i, 1) : QString(), m_userRow);
        label->setObjectName(QStringLiteral("LblUser_%1").arg(i));
        label->setFont(f);
        QPalette pal = label->palette();
        // The colour index wraps: the table has 13 entries, so label 13 takes the first colour
        // again.
        pal.setColor(QPalette::WindowText, NameColours[i % std::size(NameColours)]);
        label->setPalette(pal);
        layout->addWidget(label);
        LblUser.append(label);
    }
    // The stretch keeps the letters packed to the left of the row.
    layout->addStretch();
}

void TillScreenWidgets::resizeCartColumns()
{
    // Widths in twentieths of the cart; "Total" takes what is left.
    const double w = LV->viewport()->width();
    // The shares add up to 15.5 twentieths; the stretched "Total" column gets the other 4.5. With
    // an 800-pixel viewport the widths are 80, 280, 60, 60, 60 and 80, which leaves 180 for Total.
    const double parts[] = {2, 7, 1.5, 1.5, 1.5, 2};
    for (int c = 0; c < int(std::size(parts)); ++c)
        LV->header()->resizeSection(c, int(w * parts[c] / 20));
}

void TillScreenWidgets::showTotal(const Decimal &total)
{
    // The "<< ... >>" display text cannot be read back as a number, so the same figure is also
    // stored, in toString form, under the property named by TotalTag.
    TxtTotal->setText(QStringLiteral("<< ") + total.toAmountText() + QStringLiteral(" >>"));
    TxtTotal->setProperty(TotalTag, total.toString());
}
