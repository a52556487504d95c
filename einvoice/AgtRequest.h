#pragma once

#include "AgtJson.h"
#include "AgtJws.h"

#include <QDateTime>
#include <QString>

/// The program as the tax authority knows it: what every request's softwareInfo carries.
struct AgtSoftwareInfo {
    QString productId;
    QString productVersion;
    QString validationNumber; ///< the program's certificate number ("0" until it has one)
};

/// The services of the tax authority's electronic invoicing, by the names of their addresses.
namespace AgtService {
inline constexpr const char *RegisterInvoice = "registarFactura";
inline constexpr const char *GetStatus = "obterEstado";
inline constexpr const char *RequestSeries = "solicitarSerie";
inline constexpr const char *ListSeries = "listarSeries";
inline constexpr const char *GetInvoice = "consultarFactura";
inline constexpr const char *ListInvoices = "listarFacturas";
} // namespace AgtService

/// Builds the requests of one taxpayer and signs them.
///
/// Every request carries the schema version, a fresh submissionUUID, the taxpayer's NIF, the
/// moment of submission and softwareInfo, whose details the producer's key signs
/// (jwsSoftwareSignature); the request's own fields are signed with the taxpayer's key
/// (jwsSignature), and so is every document it carries (jwsDocumentSignature).
class AgtRequestBuilder {
public:
    static constexpr const char *DefaultSchemaVersion = "1.0";

    AgtRequestBuilder(QString taxpayer, AgtKey taxpayerKey, AgtKey softwareKey, AgtSoftwareInfo software,
                      QString schemaVersion = QString::fromLatin1(DefaultSchemaVersion));

    [[nodiscard]] const QString &taxpayer() const { return m_taxpayer; }

    /// A signed request made of the envelope and `serviceFields` (an object whose members follow
    /// the envelope's, in their order). @throw EInvoiceError
    [[nodiscard]] AgtJson request(const AgtJson &serviceFields, const QDateTime &now = QDateTime::currentDateTime()) const;
    /// The document with its jwsDocumentSignature. @throw EInvoiceError
    [[nodiscard]] AgtJson signDocument(AgtJson document) const;

    /// registarFactura for these documents (each signed here).
    [[nodiscard]] AgtJson registerInvoices(const QList<AgtJson> &documents) const;
    /// obterEstado of a request.
    [[nodiscard]] AgtJson getStatus(const QString &requestId) const;
    /// solicitarSerie of a document type for a year and establishment, normal or contingency.
    [[nodiscard]] AgtJson requestSeries(const QString &documentType, int year, const QString &establishment,
                                        bool contingency) const;
    /// listarSeries of a year (0: every year).
    [[nodiscard]] AgtJson listSeries(int year = 0) const;
    /// consultarFactura of one document.
    [[nodiscard]] AgtJson getInvoice(const QString &documentNo) const;
    /// listarFacturas of a period.
    [[nodiscard]] AgtJson listInvoices(const QDate &from, const QDate &to) const;

private:
    QString m_taxpayer;
    AgtKey m_taxpayerKey;
    AgtKey m_softwareKey;
    AgtSoftwareInfo m_software;
    QString m_schemaVersion;
};

namespace AgtFormat {
/// What a request's jwsSignature covers: every member of the request but softwareInfo, the
/// documents and the signature itself, in their order.
[[nodiscard]] AgtJson requestSignedFields(const AgtJson &request);
/// What jwsSoftwareSignature covers: the members of softwareInfoDetail.
[[nodiscard]] AgtJson softwareSignedFields(const AgtJson &softwareInfo);
} // namespace AgtFormat
