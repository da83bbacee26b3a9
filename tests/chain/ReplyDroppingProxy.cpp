/*
 * Relays each loopback connection to the PostgreSQL port m_target, entirely on the proxy's own
 * thread, framing the server's replies into whole messages. Once a client's bytes contain the
 * armed text, that connection's replies are held. Each "ready for query" that still reports a
 * transaction is released with the replies before it. The first one reporting idle is discarded
 * with everything held, and both sockets are aborted.
 */
#include "ReplyDroppingProxy.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

// Per-connection state: owned by m_links and freed only by tearDown or cut.
struct ReplyDroppingProxy::Link
{
    QTcpSocket *client = nullptr;
    QTcpSocket *server = nullptr;
    QByteArray toServer;     // sent by the client before the server's side connected
    QByteArray fromServer;   // the server's bytes not yet a whole message
    QByteArray seen;         // the end of what the client sent (the text may span two reads)
    bool startup = true;     // the server may still answer a TLS or GSS request with one byte
    bool holding = false;    // the client sent the armed text: replies are held back
    QByteArray held;
};

ReplyDroppingProxy::ReplyDroppingProxy(quint16 target) : m_target(target)
{
    m_thread.start();
    moveToThread(&m_thread);
    // Blocking, so port() already holds the listening port when the constructor returns.
    QMetaObject::invokeMethod(this, [this] { setUp(); }, Qt::BlockingQueuedConnection);
}

ReplyDroppingProxy::~ReplyDroppingProxy()
{
    // Sockets live on m_thread and must be aborted there before the thread stops.
    QMetaObject::invokeMethod(this, [this] { tearDown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ReplyDroppingProxy::dropReplyAfter(const QByteArray &text, std::function<void()> onSent)
{
    // Runs on the proxy's thread so fromClient never reads m_text mid-update; blocking, so the
    // proxy is armed before the caller sends anything.
    QMetaObject::invokeMethod(
        this,
        [this, text, onSent = std::move(onSent)] {
            m_text = text;
            m_onSent = onSent;
        },
        Qt::BlockingQueuedConnection);
}

void ReplyDroppingProxy::setUp()
{
    m_server = new QTcpServer(this);
    // Port 0 lets the system pick a free port, read back into m_port.
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            auto *link = new Link;
            link->client = client;
            link->server = new QTcpSocket(this);
            m_links.append(link);
            connect(client, &QTcpSocket::readyRead, this, [this, link] { fromClient(link); });
            connect(link->server, &QTcpSocket::readyRead, this, [this, link] { fromServer(link); });
            // Flushes bytes the client sent while the upstream connection was still being made.
            connect(link->server, &QTcpSocket::connected, this, [link] {
                link->server->write(link->toServer);
                link->toServer.clear();
            });
            connect(client, &QTcpSocket::disconnected, link->server, &QTcpSocket::disconnectFromHost);
            connect(link->server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            link->server->connectToHost(QHostAddress::LocalHost, m_target);
        }
    });
}

void ReplyDroppingProxy::tearDown()
{
    for (Link *link : std::as_const(m_links)) {
        link->client->abort();
        link->server->abort();
        link->client->deleteLater();
        link->server->deleteLater();
        delete link;
    }
    m_links.clear();
    delete m_server;
    m_server = nullptr;
}

void ReplyDroppingProxy::fromClient(Link *link)
{
    const QByteArray bytes = link->client->readAll();
    if (!m_text.isEmpty() && !link->holding) {
        link->seen += bytes;
        // Only the first connection whose bytes contain the text is held, because m_text is
        // cleared here, which disarms every other link.
        if (link->seen.contains(m_text)) {
            link->holding = true;
            m_text.clear();
            if (m_onSent)
                m_onSent();
            m_onSent = nullptr;
        } else {
            // Keeps the last m_text.size() bytes so a text split across two reads is still found.
            link->seen = link->seen.right(m_text.size());
        }
    }
    if (link->server->state() == QAbstractSocket::ConnectedState)
        link->server->write(bytes);
    else
        link->toServer += bytes;
}

void ReplyDroppingProxy::fromServer(Link *link)
{
    link->fromServer += link->server->readAll();
    QByteArray &in = link->fromServer;
    qsizetype at = 0;
    QByteArray passed;
    while (true) {
        // A lone 'N' before any framed message is the server declining TLS or GSS, and it has no
        // length field.
        if (link->startup && at < in.size() && in.at(at) == 'N') {
            passed += in.mid(at, 1);   // no TLS or GSS: one byte, then the startup's answer
            ++at;
            continue;
        }
        if (in.size() - at < 5)
            break;
        // Backend message: one type byte, then a big-endian length that counts itself but not the
        // type byte. For example, 'Z' 00 00 00 05 'I' is six bytes with length 5.
        const qsizetype length = qFromBigEndian<quint32>(in.constData() + at + 1);
        if (in.size() - at < 1 + length)
            break;
        link->startup = false;
        const QByteArray message = in.mid(at, 1 + length);
        at += 1 + length;
        if (!link->holding) {
            passed += message;
            continue;
        }
        link->held += message;
        // Only ReadyForQuery ('Z', length 5) ends a held stretch; its status byte is at index 5.
        if (message.at(0) != 'Z' || length != 5)
            continue;
        if (message.at(5) == 'I') {
            // The transaction holding the call has ended: its answer never arrives.
            link->client->write(passed);
            link->client->flush();
            ++m_dropped;
            cut(link);
            return;
        }
        // An answer inside the transaction: it goes on.
        passed += link->held;
        link->held.clear();
    }
    // An incomplete trailing message stays buffered for the next read.
    in.remove(0, at);
    if (!passed.isEmpty())
        link->client->write(passed);
}

void ReplyDroppingProxy::cut(Link *link)
{
    m_links.removeOne(link);
    link->client->abort();
    link->server->abort();
    // deleteLater, because cut runs inside a signal from link->server.
    link->client->deleteLater();
    link->server->deleteLater();
    delete link;
}
