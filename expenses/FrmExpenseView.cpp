/*
 * Lists the expenses dated within a from/to range in an eight-column tree and is the way into the
 * expense editor. The list is filled only when the "..." button runs Search, and changing either
 * date empties it, so the rows on screen always belong to the range last searched. Open reuses one
 * window, held in a guarded pointer. A double-click opens a row in an editor that is built on
 * first use, and only for a row of the current business date while transactions are allowed. Each
 * save in the editor runs the search again. The Delete key, caught by an event filter on the list,
 * deletes the row from the database for user 1 after a confirmation.
 */
#include "FrmExpenseView.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "FrmExpenseEditor.h"
#include "Recordset.h"
#include "Ui.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// QPointer becomes null when the window is destroyed, so the stored pointer never dangles between
// calls to Open.
QPointer<FrmExpenseView> TheBrowser;
} // namespace

// The column order fixes the indices used below. Search fills columns 2 to 7 itself, and columns 0
// and 1 come from addDocumentRow. openSelected and deleteSelected read the expense ID from the
// UserRole data of column 0 and its date from column 1.
FrmExpenseView::FrmExpenseView(QWidget *parent)
    : DateRangeBrowser({"FrmExpenseView", "DtFrom", "DtTo", "LV"}, QStringLiteral("Gastos"),
                       {QStringLiteral("Numero"), QStringLiteral("Data"), QStringLiteral("Tipo"), QStringLiteral("Conta"),
                        QStringLiteral("Valor"), QStringLiteral("Descrecao"), QStringLiteral("Armazem"),
                        QStringLiteral("Operador")},
                       false, parent)
{
    // Conta (3) and Descrecao (5) hold the longest texts, so they are given 200 and 260 pixels.
    LV->header()->resizeSection(3, 200);
    LV->header()->resizeSection(5, 260);
    Command1 = new QPushButton(QStringLiteral("..."));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFixedWidth(40);
    // The button follows the base's widgets in the top row, and the stretch after it keeps the row
    // packed to the left.
    TopRow->addWidget(Command1);
    TopRow->addStretch(1);
    resize(1000, 600);

    connect(Command1, &QPushButton::clicked, this, &FrmExpenseView::Search);
    // A new range is only listed when "..." is pressed; until then the list shows nothing.
    for (QDateEdit *picker : {DtFrom, DtTo}) {
        connect(picker, &QDateEdit::dateChanged, this, &FrmExpenseView::clearList);
        // The calendar's clicked signal also fires when the day already shown is clicked again,
        // which dateChanged does not, so re-picking the same date still clears the list.
        connect(picker->calendarWidget(), &QCalendarWidget::clicked, this, &FrmExpenseView::clearList);
    }
    connect(LV, &QTreeWidget::itemDoubleClicked, this, &FrmExpenseView::openSelected);
    // The filter lets eventFilter see the list's key presses before the list handles them.
    LV->installEventFilter(this);
}

FrmExpenseView::~FrmExpenseView() = default;

FrmExpenseView *FrmExpenseView::Open()
{
    FrmExpenseView *browser = openOnce(TheBrowser);
    browser->Showdialog();
    return browser;
}

// The rows are dropped first, so no list from an earlier opening stays on screen.
void FrmExpenseView::Showdialog()
{
    LV->clear();
    showBusinessDay();
}

void FrmExpenseView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus on the list lets the arrow keys and Delete work without a click first.
    LV->setFocus();
}

void FrmExpenseView::clearList()
{
    LV->clear();
    // The stripes are redrawn for the now-empty list.
    StripeList(LV);
}

