#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
// Only supplies the status line's text: a status not listed here, such as 201, still goes out with
// its number, followed by the word "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which port() reads back; listen's result is not
    // checked here, so a test asks isListening().
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    QUrl result;
    result.setScheme(QStringLiteral("http"));
    result.setHost(QStringLiteral("127.0.0.1"));
    result.setPort(port());
    // A relative path such as "/send?a=1" replaces the base's path and keeps its scheme, host and
    // port.
    return result.resolved(QUrl(path));
}

void LoopbackHttpServer::addReply(int status, const QByteArray &body, const QByteArray &contentType)
{
    m_replies.enqueue(Reply{status, body, contentType, false});
}

void LoopbackHttpServer::addRedirect(int status, const QUrl &location)
{
    Reply reply{status, QByteArrayLiteral("moved"), QByteArrayLiteral("text/plain"), false};
    reply.location = location.toEncoded();
    m_replies.enqueue(reply);
}

void LoopbackHttpServer::addSilence()
{
    Reply reply;
    reply.silent = true;
    m_replies.enqueue(reply);
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    // qWaitFor processes events between checks, which is what lets onReadyRead run; true once at
    // least count requests are recorded.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

void LoopbackHttpServer::onNewConnection()
{
    // One newConnection signal may cover several connections, so the loop drains all of them.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // On disconnect the socket's partial buffer is dropped, and the socket is deleted later
        // rather than inside its own signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    // A request may arrive in several chunks, so each socket accumulates into its own buffer;
    // operator[] creates an empty one on first use.
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    HttpRequest request;
    // Splitting on '\n' and trimming each line also strips the '\r' of CRLF line endings.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // "GET /a?b=1 HTTP/1.1" gives method "GET" and target "/a?b=1"; value() yields empty arrays
    // for missing parts.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing Content-Length counts as 0. With headerEnd 40 and Content-Length 10, the request
    // is complete at 54 bytes; the 4 is the blank line's "\r\n\r\n".
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;   // the body is still coming
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    m_requests.append(request);

    const Reply reply = m_replies.isEmpty() ? Reply{404, QByteArrayLiteral("no reply scripted"),
                                                    QByteArrayLiteral("text/plain"), false}
                                            : m_replies.dequeue();
    // A silent reply uses up its place in the queue but writes nothing and leaves the socket open,
    // so the client waits until its own timeout.
    if (reply.silent)
        return;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.location.isEmpty())
        response += "Location: " + reply.location + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // Connection: close plus disconnectFromHost makes each connection carry one exchange;
    // disconnectFromHost closes only after the pending write is sent.
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}
