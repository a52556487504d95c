#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

/// One HTTP request as the stand-in reads it.
struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; ///< names in lower case
    QByteArray body;
};

/// One answer.
struct HttpResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

/// A small HTTP/1.1 server on one address, with keep-alive and Content-Length bodies, optionally
/// over TLS. It can be told to misbehave the ways a real service does: stop listening, accept and
/// never answer, answer late.
class StandInHttp final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit StandInHttp(Handler handler, QObject *parent = nullptr);
    ~StandInHttp() override;

    /// Serves HTTPS with this certificate and key from the next listen() on.
    void setTls(const QSslCertificate &certificate, const QSslKey &key);

    /// Listens on `address`:`port` (0: a free port). False when it cannot.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    /// Stops listening and drops every open connection: clients then find nobody there.
    void close();
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] quint16 port() const { return m_port; }

    /// Requests are read but never answered (a service that hangs).
    void setHang(bool hang) { m_hang = hang; }
    /// Every answer leaves this many milliseconds after its request arrived.
    void setDelayMs(int ms) { m_delayMs = ms; }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpResponse &response);

    Handler m_handler;
    QTcpServer *m_server = nullptr;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_tls = false;
    quint16 m_port = 0;
    bool m_hang = false;
    int m_delayMs = 0;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
