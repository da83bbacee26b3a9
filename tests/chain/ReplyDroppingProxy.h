#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

class QTcpServer;
class QTcpSocket;

// Relays loopback TCP connections to a PostgreSQL server (without TLS), on a thread of
// its own. Once armed with a text (a function's name) it watches what clients send:
// when a client has sent the text, onSent runs (on the proxy's thread, while the
// client waits for its answer), and the server's reply that ends the transaction
// holding that call (the first "ready for query" saying idle) is held back and both
// connections are cut: head office committed, the client never hears of it.
class ReplyDroppingProxy : public QObject
{
public:
    explicit ReplyDroppingProxy(quint16 target);
    ~ReplyDroppingProxy() override;

    quint16 port() const { return m_port; }
    void dropReplyAfter(const QByteArray &text, std::function<void()> onSent = {});
    // Replies dropped so far.
    int dropped() const { return m_dropped; }

private:
    struct Link;
    void setUp();
    void tearDown();
    void fromClient(Link *link);
    void fromServer(Link *link);
    void cut(Link *link);

    QThread m_thread;
    quint16 m_target;
    std::atomic<quint16> m_port{0};
    std::atomic<int> m_dropped{0};
    QTcpServer *m_server = nullptr;
    QList<Link *> m_links;
    QByteArray m_text;                 // armed while not empty
    std::function<void()> m_onSent;
};
