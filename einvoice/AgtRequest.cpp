/*
 * Assembles the signed JSON requests for the tax authority's services and decides which members
 * each signature covers. request() builds the envelope, appends the service's own members, and
 * signs the result with the taxpayer key. softwareInfo carries its own signature, made by the
 * producer key over softwareInfoDetail. Each service method only fills in its members and calls
 * request(); registerInvoices also signs each document before listing it. Each request gets a new
 * submissionUUID from QUuid::createUuid.
 */
#include "AgtRequest.h"

#include "AgtDocument.h"

#include <QUuid>

namespace AgtFormat {

// Copies the request's members in their order, skipping softwareInfo, documents and jwsSignature;
// any other member added to a request is therefore covered. E.g. a getStatus request gives
// schemaVersion, submissionUUID, taxRegistrationNumber, submissionTimeStamp and requestID.
AgtJson requestSignedFields(const AgtJson &request)
{
    AgtJson f = AgtJson::object();
    for (const QString &key : request.keys())
        if (key != QLatin1String("softwareInfo") && key != QLatin1String("documents")
            && key != QLatin1String("jwsSignature"))
            f.set(key, request[key]);
    return f;
}

// Returns the detail object that request() signed for jwsSoftwareSignature, or Null when
// softwareInfo has no such member.
AgtJson softwareSignedFields(const AgtJson &softwareInfo)
{
    return softwareInfo["softwareInfoDetail"];
}

} // namespace AgtFormat

AgtRequestBuilder::AgtRequestBuilder(QString taxpayer, AgtKey taxpayerKey, AgtKey softwareKey,
                                     AgtSoftwareInfo software, QString schemaVersion)
    : m_taxpayer(std::move(taxpayer)), m_taxpayerKey(std::move(taxpayerKey)), m_softwareKey(std::move(softwareKey)),
      m_software(std::move(software)), m_schemaVersion(std::move(schemaVersion))
{
}

// Member order matters because each JWS covers the compact text: the envelope comes first, then
// serviceFields in their order, and jwsSignature is set last. set replaces in place, so a service
// member whose key is already in the envelope overwrites that member without moving it.
AgtJson AgtRequestBuilder::request(const AgtJson &serviceFields, const QDateTime &now) const
{
    AgtJson detail = AgtJson::object();
    detail.set(QStringLiteral("productId"), m_software.productId)
        .set(QStringLiteral("productVersion"), m_software.productVersion)
        .set(QStringLiteral("softwareValidationNumber"), m_software.validationNumber);
    AgtJson software = AgtJson::object();
    software.set(QStringLiteral("softwareInfoDetail"), detail)
        .set(QStringLiteral("jwsSoftwareSignature"), AgtJws::sign(detail, m_softwareKey));

    AgtJson r = AgtJson::object();
    r.set(QStringLiteral("schemaVersion"), m_schemaVersion)
        .set(QStringLiteral("submissionUUID"), QUuid::createUuid().toString(QUuid::WithoutBraces))
        .set(QStringLiteral("taxRegistrationNumber"), m_taxpayer)
        .set(QStringLiteral("submissionTimeStamp"), AgtFormat::timestamp(now))
        .set(QStringLiteral("softwareInfo"), software);
    for (const QString &key : serviceFields.keys())
        r.set(key, serviceFields[key]);
    // Signs while the request holds everything but its own signature; requestSignedFields leaves
    // out softwareInfo and documents, which are signed on their own.
    r.set(QStringLiteral("jwsSignature"), AgtJws::sign(AgtFormat::requestSignedFields(r), m_taxpayerKey));
    return r;
}

// The document is taken by value and returned with its signature added. The signed fields come
// from AgtFormat::documentSignedFields, given the taxpayer's NIF.
AgtJson AgtRequestBuilder::signDocument(AgtJson document) const
{
    const QString signature = AgtJws::sign(AgtFormat::documentSignedFields(document, m_taxpayer), m_taxpayerKey);
    document.set(QStringLiteral("jwsDocumentSignature"), signature);
    return document;
}

// numberOfEntries counts the input list, which matches the signed list because each document is
// appended once. A throw while signing any document abandons the whole request.
AgtJson AgtRequestBuilder::registerInvoices(const QList<AgtJson> &documents) const
{
    AgtJson list = AgtJson::array();
    for (const AgtJson &d : documents)
        list.append(signDocument(d));
    return request(AgtJson::object()
                       .set(QStringLiteral("numberOfEntries"), int(documents.size()))
                       .set(QStringLiteral("documents"), list));
}

AgtJson AgtRequestBuilder::getStatus(const QString &requestId) const
{
    return request(AgtJson::object().set(QStringLiteral("requestID"), requestId));
}

AgtJson AgtRequestBuilder::requestSeries(const QString &documentType, int year, const QString &establishment,
                                         bool contingency) const
{
    return request(AgtJson::object()
                       .set(QStringLiteral("seriesYear"), year)
                       .set(QStringLiteral("documentType"), documentType)
                       .set(QStringLiteral("establishmentNumber"), establishment)
                       .set(QStringLiteral("seriesContingencyIndicator"), contingency ? "S" : "N"));
}

// A year of 0 or below leaves seriesYear out, which lists every year.
AgtJson AgtRequestBuilder::listSeries(int year) const
{
    AgtJson f = AgtJson::object();
    if (year > 0)
        f.set(QStringLiteral("seriesYear"), year);
    return request(f);
}

AgtJson AgtRequestBuilder::getInvoice(const QString &documentNo) const
{
    return request(AgtJson::object().set(QStringLiteral("documentNo"), documentNo));
}

AgtJson AgtRequestBuilder::listInvoices(const QDate &from, const QDate &to) const
{
    return request(AgtJson::object()
                       .set(QStringLiteral("queryStartDate"), AgtFormat::date(from))
                       .set(QStringLiteral("queryEndDate"), AgtFormat::date(to)));
}
