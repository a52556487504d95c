#pragma once

#include "AgtJson.h"
#include "AgtJws.h"
#include "StandInHttp.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

/// A stand-in of the tax authority's electronic invoicing service, for the tests, the benchmark
/// and the demo. It answers the services as the authority describes them: Basic authentication,
/// JSON bodies, every JWS checked against the registered public keys, the fields and their types,
/// numberOfEntries, which taxpayer owns a series and the documents' numbers in it; registarFactura
/// answers with a request id only and the documents are checked a moment later (obterEstado).
///
/// It can be told to refuse connections (stopped), to hang, to answer late, to answer 500 or
/// garbage, to take a key as revoked, and to find a given document invalid.
class AgtStandIn final : public QObject {
    Q_OBJECT
public:
    /// A taxpayer the service knows: its login, NIF and public key(s).
    struct Taxpayer {
        QString user;
        QString password;
        QString taxId;
        QList<AgtKey> keys;
    };
    enum class Fault { None, ServerError, Garbage };

    explicit AgtStandIn(QObject *parent = nullptr);
    ~AgtStandIn() override;

    void addTaxpayer(const Taxpayer &taxpayer);
    /// The producers whose programs may call (their public keys).
    void addSoftwareKey(const AgtKey &key);

    /// Starts serving (port 0: any free port; after stop() the same port again). False when the
    /// port cannot be had.
    bool start(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    /// Stops serving: connections are refused until start().
    void stop();
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] quint16 port() const;
    /// "http://127.0.0.1:PORT/sigt/fe/v1" (https with TLS).
    [[nodiscard]] QString baseUrl() const;
    [[nodiscard]] StandInHttp &http() { return *m_http; }
    /// Serves HTTPS from the next start() on.
    void setTls(const QSslCertificate &certificate, const QSslKey &key)
    {
        m_http->setTls(certificate, key);
        m_tls = true;
    }

    // Behaviour.
    void setFault(Fault fault) { m_fault = fault; }
    void setHang(bool hang) { m_http->setHang(hang); }
    void setAnswerDelayMs(int ms) { m_http->setDelayMs(ms); }
    /// How long after registarFactura the documents' states are known (obterEstado says "em curso" before).
    void setProcessingMs(int ms) { m_processingMs = ms; }
    /// Every document signed with this key is refused, and so is every request signed with it.
    void revokeKey(const AgtKey &key);
    /// This document will be found invalid with this error, whatever it holds.
    void markInvalid(const QString &documentNo, const QString &code = QStringLiteral("E40"),
                     const QString &text = QStringLiteral("Documento recusado pelo servico"));
    void clearInvalid() { m_invalid.clear(); }
    /// Keeps series and registered documents in this file across restarts ("" = in memory only).
    void setStateFile(const QString &path);

    // What it holds, for the tests.
    struct Registered {
        QString taxId;
        AgtJson document; ///< as registered, signature included
        int submissions = 0; ///< how many times it was sent (registered once)
    };
    [[nodiscard]] QMap<QString, Registered> registered() const { return m_documents; }
    [[nodiscard]] int requestCount(const QString &service) const { return m_requestCounts.value(service); }
    /// The documents each registarFactura carried, in order of arrival.
    [[nodiscard]] QList<int> batchSizes() const { return m_batchSizes; }
    /// A series the service issued: (code -> type, year, establishment, contingency, taxpayer).
    struct Series {
        QString code;
        QString taxId;
        QString documentType;
        int year = 0;
        QString establishment;
        bool contingency = false;
        QDateTime created;
    };
    [[nodiscard]] QMap<QString, Series> series() const { return m_series; }
    /// Issues a series as solicitarSerie would (tests that start from a configured shop).
    QString issueSeries(const QString &taxId, const QString &documentType, int year, const QString &establishment,
                        bool contingency);

    /// The answer to one HTTP request (also what the tests call directly).
    [[nodiscard]] HttpResponse handle(const HttpRequest &request);

private:
    struct Pending {
        QString taxId;
        QList<AgtJson> documents;
        bool done = false;
        AgtJson result; ///< statusResult once done
    };
    struct Caller {
        const Taxpayer *taxpayer = nullptr;
        AgtKey key; ///< the key that signed the request
    };

    HttpResponse refuse(int status, const QString &code, const QString &text) const;
    HttpResponse refuse(int status, const QList<std::pair<QString, QString>> &errors) const;
    HttpResponse ok(const AgtJson &body) const;
    /// Checks authentication and the envelope; fills `caller` or returns the refusal.
    std::optional<HttpResponse> checkEnvelope(const HttpRequest &request, const AgtJson &body, Caller &caller);

    HttpResponse registerInvoices(const Caller &caller, const AgtJson &body);
    HttpResponse getStatus(const Caller &caller, const AgtJson &body);
    HttpResponse requestSeries(const Caller &caller, const AgtJson &body);
    HttpResponse listSeries(const Caller &caller, const AgtJson &body);
    HttpResponse getInvoice(const Caller &caller, const AgtJson &body);
    HttpResponse listInvoices(const Caller &caller, const AgtJson &body);

    /// Checks one document and registers it when valid; its entry of documentStatusList.
    AgtJson process(const QString &taxId, const AgtJson &document);
    void finish(Pending &pending);
    [[nodiscard]] bool revoked(const AgtKey &key) const;
    void save() const;
    void load();

    StandInHttp *m_http = nullptr;
    QList<Taxpayer> m_taxpayers;
    QList<AgtKey> m_softwareKeys;
    QList<QByteArray> m_revoked; ///< public PEMs
    QHash<QString, std::pair<QString, QString>> m_invalid;
    Fault m_fault = Fault::None;
    int m_processingMs = 200;
    QString m_stateFile;
    bool m_tls = false;

    QMap<QString, Series> m_series;
    int m_seriesCounter = 0;
    QMap<QString, Registered> m_documents;
    QHash<QString, Pending> m_pending;
    qint64 m_requestCounter = 0;
    QSet<QString> m_submissions;
    QHash<QString, int> m_requestCounts;
    QList<int> m_batchSizes;
};
