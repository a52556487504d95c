#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Adapter;
class AgtClient;
class AgtRequestBuilder;

/// Asks the tax authority for the year's series of the shop: for every document type the shop
/// issues that the service registers (FT, NC, FR, ND...), one normal series and one contingency
/// series, for the establishment of the configuration. A kind the shop already has in use is not
/// asked again. Each series the service gives is kept at once (EInvoiceSeries), so an
/// interrupted run loses nothing; from then on the shop's numbers of that type and year are the
/// series' ("FT <series>/<n>").
class EInvoiceSeriesRequest {
public:
    /// One series asked for, kept, or refused.
    struct Result {
        QString documentType;
        bool contingency = false;
        QString seriesCode; ///< "" when none was had
        QString message;    ///< why not, when it was refused; "" otherwise
        bool alreadyHeld = false;
    };

    /// Runs the requests one after the other; `cancelled` is asked between them. @throw DbError
    static QList<Result> run(Adapter &db, AgtClient &client, const AgtRequestBuilder &builder, int year,
                             const QString &establishment, qint32 userId,
                             const std::function<bool()> &cancelled = {});

    /// "FT normal: 26S0001 (nova)" and the like, one line per result.
    [[nodiscard]] static QString summary(const QList<Result> &results);
};
