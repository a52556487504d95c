#include "FrmProformaView.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "DocumentPrint.h"
#include "FrmInvoiceDisplayoption.h"
#include "FrmInvoiceEdit.h"
#include "MainWindowHost.h"
#include "FrmProformaEdit.h"
#include "Recordset.h"
#include "Ui.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPointer<FrmProformaView> TheBrowser;

QDateEdit *datePicker(const char *name)
{
    auto *picker = new QDateEdit;
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return picker;
}

} // namespace

FrmProformaView::FrmProformaView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmProformaView"));
    setWindowTitle(QStringLiteral("Proforma"));

    DtFromDate = datePicker("DtFromDate");
    DtToDate = datePicker("DtToDate");
    TxtSearch = new QLineEdit;
    TxtSearch->setObjectName(QStringLiteral("TxtSearch"));
    LV = new QTreeWidget;
    LV->setObjectName(QStringLiteral("LV"));
    LV->setRootIsDecorated(false);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setHeaderLabels({QStringLiteral("NUM"), QStringLiteral("DAET"), QStringLiteral("CLIENTE"), QStringLiteral("NOTE"),
                         QStringLiteral("Total")});
    LV->header()->resizeSection(2, 260);
    LV->header()->resizeSection(3, 300);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("De Data")));
    top->addWidget(DtFromDate);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Ate Data")));
    top->addWidget(DtToDate);
    top->addSpacing(12);
    top->addWidget(TxtSearch, 1);
    CmdFacturar = new QPushButton(QStringLiteral("Facturar"));
    CmdFacturar->setObjectName(QStringLiteral("CmdFacturar"));
    CmdFacturar->setToolTip(QStringLiteral("Fazer a factura desta proforma"));
    top->addWidget(CmdFacturar);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(LV, 1);
    resize(1000, 600);

    // A date chosen from the drop-down calendar searches; a date typed into the box does not.
    for (QDateEdit *picker : {DtFromDate, DtToDate})
        connect(picker->calendarWidget(), &QCalendarWidget::clicked, this, [this, picker](QDate date) {
            picker->setDate(date);
            Search();
        });
    connect(TxtSearch, &QLineEdit::returnPressed, this, &FrmProformaView::Search);
    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (const qint32 id = selectedProforma())
            edit(id);
    });
    connect(CmdFacturar, &QPushButton::clicked, this, &FrmProformaView::Facturar);
    LV->viewport()->installEventFilter(this);
}

FrmProformaView::~FrmProformaView() = default;

FrmProformaView *FrmProformaView::Open()
{
    if (!TheBrowser) {
        TheBrowser = new FrmProformaView;
        if (MainWindowHost *main = MainWindowHost::Instance()) {
            QMdiSubWindow *window = main->ShowChild(TheBrowser);
            // No control box: the user does not close this window.
            window->setWindowFlags(window->windowFlags() & ~Qt::WindowCloseButtonHint);
            window->showMaximized();
        } else {
            TheBrowser->setAttribute(Qt::WA_DeleteOnClose);
        }
    }
    TheBrowser->Run();
    return TheBrowser;
}

void FrmProformaView::Run()
{
    DtFromDate->setDate(AppContext.BusinessDate);
    DtToDate->setDate(AppContext.BusinessDate);
    Search();
    show();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->mdiArea()->setActiveSubWindow(sub);
    raise();
    activateWindow();
}

void FrmProformaView::Search()
{
    const QString text = StripQuotes(TxtSearch->text());
    Sql sql;
    sql << "select *, dbo.Fn_Proforma_Total(ID) as Total from Proforma";
    if (!text.isEmpty()) // the dates do not matter then
        sql << " where ClientName ilike '%' || " << text << " || '%' or Note ilike '%' || " << text << " || '%'";
    else
        sql << " where Date between " << DtFromDate->date() << " and " << DtToDate->date();
    sql << " order by ID";
    std::unique_ptr<Recordset> rs;
    QString error;
    LV->clear();
    if (!AppContext.Adapter->OpenData(rs, sql, error)) // shown by the adapter; the list stays empty
        return;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        auto *row = new QTreeWidgetItem(LV);
        row->setText(0, rs->text(QStringLiteral("ID")));
        row->setData(0, Qt::UserRole, rs->value(QStringLiteral("ID")));
        row->setText(1, DateText(rs->value(QStringLiteral("Date")).toDate()));
        row->setText(2, rs->text(QStringLiteral("ClientName")));
        row->setText(3, rs->text(QStringLiteral("Note")));
        row->setText(4, rs->decimal(QStringLiteral("Total")).toAmountText());
        row->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    }
    StripeList(LV);
}

qint32 FrmProformaView::selectedProforma() const
{
    const QTreeWidgetItem *row = LV->currentItem();
    if (LV->topLevelItemCount() == 0 || !row || !row->isSelected())
        return 0;
    return row->data(0, Qt::UserRole).toInt();
}

void FrmProformaView::LaunchNew() { edit(0); }

void FrmProformaView::edit(qint32 proformaId)
{
    FrmProformaEdit ObjEditor(this);
    ObjEditor.setProformaID(proformaId);
    connect(&ObjEditor, &FrmProformaEdit::SaveComplete, this, &FrmProformaView::Search);
    ObjEditor.Showdialog();
}

void FrmProformaView::PrintProforma()
{
    const qint32 id = selectedProforma();
    if (!id)
        return;
    try {
        if (AppContext.ShowComplexInvoiceOption) {
            FrmInvoiceDisplayoption choice(this);
            choice.Run(id, false, true);
        } else {
            DocumentPrint::count(DocumentPrint::Kind::Proforma, id);
            Sql sql;
            sql << "select * from VwProforma where ID = " << id << " order by LineID";
            ShowReport(QStringLiteral("PROFORMA"), sql);
        }
    } catch (const std::exception &) {
        // The report runner has said what went wrong.
    }
}

void FrmProformaView::Facturar()
{
    const qint32 id = selectedProforma();
    if (!id) {
        Ui::get().message(QStringLiteral("Seleciona um proforma."), Ui::Icon::Information);
        return;
    }
    // An invoice made of a proforma is an invoice: its right, and the right to confirm one.
    if (!AppContext.IsAdmin && !(AppContext.CanMakeInvoice && AppContext.CanConfirmOfficeInvoice)) {
        Ui::get().message(QStringLiteral("Permission denied"), Ui::Icon::Error);
        return;
    }
    FrmInvoiceEdit editor(this);
    if (editor.FromProforma(id))
        editor.Showdialog();
}

void FrmProformaView::popupMenu()
{
    if (!selectedProforma())
        return;
    MainWindowHost *main = MainWindowHost::Instance();
    QMenu local;
    QMenu *menu = &local;
    QAction *print = nullptr;
    QAction *invoice = nullptr;
    if (main && main->MnuProformaOption) {
        menu = main->MnuProformaOption;
        print = main->MnuPrintProforma;
        invoice = main->MnuFacturarProforma;
    } else {
        print = local.addAction(QStringLiteral("Print Proforma"));
        invoice = local.addAction(QStringLiteral("Facturar"));
    }
    QAction *chosen = menu->exec(QCursor::pos());
    if (chosen && chosen == print)
        PrintProforma();
    else if (chosen && chosen == invoice)
        Facturar();
}

bool FrmProformaView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LV->viewport() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        popupMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
