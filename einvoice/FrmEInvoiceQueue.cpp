/*
 * A modal window listing the queue documents not yet settled, with the queue summary above them
 * and a button that marks documents for sending now. Showdialog loads once, reloads every three
 * seconds while the window is open and stops the timer when it closes; toggling the checkbox also
 * reloads. Each load keeps the selection by HeaderID. The send button passes the selected ids, or
 * null when none are selected, to EInvoiceSendNow and then wakes this process's sender.
 */
#include "FrmEInvoiceQueue.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "EInvoiceDocuments.h"
#include "EInvoiceService.h"
#include "EInvoiceStatusPanel.h"
#include "Recordset.h"
#include "Ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int RefreshMs = 3000;
// A null value gives an empty cell rather than a formatted invalid date.
QString moment(const QVariant &v) { return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }
} // namespace

FrmEInvoiceQueue::FrmEInvoiceQueue(QWidget *parent) : QDialog(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("FrmEInvoiceQueue"));
    setWindowTitle(QStringLiteral("Documentos por registar na AGT"));
    auto *layout = new QVBoxLayout(this);
    LblState = new QLabel;
    LblState->setObjectName(QStringLiteral("LblState"));
    LblState->setWordWrap(true);
    layout->addWidget(LblState);
    ChkValid = new QCheckBox(QStringLiteral("Mostrar também os válidos de hoje"));
    ChkValid->setObjectName(QStringLiteral("ChkValid"));
    layout->addWidget(ChkValid);
    LV = new QTreeWidget;
    LV->setObjectName(QStringLiteral("LV"));
    LV->setRootIsDecorated(false);
    // Several rows can be selected, and CmdSendNow sends all selected ones.
    LV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LV->setHeaderLabels({QStringLiteral("Documento"), QStringLiteral("Estado"), QStringLiteral("Emitido"),
                         QStringLiteral("Tentativas"), QStringLiteral("Erros da AGT"), QStringLiteral("Última falha")});
    LV->header()->setStretchLastSection(true);
    layout->addWidget(LV, 1);
    auto *buttons = new QHBoxLayout;
    CmdSendNow = new QPushButton(QStringLiteral("Enviar agora"));
    CmdSendNow->setObjectName(QStringLiteral("CmdSendNow"));
    CmdClose = new QPushButton(QStringLiteral("Fechar"));
    CmdClose->setObjectName(QStringLiteral("CmdClose"));
    buttons->addStretch(1);
    buttons->addWidget(CmdSendNow);
    buttons->addWidget(CmdClose);
    layout->addLayout(buttons);
    resize(900, 480);
    connect(CmdSendNow, &QPushButton::clicked, this, &FrmEInvoiceQueue::CmdSendNow_Click);
    // Closing rejects the dialog; nothing is saved.
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ChkValid, &QCheckBox::toggled, this, &FrmEInvoiceQueue::load);
    connect(m_timer, &QTimer::timeout, this, &FrmEInvoiceQueue::load);
}

void FrmEInvoiceQueue::Showdialog()
{
    load();
    m_timer->start(RefreshMs);
    Ui::get().runModal(*this);
    m_timer->stop();
}

void FrmEInvoiceQueue::load()
{
    if (!AppContext.Adapter)
        return;
    // The selected HeaderIDs are captured before the list is cleared, so the same documents are
    // selected again after the rows are rebuilt.
    QList<qint32> selected;
    for (const QTreeWidgetItem *i : LV->selectedItems())
        selected << i->data(0, Qt::UserRole).toInt();
    try {
        Adapter &db = *AppContext.Adapter;
        Recordset s = db.query("select * from VwEInvoiceSummary");
        s.moveFirst();
        // The summary reuses the status bar's wording, then appends the last contact and the last
        // error when present.
        QString state = EInvoiceStatusPanel::text(s.value(QStringLiteral("Waiting")).toInt(),
                                                  s.value(QStringLiteral("WaitingSince")).toDateTime(),
                                                  s.value(QStringLiteral("Invalid")).toInt(), s.flag(QStringLiteral("Contingency")),
                                                  s.value(QStringLiteral("ContingencySince")).toDateTime());
        if (!s.isNull(QStringLiteral("LastContact")))
            state += QStringLiteral("\nÚltima resposta do serviço: ") + moment(s.value(QStringLiteral("LastContact")));
        if (!s.text(QStringLiteral("LastError")).isEmpty())
            state += QStringLiteral("\nÚltima falha: ") + s.text(QStringLiteral("LastError"));
        LblState->setText(state);

        Sql q;
        q << "select q.HeaderID, q.DocumentNo, EInvoiceStatusText(q.Status) as Estado, h.Inv_Date_Time, q.Attempts, "
             "q.Errors, q.LastError from EInvoiceQueue q join Header h on h.ID = q.HeaderID "
             "where q.Status in ('P', 'S', 'I')";
        if (ChkValid->isChecked())
            q << " or (q.Status = 'V' and q.DoneAt >= current_date)";
        // Rows come oldest queued first, with ties broken by HeaderID, and at most 5000 rows are
        // shown.
        q << " order by q.QueuedAt, q.HeaderID limit 5000";
        Recordset rs = db.query(q);
        LV->clear();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            // The errors column shows multi-line errors on one line separated by semicolons, while
            // its tooltip keeps the full text.
            auto *item = new QTreeWidgetItem(
                LV, {rs.text(QStringLiteral("DocumentNo")), rs.text(QStringLiteral("Estado")),
                     moment(rs.value(QStringLiteral("Inv_Date_Time"))), rs.text(QStringLiteral("Attempts")),
                     rs.text(QStringLiteral("Errors")).replace(QLatin1Char('\n'), QStringLiteral("; ")),
                     rs.text(QStringLiteral("LastError"))});
            const qint32 id = rs.value(QStringLiteral("HeaderID")).toInt();
            item->setData(0, Qt::UserRole, id);
            item->setToolTip(4, rs.text(QStringLiteral("Errors")));
            item->setSelected(selected.contains(id));
        }
        StripeList(LV);
    } catch (const DbError &e) {
        // A database error replaces the state text and leaves the list as it was.
        LblState->setText(e.message());
    }
}

void FrmEInvoiceQueue::CmdSendNow_Click()
{
    QList<qint32> ids;
    for (const QTreeWidgetItem *i : LV->selectedItems())
        ids << i->data(0, Qt::UserRole).toInt();
    try {
        Sql call;
        call << "call EInvoiceSendNow(";
        // With nothing selected a null integer array is passed, and the confirmation then speaks
        // of all waiting documents.
        if (ids.isEmpty())
            call << "null::integer[])";
        else
            call << EInvoiceDocuments::idArray(ids) << "::integer[])";
        // On a database error the user sees the message and the sender is not woken.
        AppContext.Adapter->execute(call);
    } catch (const DbError &e) {
        Ui::get().message(e.message(), Ui::Icon::Error);
        return;
    }
    // wake reaches only a sender running in this process, and does nothing when there is none.
    EInvoiceService::wake();
    Ui::get().message(ids.isEmpty() ? QStringLiteral("Os documentos por registar vão ser enviados agora.")
                                    : QStringLiteral("Os documentos escolhidos vão ser enviados agora."),
                      Ui::Icon::Information);
    // Reloading at once shows any status the procedure changed.
    load();
}
