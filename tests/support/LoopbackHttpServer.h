#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// One request as the server received it.
struct HttpRequest
{
    QByteArray method;                  // "GET"
    QByteArray target;                  // path and query as sent: "/send?to=138…"
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QUrl url() const { return QUrl::fromEncoded(target); }
};

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of code that calls a
// web service: it answers each request with the next scripted reply (404 when none
// is left), records every request, and closes the connection after each reply.
// Runs on the thread that owns it: the test waits with waitForRequests().
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    // http://127.0.0.1:<port> + path
    QUrl url(const QString &path = QStringLiteral("/")) const;

    void addReply(int status, const QByteArray &body,
                  const QByteArray &contentType = QByteArrayLiteral("text/plain; charset=utf-8"));
    // The next request is answered with a redirect (301, 302, 307, 308) to location.
    void addRedirect(int status, const QUrl &location);
    // The next request gets no answer at all (the connection stays open), for timeouts.
    void addSilence();

    const QList<HttpRequest> &requests() const { return m_requests; }
    // Runs the event loop until count requests have arrived or timeoutMs passed.
    bool waitForRequests(int count, int timeoutMs = 5000);

private:
    struct Reply
    {
        int status = 404;
        QByteArray body;
        QByteArray contentType;
        bool silent = false;
        QByteArray location;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer *m_server;
    QQueue<Reply> m_replies;
    QList<HttpRequest> m_requests;
    QMap<QTcpSocket *, QByteArray> m_pending;
};
