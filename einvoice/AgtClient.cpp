/*
 * Sends JSON requests with HTTP Basic credentials to a configured web service and turns each
 * answer into an AgtReply with an outcome, a message and an error list. post() checks the endpoint
 * first, builds the request and arms a timeout and a size limit on the reply. When the reply
 * finishes, readReply sorts it into an outcome and the callback receives the result. call() wraps
 * post() in a local event loop for callers that wait. Redirects are never followed, and a
 * configured CA file adds its certificates to the default ones.
 */
#include "AgtClient.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>

namespace {

/// Larger answers are not the service's.
constexpr qint64 MaxAnswerBytes = 16 * 1024 * 1024;

bool isThisComputer(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Collects errors from each errorList entry and from a single errorEntry. An object is read from
// idError/descriptionError, and falls back to code/message only when both are empty. A non-blank
// string becomes an error with no code. Anything else is skipped, including an object whose four
// fields are all empty.
void readErrors(const AgtJson &body, QList<AgtError> &errors)
{
    const auto add = [&errors](const AgtJson &e) {
        if (e.isObject()) {
            AgtError err{e["idError"].string(), e["descriptionError"].string()};
            if (err.code.isEmpty() && err.text.isEmpty()) {
                err.code = e["code"].string();
                err.text = e["message"].string();
            }
            if (!err.code.isEmpty() || !err.text.isEmpty())
                errors << err;
        } else if (e.isString() && !e.string().trimmed().isEmpty()) {
            errors << AgtError{QString(), e.string()};
        }
    };
    const AgtJson &list = body["errorList"];
    for (qsizetype i = 0; i < list.size(); ++i)
        add(list.at(i));
    if (body.contains(QStringLiteral("errorEntry")))
        add(body["errorEntry"]);
}

} // namespace

QString AgtEndpoint::problem() const
{
    if (!baseUrl.isValid() || baseUrl.host().isEmpty())
        return QStringLiteral("Falta o endereco do servico da AGT (definicao EInvoice/Url).");
    // Credentials inside the URL are refused, so the login comes only from the user and password
    // settings.
    if (!baseUrl.userInfo().isEmpty())
        return QStringLiteral("O endereco do servico da AGT nao pode levar utilizador nem senha: use as definicoes "
                              "EInvoice/User e EInvoice/Password.");
    const QString scheme = baseUrl.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    // Plain http is accepted only toward this computer; http to any other host, or any other
    // scheme, gets the message below.
    if (scheme == QLatin1String("http") && isThisComputer(baseUrl))
        return {};
    return QStringLiteral("O endereco do servico da AGT tem de ser https:// (as credenciais nao podem passar pela "
                          "rede sem cifra).");
}

QString AgtReply::errorText() const
{
    QStringList parts;
    for (const AgtError &e : errors)
        parts << (e.code.isEmpty() ? e.text : e.code + QLatin1Char(' ') + e.text);
    return parts.join(QStringLiteral("; "));
}

AgtClient::AgtClient(AgtEndpoint endpoint, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_network(new QNetworkAccessManager(this)),
      m_ssl(QSslConfiguration::defaultConfiguration())
{
    // Redirects are set to manual here and again on each request, so a 3xx answer reaches
    // readReply instead of being followed.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (!m_endpoint.caFile.isEmpty()) {
        QList<QSslCertificate> cas = m_ssl.caCertificates();
        cas << QSslCertificate::fromPath(m_endpoint.caFile, QSsl::Pem);
        m_ssl.setCaCertificates(cas);
    }
}

AgtClient::~AgtClient() = default;

void AgtClient::post(const QString &service, const AgtJson &body, Done done)
{
    const QString problem = m_endpoint.problem();
    if (!problem.isEmpty()) {
        AgtReply r;
        r.outcome = AgtReply::Outcome::Unreachable;
        r.message = problem;
        // The callback is delivered through the event loop, like a network answer, so done does
        // not run before post() returns.
        QTimer::singleShot(0, this, [done = std::move(done), r] { done(r); });
        return;
    }
    QUrl url = m_endpoint.baseUrl;
    QString path = url.path();
    // Example: base path "/api" or "/api/" with service "send" both give "/api/send".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + service);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Authorization",
                         "Basic " + (m_endpoint.user + QLatin1Char(':') + m_endpoint.password).toUtf8().toBase64());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        request.setSslConfiguration(m_ssl);

