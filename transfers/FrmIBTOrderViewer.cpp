#include "FrmIBTOrderViewer.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "FrmIBTOrderEditor.h"
#include "MainWindowHost.h"
#include "IBTOrderExport.h"
#include "Recordset.h"
#include "Ui.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPointer<FrmIBTOrderViewer> TheViewer;

QDateEdit *datePicker(const char *name)
{
    auto *picker = new QDateEdit;
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return picker;
}

Sql reportQuery(qint32 orderId)
{
    Sql sql;
    sql << "select * from VwFullIBTOrder where ID = " << orderId << " order by LineID";
    return sql;
}

} // namespace

FrmIBTOrderViewer::FrmIBTOrderViewer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmIBTOrderViewer"));
    setWindowTitle(QStringLiteral("Pedidos dos transferancias"));

    DtFrom = datePicker("DtFrom");
    DtTo = datePicker("DtTo");
    Lv = new QTreeWidget;
    Lv->setObjectName(QStringLiteral("Lv"));
    Lv->setRootIsDecorated(false);
    Lv->setSelectionMode(QAbstractItemView::SingleSelection);
    Lv->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Data"), QStringLiteral("Para"), QStringLiteral("Nota")});
    Lv->header()->resizeSection(2, 220);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("De Data")));
    top->addWidget(DtFrom);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Ate Data")));
    top->addWidget(DtTo);
    top->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(Lv, 1);
    resize(900, 560);

    for (QDateEdit *picker : {DtFrom, DtTo})
        connect(picker, &QDateEdit::dateChanged, this, &FrmIBTOrderViewer::Search);
    connect(Lv, &QTreeWidget::itemDoubleClicked, this, &FrmIBTOrderViewer::openSelected);
    Lv->viewport()->installEventFilter(this);
}

FrmIBTOrderViewer::~FrmIBTOrderViewer() = default;

FrmIBTOrderViewer *FrmIBTOrderViewer::Open()
{
    if (!TheViewer) {
        TheViewer = new FrmIBTOrderViewer;
        if (MainWindowHost *main = MainWindowHost::Instance())
            main->ShowChild(TheViewer)->showMaximized();
        else
            TheViewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    TheViewer->Showdialog();
    return TheViewer;
}

void FrmIBTOrderViewer::Showdialog()
{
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

void FrmIBTOrderViewer::Search()
{
    Lv->clear();
    Sql sql;
    sql << "select distinct ID, Date, ToWhName, Note from VwFullIBTOrder where Date between " << DtFrom->date()
        << " and " << DtTo->date() << " order by ID";
    std::unique_ptr<Recordset> rs;
    QString error;
    if (AppContext.Adapter->OpenData(rs, sql, error)) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            auto *row = new QTreeWidgetItem(Lv);
            row->setText(0, rs->text(QStringLiteral("ID")));
            row->setData(0, Qt::UserRole, rs->value(QStringLiteral("ID")));
            row->setText(1, DateText(rs->value(QStringLiteral("Date")).toDate()));
            row->setText(2, rs->text(QStringLiteral("ToWhName")));
            row->setText(3, rs->text(QStringLiteral("Note")));
        }
    }
    StripeList(Lv);
}

qint32 FrmIBTOrderViewer::selectedOrder() const
{
    const QTreeWidgetItem *row = Lv->currentItem();
    if (Lv->topLevelItemCount() == 0 || !row || !row->isSelected())
        return 0;
    return row->data(0, Qt::UserRole).toInt();
}

void FrmIBTOrderViewer::PrintSelected()
{
    if (const qint32 id = selectedOrder())
        ShowReport(QStringLiteral("IBT_ORDER"), reportQuery(id));
}

void FrmIBTOrderViewer::ExportSelected()
{
    const qint32 id = selectedOrder();
    if (!id)
        return;
    const QString path = Ui::get().saveFile(QStringLiteral("Exportar"), QStringLiteral("Pedido_%1.xml").arg(id),
                                            QStringLiteral("XML (*.xml);;*.*"));
    if (path.isEmpty())
        return; // cancelled
    QString error;
    switch (IBTOrderExport::Write(id, path, error)) {
    case IBTOrderExport::Result::Written: Ui::get().message(QStringLiteral("Ja esta."), Ui::Icon::Information); break;
    case IBTOrderExport::Result::NoOrder:
        Ui::get().message(QStringLiteral("Noa pode verificar o pedido selecionado."), Ui::Icon::Warning);
        break;
    case IBTOrderExport::Result::Failed: Ui::get().message(error, Ui::Icon::Warning); break;
    }
}

void FrmIBTOrderViewer::LaunchNew() { edit(0); }

void FrmIBTOrderViewer::openSelected()
{
    if (const qint32 id = selectedOrder())
        edit(id);
}

void FrmIBTOrderViewer::edit(qint32 recordId)
{
    FrmIBTOrderEditor editor(this);
    editor.setRecordID(recordId);
    connect(&editor, &FrmIBTOrderEditor::SaveComplete, this, &FrmIBTOrderViewer::onSaveComplete);
    editor.Showdialog();
}

void FrmIBTOrderViewer::onSaveComplete(qint32 recordId)
{
    // Every saved order is put in front of the user for printing at once.
    Search();
    ShowReport(QStringLiteral("IBT_ORDER"), reportQuery(recordId));
}

void FrmIBTOrderViewer::popupMenu()
{
    if (!selectedOrder())
        return;
    QMenu MnuOptions(QStringLiteral("Option"));
    QAction *MnuExportIBT = MnuOptions.addAction(QStringLiteral("Exportar"));
    QAction *MnuPrintIBTOrder = MnuOptions.addAction(QStringLiteral("Imprimir"));
    const QAction *chosen = MnuOptions.exec(QCursor::pos());
    if (chosen == MnuExportIBT)
        ExportSelected();
    else if (chosen == MnuPrintIBTOrder)
        PrintSelected();
}

bool FrmIBTOrderViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Lv->viewport() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        popupMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
