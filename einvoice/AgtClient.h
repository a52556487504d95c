#pragma once

#include "AgtJson.h"

#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

/// Where the service is and who the shop is to it. The password is never shown or written.
struct AgtEndpoint {
    QUrl baseUrl;       ///< the services' folder: baseUrl + "/registarFactura"...
    QString user;
    QString password;
    int timeoutMs = 10000;
    QString caFile;     ///< PEM certificates to trust besides the system's (a private test service)

    /// Why this endpoint may not be used ("" when it may): no address, or an address reached in
    /// the clear that is not this computer (Basic credentials must never cross a network unencrypted).
    [[nodiscard]] QString problem() const;
};

/// One error of the service: its code and its text.
struct AgtError {
    QString code;
    QString text;
};

/// How one call ended.
struct AgtReply {
    enum class Outcome {
        Ok,          ///< a JSON answer with status 2xx
        Refused,     ///< a JSON answer with status 4xx: the service read the request and said no
        ServerError, ///< status 5xx
        Unreachable, ///< no connection (refused, no route, TLS failure)
        TimedOut,    ///< no answer within the endpoint's time
        Garbage,     ///< an answer that is not the service's JSON
    };
    Outcome outcome = Outcome::Unreachable;
    int httpStatus = 0;
    AgtJson body;
    QList<AgtError> errors; ///< the service's errorList / errorEntry
    QString message;        ///< for the administrator, in Portuguese; never a credential

    [[nodiscard]] bool ok() const { return outcome == Outcome::Ok; }
    /// Whether the service could not be used at all (the shop is then in contingency).
    [[nodiscard]] bool unavailable() const { return outcome != Outcome::Ok && outcome != Outcome::Refused; }
    /// The service's errors as one text: "E01 Credenciais invalidas; E05 ...".
    [[nodiscard]] QString errorText() const;
};

/// The client of the tax authority's electronic invoicing service: JSON bodies POSTed over HTTPS
/// with Basic authentication. Calls are asynchronous on the thread the client lives in; none
/// follows a redirect, and none takes longer than the endpoint's time-out.
class AgtClient final : public QObject {
    Q_OBJECT
public:
    explicit AgtClient(AgtEndpoint endpoint, QObject *parent = nullptr);
    ~AgtClient() override;
    AgtClient(const AgtClient &) = delete;
    AgtClient &operator=(const AgtClient &) = delete;

    using Done = std::function<void(const AgtReply &)>;
    /// Posts `body` to the service and calls `done` once with the outcome.
    void post(const QString &service, const AgtJson &body, Done done);
    /// The same, waiting for the answer in a local event loop (tools, tests, short dialogs).
    [[nodiscard]] AgtReply call(const QString &service, const AgtJson &body);

    [[nodiscard]] const AgtEndpoint &endpoint() const { return m_endpoint; }

    /// Reads a finished reply (exposed for the tests of odd answers).
    [[nodiscard]] static AgtReply readReply(QNetworkReply *reply, bool timedOut);

private:
    AgtEndpoint m_endpoint;
    QNetworkAccessManager *m_network = nullptr;
    QSslConfiguration m_ssl;
};
