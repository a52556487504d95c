/*
 * Runs a small HTTP/1.1 server over Qt sockets, in plain TCP or TLS, and hands each complete
 * request to the handler given at construction. listen() builds a fresh server, and accept() gives
 * each new connection its own byte buffer in m_buffers. readFrom() gathers bytes until a whole
 * request is there, then answers it at once, answers it after m_delayMs, or drops it when told to
 * hang. close() tears down the server and every tracked socket, so clients find nobody listening.
 */
#include "StandInHttp.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qsizetype MaxHeaderBytes = 64 * 1024;
constexpr qsizetype MaxBodyBytes = 32 * 1024 * 1024;

// Codes not listed still get a reason phrase, so 418 goes out as "HTTP/1.1 418 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

StandInHttp::StandInHttp(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler)) {}

StandInHttp::~StandInHttp() { close(); }

void StandInHttp::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
    m_tls = true;
}

bool StandInHttp::listen(const QHostAddress &address, quint16 port)
{
    // A second listen() first drops the old server and its connections, so only one server is ever
    // live.
    close();
    if (m_tls) {
        auto *ssl = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(m_certificate);
        config.setPrivateKey(m_key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(config);
        m_server = ssl;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &StandInHttp::accept);
    // An explicit port always wins; port 0 reuses the last bound port when there is one. For
    // example, a first listen(0) binds 54321, and after close() a second listen(0) asks for 54321
    // again, so clients keep their URL across a stop and start.
    if (!m_server->listen(address, port == 0 && m_port != 0 ? m_port : port)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_port = m_server->serverPort();
    return true;
}

void StandInHttp::close()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    // Copies the keys before clearing. Disconnecting each socket from this stops its disconnected
    // lambda from touching m_buffers while the sockets are aborted. deleteLater is used because a
    // socket may still be inside one of its own signals.
    const QList<QTcpSocket *> sockets = m_buffers.keys();
    m_buffers.clear();
    for (QTcpSocket *s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

bool StandInHttp::isListening() const { return m_server && m_server->isListening(); }

void StandInHttp::accept()
{
    // Drains every pending connection in one call, because one signal can stand for several
    // connections.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void StandInHttp::readFrom(QTcpSocket *socket)
{
    // A socket dropped by close() or by its disconnect is no longer in m_buffers, so late data
    // from it is ignored.
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Loops so that several requests arriving in one read are each handled, and any bytes left
    // over stay buffered.
    while (true) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (buffer.size() > MaxHeaderBytes)
                socket->abort();
            return;
        }
        HttpRequest request;
        // Splits on '\n' and trims each line, which also strips the '\r' of CRLF.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3) {
            answer(socket, {400, R"({"errorList":[{"idError":"E02","descriptionError":"Pedido HTTP mal formado"}]})"});
            socket->disconnectFromHost();
            return;
        }
        request.method = first[0];
        request.path = first[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or starting with one, are skipped; a repeated header keeps
            // its last value.
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        bool ok = true;
        // A missing Content-Length counts as an empty body. A non-numeric, negative or too large
        // value gets a 413 and the connection is closed.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong(&ok);
        if (!ok || length < 0 || length > MaxBodyBytes) {
            answer(socket, {413, R"({"errorList":[{"idError":"E02","descriptionError":"Pedido demasiado grande"}]})"});
            socket->disconnectFromHost();
            return;
        }
        // For example, headers ending at offset 100 with Content-Length 20 need 124 buffered
        // bytes: 100, plus 4 for the blank line, plus 20.
        if (buffer.size() < headerEnd + 4 + length)
            return; // the rest of the body is still on its way
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // When hanging, the request is still taken out of the buffer but never answered, and the
        // connection stays open.
        if (m_hang)
            continue;
        const HttpResponse response = m_handler(request);
        // The response is computed now and only sent later. The QPointer catches a deleted socket,
        // and the m_buffers check catches one dropped by close().
        if (m_delayMs > 0) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(m_delayMs, this, [this, guard, response] {
                if (guard && m_buffers.contains(guard))
                    answer(guard, response);
            });
        } else {
            answer(socket, response);
        }
    }
}

void StandInHttp::answer(QTcpSocket *socket, const HttpResponse &response)
{
    // Content-Length always comes from the body, and keep-alive is announced even on error answers
    // that are followed by a disconnect.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += response.body;
    socket->write(out);
}
