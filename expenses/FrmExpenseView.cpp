#include "FrmExpenseView.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "FrmExpenseEditor.h"
#include "MainWindowHost.h"
#include "Recordset.h"
#include "Ui.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPointer<FrmExpenseView> TheBrowser;

QDateEdit *datePicker(const char *name)
{
    auto *picker = new QDateEdit;
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return picker;
}

} // namespace

FrmExpenseView::FrmExpenseView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmExpenseView"));
    setWindowTitle(QStringLiteral("Gastos"));

    DtFrom = datePicker("DtFrom");
    DtTo = datePicker("DtTo");
    Command1 = new QPushButton(QStringLiteral("..."));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFixedWidth(40);
    LV = new QTreeWidget;
    LV->setObjectName(QStringLiteral("LV"));
    LV->setRootIsDecorated(false);
    LV->setSortingEnabled(false);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setHeaderLabels({QStringLiteral("Numero"), QStringLiteral("Data"), QStringLiteral("Tipo"), QStringLiteral("Conta"),
                         QStringLiteral("Valor"), QStringLiteral("Descrecao"), QStringLiteral("Armazem"),
                         QStringLiteral("Operador")});
    LV->header()->resizeSection(3, 200);
    LV->header()->resizeSection(5, 260);

    auto *top = new QHBoxLayout;
    top->addWidget(DtFrom);
    top->addWidget(DtTo);
    top->addWidget(Command1);
    top->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(LV, 1);
    resize(1000, 600);

    connect(Command1, &QPushButton::clicked, this, &FrmExpenseView::Search);
    // A new range is only listed when "..." is pressed; until then the list shows nothing.
    for (QDateEdit *picker : {DtFrom, DtTo}) {
        connect(picker, &QDateEdit::dateChanged, this, &FrmExpenseView::clearList);
        connect(picker->calendarWidget(), &QCalendarWidget::clicked, this, &FrmExpenseView::clearList);
    }
    connect(LV, &QTreeWidget::itemDoubleClicked, this, &FrmExpenseView::openSelected);
    LV->installEventFilter(this);
}

FrmExpenseView::~FrmExpenseView() = default;

FrmExpenseView *FrmExpenseView::Open()
{
    if (!TheBrowser) {
        TheBrowser = new FrmExpenseView;
        if (MainWindowHost *main = MainWindowHost::Instance())
            main->ShowChild(TheBrowser)->showMaximized();
        else
            TheBrowser->setAttribute(Qt::WA_DeleteOnClose);
    }
    TheBrowser->Showdialog();
    return TheBrowser;
}

void FrmExpenseView::Showdialog()
{
    LV->clear();
    {
        const QSignalBlocker from(DtFrom), to(DtTo);
        DtFrom->setDate(AppContext.BusinessDate);
        DtTo->setDate(AppContext.BusinessDate);
    }
    Search();
    show();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->mdiArea()->setActiveSubWindow(sub);
    raise();
    activateWindow();
}

void FrmExpenseView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    LV->setFocus();
}

void FrmExpenseView::clearList()
{
    LV->clear();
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
    QApplication::processEvents();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        auto *row = new QTreeWidgetItem(LV);
        row->setText(0, rs->text(QStringLiteral("ID")));
        row->setData(0, Qt::UserRole, rs->value(QStringLiteral("ID")));
        row->setText(1, DateText(rs->value(QStringLiteral("Date")).toDate()));
        row->setData(1, Qt::UserRole, rs->value(QStringLiteral("Date")));
        row->setText(2, rs->text(QStringLiteral("TransType")));
        row->setText(3, rs->text(QStringLiteral("AccountName")));
        row->setText(4, rs->decimal(QStringLiteral("Value")).toFixed(Decimal::AmountScale));
        row->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(5, rs->text(QStringLiteral("Note")));
        row->setText(6, rs->text(QStringLiteral("WhName")));
        row->setText(7, rs->text(QStringLiteral("UserName")));
    }
    if (LV->topLevelItemCount() > 0)
        LV->setCurrentItem(LV->topLevelItem(0));
    StripeList(LV);
}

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
    form->setExpenseID(0);
    form->setIsNew(true);
    form->Showdialog();
}

void FrmExpenseView::openSelected()
{
    QTreeWidgetItem *row = LV->currentItem();
    if (LV->topLevelItemCount() == 0 || !row || !row->isSelected())
        return;
    if (AppContext.PreventTransactions) {
        Ui::get().message(QStringLiteral("Diaria fechada."), Ui::Icon::Information);
        return;
    }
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
    QTreeWidgetItem *row = LV->currentItem();
    // Only the built-in administrator removes expenses, whatever their day.
    if (LV->topLevelItemCount() == 0 || !row || !row->isSelected() || AppContext.UserID != 1)
        return;
    if (!Ui::get().ask(QStringLiteral("Delete this line ?"), Ui::Icon::Question))
        return;
    Sql sql;
    sql << "delete from Expenses where ID = " << row->data(0, Qt::UserRole).toInt();
    QString error;
    qint32 affected = 0;
    if (!AppContext.Adapter->Exec(sql, error, affected, false, 30)) {
        Ui::get().message(error, Ui::Icon::Warning);
        return;
    }
    Ui::get().message(QStringLiteral("Line deleted."), Ui::Icon::Information);
    delete row;
    StripeList(LV);
}

bool FrmExpenseView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LV && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete) {
            deleteSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