    QNetworkReply *reply = m_network->post(request, body.toCompact());
    // The timer is a child of the reply, so it is destroyed along with the reply.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    // This flag is shared by the timeout slot and the finished slot, so readReply can tell an
    // abort by the timer from other failures.
    auto timedOut = std::make_shared<bool>(false);
    connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(m_endpoint.timeoutMs);
    // An answer that grows past MaxAnswerBytes is aborted. The abort still ends in finished, and
    // readReply sorts it out.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, timedOut, done = std::move(done)] {
        AgtReply r = readReply(reply, *timedOut);
        if (r.outcome == AgtReply::Outcome::TimedOut)
            r.message = QStringLiteral("O servico da AGT nao respondeu em %1 s.").arg(m_endpoint.timeoutMs / 1000.0);
        // deleteLater rather than delete, because the reply is still emitting finished.
        reply->deleteLater();
        done(r);
    });
}

AgtReply AgtClient::call(const QString &service, const AgtJson &body)
{
    AgtReply result;
    QEventLoop loop;
    // The flag keeps exec() from waiting for a quit that already happened if done ran before the
    // loop started.
    bool finished = false;
    post(service, body, [&](const AgtReply &r) {
        result = r;
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
    return result;
}

AgtReply AgtClient::readReply(QNetworkReply *reply, bool timedOut)
{
    AgtReply r;
    r.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // A timeout takes precedence over any status or error that the aborted reply carries.
    if (timedOut) {
        r.outcome = AgtReply::Outcome::TimedOut;
        r.message = QStringLiteral("O servico da AGT nao respondeu a tempo.");
        return r;
    }
    // No HTTP status means no answer was read. A cancel that the timer did not cause, such as the
    // size limit, counts as invalid data; every other failure counts as unreachable.
    if (r.httpStatus == 0) {
        r.outcome = error == QNetworkReply::OperationCanceledError ? AgtReply::Outcome::Garbage
                                                                    : AgtReply::Outcome::Unreachable;
        r.message = r.outcome == AgtReply::Outcome::Garbage
                        ? QStringLiteral("O servico da AGT respondeu com dados invalidos.")
                        : QStringLiteral("Nao foi possivel ligar ao servico da AGT (%1).").arg(reply->errorString());
        return r;
    }
    const QByteArray bytes = reply->readAll();
    // A server error keeps its outcome even when the body is not JSON; errors found in a JSON
    // object body are added to the message.
    if (r.httpStatus >= 500) {
        r.outcome = AgtReply::Outcome::ServerError;
        if (std::optional<AgtJson> body = AgtJson::parse(bytes); body && body->isObject())
            readErrors(*body, r.errors);
        r.message = QStringLiteral("O servico da AGT falhou (HTTP %1).").arg(r.httpStatus);
        if (!r.errors.isEmpty())
            r.message += QLatin1Char(' ') + r.errorText();
        return r;
    }
    QString parseError;
    std::optional<AgtJson> body = AgtJson::parse(bytes, &parseError);
    // Below 400, only 2xx passes, so a 1xx or 3xx status is invalid data. So is any body that is
    // not a JSON object, a 4xx one included, which is then not reported as a refusal.
    if (!body || !body->isObject() || (r.httpStatus < 400 && (r.httpStatus < 200 || r.httpStatus >= 300))) {
        r.outcome = AgtReply::Outcome::Garbage;
        r.message = QStringLiteral("O servico da AGT respondeu com dados invalidos (HTTP %1).").arg(r.httpStatus);
        return r;
    }
    r.body = std::move(*body);
    readErrors(r.body, r.errors);
    // Example: HTTP 422 with one error "E2 missing" gives a message ending in ": E2 missing"; with
    // no errors it ends in ".".
    if (r.httpStatus >= 400) {
        r.outcome = AgtReply::Outcome::Refused;
        r.message = QStringLiteral("O servico da AGT recusou o pedido (HTTP %1)").arg(r.httpStatus);
        r.message += r.errors.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + r.errorText();
        return r;
    }
    // A 2xx answer is Ok even when its body lists errors; those remain in r.errors.
    r.outcome = AgtReply::Outcome::Ok;
    return r;
}
