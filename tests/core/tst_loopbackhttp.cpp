// The loopback HTTP server of the test fixture, driven by Qt's own HTTP client as
// the text-message gateway will be.

#include "LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestLoopbackHttp : public QObject
{
    Q_OBJECT

private slots:
    void scriptedRepliesAndRecordedRequests();
};

void TestLoopbackHttp::scriptedRepliesAndRecordedRequests()
{
    // The server listens on the loopback address once it is constructed.
    LoopbackHttpServer server;
    QVERIFY(server.isListening());
    QCOMPARE(server.url().host(), QStringLiteral("127.0.0.1"));
    // Scripted replies are used in order, one per request: 200 with the UTF-8 body, then 503.
    server.addReply(200, QStringLiteral("发送成功").toUtf8());
    server.addReply(503, QByteArrayLiteral("busy"));

    QNetworkAccessManager manager;
    // Sends a GET when body is null, otherwise a form-encoded POST. It waits up to five seconds
    // and returns status -1 with an empty body on timeout; the unique_ptr deletes the reply on
    // every return.
    const auto fetch = [&manager](const QUrl &url, const QByteArray &body = {}) {
        QNetworkRequest request(url);
        std::unique_ptr<QNetworkReply> reply;
        if (body.isNull()) {
            reply.reset(manager.get(request));
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
            reply.reset(manager.post(request, body));
        }
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // isFinished is checked first because a reply that has already finished will not emit
        // finished again for the spy.
        if (!reply->isFinished() && !finished.wait(5000))
            return qMakePair(-1, QByteArray());
        return qMakePair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
    };

    QUrl send = server.url(QStringLiteral("/sms/send"));
    // The query is given percent-encoded; the recorded request is compared decoded below.
    send.setQuery(QStringLiteral("to=13800000000&text=%E5%8F%96%E8%B4%A7"));
    const auto first = fetch(send);
    QCOMPARE(first.first, 200);
    QCOMPARE(QString::fromUtf8(first.second), QStringLiteral("发送成功"));

    const auto second = fetch(server.url(QStringLiteral("/sms/send")), QByteArrayLiteral("to=1&text=2"));
    QCOMPARE(second.first, 503);
    QCOMPARE(second.second, QByteArrayLiteral("busy"));

    // Nothing scripted any more: 404.
    QCOMPARE(fetch(server.url(QStringLiteral("/other"))).first, 404);

    // Waits until all three requests are recorded before reading the list.
    QVERIFY(server.waitForRequests(3));
    const QList<HttpRequest> &requests = server.requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0).method, QByteArrayLiteral("GET"));
    QCOMPARE(requests.at(0).url().path(), QStringLiteral("/sms/send"));
    QCOMPARE(requests.at(0).url().query(QUrl::FullyDecoded), QStringLiteral("to=13800000000&text=取货"));
    QCOMPARE(requests.at(1).method, QByteArrayLiteral("POST"));
    QCOMPARE(requests.at(1).body, QByteArrayLiteral("to=1&text=2"));
    // Header names are looked up in lower case.
    QCOMPARE(requests.at(1).headers.value("content-type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    // target is the raw request target as sent: the path, with no host.
    QCOMPARE(requests.at(2).target, QByteArrayLiteral("/other"));
}

QTEST_GUILESS_MAIN(TestLoopbackHttp)
#include "tst_loopbackhttp.moc"