void FrmExpenseView::Search()
{
    Sql sql;
    sql << "select * from VwExpense where Date between " << DtFrom->date() << " and " << DtTo->date()
        << " order by Date, ID";
    std::unique_ptr<Recordset> rs;
    QString error;
    if (!AppContext.Adapter->OpenData(rs, sql, error)) {
        Ui::get().message(error); // the list keeps what it showed
        return;
    }
    LV->clear();
    // Lets the emptied list repaint before a long loop of rows blocks the event loop.
    QApplication::processEvents();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QTreeWidgetItem *row = addDocumentRow(*rs);
        row->setText(2, rs->text(QStringLiteral("TransType")));
        row->setText(3, rs->text(QStringLiteral("AccountName")));
        // The amount is fixed to AmountScale places and right-aligned so the decimal points line
        // up down the column.
        row->setText(4, rs->decimal(QStringLiteral("Value")).toFixed(Decimal::AmountScale));
        row->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(5, rs->text(QStringLiteral("Note")));
        row->setText(6, rs->text(QStringLiteral("WhName")));
        row->setText(7, rs->text(QStringLiteral("UserName")));
    }
    // Selecting the first row gives the keyboard a current item. With no rows, nothing is
    // selected.
    if (LV->topLevelItemCount() > 0)
        LV->setCurrentItem(LV->topLevelItem(0));
    StripeList(LV);
}

// The editor is created once, parented to the view so it is deleted with it. Because the
// connection is made only at creation, each SaveComplete triggers exactly one Search.
FrmExpenseEditor *FrmExpenseView::editor()
{
    if (!ObjExpense) {
        ObjExpense = new FrmExpenseEditor(this);
        connect(ObjExpense, &FrmExpenseEditor::SaveComplete, this, [this] { Search(); });
    }
    return ObjExpense;
}

void FrmExpenseView::LaunchNew()
{
    FrmExpenseEditor *form = editor();
    // ID 0 together with IsNew marks a blank expense rather than a stored one.
    form->setExpenseID(0);
    form->setIsNew(true);
    form->Showdialog();
}

void FrmExpenseView::openSelected()
{
    QTreeWidgetItem *row = selectedRow();
    if (!row)
        return;
    // A closed day blocks every edit, so this check comes before the date comparison. For example,
    // today's row with PreventTransactions set gets "Diaria fechada", not the date warning.
    if (AppContext.PreventTransactions) {
        Ui::get().message(QStringLiteral("Diaria fechada."), Ui::Icon::Information);
        return;
    }
    // Only rows dated on the business date pass. A row from the day before shows the warning, and
    // focus returns to the list.
    if (row->data(1, Qt::UserRole).toDate() != AppContext.BusinessDate) {
        Ui::get().message(QStringLiteral("Esta transicaoe nao pode ser alterada."), Ui::Icon::Warning);
        LV->setFocus();
        return;
    }
    FrmExpenseEditor *form = editor();
    form->setIsNew(false);
    form->setExpenseID(row->data(0, Qt::UserRole).toInt());
    form->Showdialog();
}

void FrmExpenseView::deleteSelected()
{
    QTreeWidgetItem *row = selectedRow();
    // Only the built-in administrator removes expenses, whatever their day.
    if (!row || AppContext.UserID != 1)
        return;
    if (!Ui::get().ask(QStringLiteral("Delete this line ?"), Ui::Icon::Question))
        return;
    Sql sql;
    // Deletion works by the row's ID alone. Unlike openSelected, the day does not matter here.
    sql << "delete from Expenses where ID = " << row->data(0, Qt::UserRole).toInt();
    QString error;
    qint32 affected = 0;
    if (!AppContext.Adapter->Exec(sql, error, affected, false, 30)) {
        Ui::get().message(error, Ui::Icon::Warning);
        return;
    }
    Ui::get().message(QStringLiteral("Line deleted."), Ui::Icon::Information);
    // Deleting the item removes it from the tree without searching again, and the restripe fixes
    // the alternating colours of the rows below it.
    delete row;
    StripeList(LV);
}

bool FrmExpenseView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LV && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Delete is consumed even when deleteSelected does nothing, so the key never reaches the
        // list. Every other event goes to the base class filter.
        if (key == Qt::Key_Delete) {
            deleteSelected();
            return true;
        }
    }
    return DateRangeBrowser::eventFilter(watched, event);
}
