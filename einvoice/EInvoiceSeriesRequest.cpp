/*
 * Asks the service for the normal and contingency series of each registrable document type for one
 * year, one request at a time, and records each code in EInvoiceSeries as soon as it arrives.
 * summary turns the results into text lines. run walks InvoiceType in ID order and skips prefixes
 * that AgtFormat does not list. Every remaining type yields exactly two results, normal first,
 * each one held already, cancelled, refused or newly obtained.
 */
#include "EInvoiceSeriesRequest.h"

#include "Adapter.h"
#include "AgtClient.h"
#include "AgtDocument.h"
#include "AgtRequest.h"
#include "Recordset.h"

QList<EInvoiceSeriesRequest::Result> EInvoiceSeriesRequest::run(Adapter &db, AgtClient &client,
                                                               const AgtRequestBuilder &builder, int year,
                                                               const QString &establishment, qint32 userId,
                                                               const std::function<bool()> &cancelled)
{
    QList<Result> results;
    Recordset types = db.query("select ID, Prefix from InvoiceType order by ID");
    for (types.moveFirst(); !types.eof(); types.moveNext()) {
        // Prefixes are trimmed before the lookup, so a padded column value still matches a
        // registrable type.
        const QString prefix = types.text(QStringLiteral("Prefix")).trimmed();
        if (!AgtFormat::documentTypes().contains(prefix))
            continue;
        const qint32 typeId = types.value(QStringLiteral("ID")).toInt();
        for (const bool contingency : {false, true}) {
            Result r{prefix, contingency, {}, {}, false};
            Recordset held = db.query(Sql() << "select SeriesCode from EInvoiceSeries where InvoiceTypeID = " << typeId
                                            << " and Year = " << year << " and Contingency = " << contingency
                                            << " and Active");
            // An active series for this type, year and kind is reported as already held and no
            // request is sent; when several exist, the first row is taken.
            if (held.recordCount() > 0) {
                held.moveFirst();
                r.seriesCode = held.text(QStringLiteral("SeriesCode"));
                r.alreadyHeld = true;
                results << r;
                continue;
            }
            // Cancelling does not end the loop: every later kind still gets a result, marked
            // cancelled unless it is already held.
            if (cancelled && cancelled()) {
                r.message = QStringLiteral("Cancelado.");
                results << r;
                continue;
            }
            const AgtReply reply = client.call(QString::fromLatin1(AgtService::RequestSeries),
                                               builder.requestSeries(prefix, year, establishment, contingency));
            const QString code = reply.body["seriesCode"].string().trimmed();
            // A reply that is ok but has an empty code counts as refused, with a fixed message;
            // otherwise the service's own message is kept.
            if (!reply.ok() || code.isEmpty()) {
                r.message = reply.ok() ? QStringLiteral("O servico da AGT nao devolveu o codigo da serie.") : reply.message;
                results << r;
                continue;
            }
            // The insert runs before moving on, so series obtained before a later failure or
            // exception stay recorded; a userId of zero or less stores a null RequestedBy.
            db.execute(Sql() << "insert into EInvoiceSeries (SeriesCode, InvoiceTypeID, Year, Establishment, Contingency, "
                                "RequestedBy) values (" << code << ", " << typeId << ", " << year << ", " << establishment
                             << ", " << contingency << ", " << (userId > 0 ? QVariant(userId) : QVariant()) << ")");
            r.seriesCode = code;
            results << r;
        }
    }
    return results;
}

QString EInvoiceSeriesRequest::summary(const QList<Result> &results)
{
    QStringList lines;
    for (const Result &r : results) {
        const QString kind = r.documentType + (r.contingency ? QStringLiteral(" contingência: ") : QStringLiteral(" normal: "));
        if (!r.message.isEmpty())
            lines << kind + QStringLiteral("nao foi obtida (") + r.message + QLatin1Char(')');
        else
            lines << kind + r.seriesCode + (r.alreadyHeld ? QStringLiteral(" (ja existia)") : QStringLiteral(" (nova)"));
    }
    return lines.join(QStringLiteral("\r\n"));
}
