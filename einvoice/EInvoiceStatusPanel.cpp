/*
 * Shows a status bar label with the queue's summary, refreshed from VwEInvoiceSummary every five
 * seconds and once at construction. text composes the wording, and refresh fetches the values and
 * sets the text, colour, tooltip and visibility. A click opens the queue window for permitted
 * users.
 */
#include "EInvoiceStatusPanel.h"

#include "Adapter.h"
#include "AppContext.h"
#include "MainCommands.h"
#include "Recordset.h"

#include <QTimer>

namespace {
constexpr int RefreshMs = 5000;
QString moment(const QDateTime &t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }
} // namespace

EInvoiceStatusPanel::EInvoiceStatusPanel(QWidget *parent) : QLabel(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("SBEInvoice"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Documentos por registar na AGT"));
    connect(m_timer, &QTimer::timeout, this, &EInvoiceStatusPanel::refresh);
    m_timer->start(RefreshMs);
    refresh();
}

QString EInvoiceStatusPanel::text(int waiting, const QDateTime &since, int invalid, bool contingency,
                                  const QDateTime &contingencySince)
{
    QStringList parts;
    // Parts appear in the order waiting, contingency, invalid. For example, 3 waiting and 1
    // invalid give "AGT: 3 por registar desde <moment> · 1 inválido", and no part at all gives the
    // all-registered text.
    if (waiting > 0)
        parts << QStringLiteral("%1 por registar desde %2").arg(waiting).arg(moment(since));
    if (contingency)
        parts << QStringLiteral("em contingência desde %1").arg(moment(contingencySince));
    if (invalid > 0)
        parts << (invalid == 1 ? QStringLiteral("1 inválido") : QStringLiteral("%1 inválidos").arg(invalid));
    if (parts.isEmpty())
        return QStringLiteral("AGT: tudo registado");
    return QStringLiteral("AGT: ") + parts.join(QStringLiteral(" · "));
}

void EInvoiceStatusPanel::refresh()
{
    if (!AppContext.Adapter)
        return;
    try {
        Recordset rs = AppContext.Adapter->query(
            "select s.*, exists (select 1 from EInvoiceSeries) as InUse from VwEInvoiceSummary s");
        rs.moveFirst();
        // The label hides when the view returns no row or when the shop holds no series at all,
        // whatever the queue says.
        if (rs.recordCount() == 0 || !rs.flag(QStringLiteral("InUse"))) {
            hide();
            return;
        }
        const int waiting = rs.value(QStringLiteral("Waiting")).toInt();
        const int invalid = rs.value(QStringLiteral("Invalid")).toInt();
        const bool contingency = rs.flag(QStringLiteral("Contingency"));
        setText(text(waiting, rs.value(QStringLiteral("WaitingSince")).toDateTime(), invalid, contingency,
                     rs.value(QStringLiteral("ContingencySince")).toDateTime()));
        // Invalid documents or contingency turn the text bold red; otherwise the style sheet is
        // cleared.
        const bool alarm = invalid > 0 || contingency;
        setStyleSheet(alarm ? QStringLiteral("color: #b00000; font-weight: bold;") : QString());
        // The last error replaces the default tooltip while there is one.
        setToolTip(rs.text(QStringLiteral("LastError")).isEmpty() ? QStringLiteral("Documentos por registar na AGT")
                                                                   : rs.text(QStringLiteral("LastError")));
        show();
    } catch (const std::exception &) {
        // A server that does not answer now is the status bar's least worry: the next refresh tries again.
    }
}

void EInvoiceStatusPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Other users' clicks get only the label's default handling.
    if (AppContext.IsAdmin || AppContext.CanConfigure)
        MainCommands::Run(QString::fromLatin1(MainCommands::EInvoiceQueue));
}
