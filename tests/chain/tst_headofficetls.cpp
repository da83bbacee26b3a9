// The store's link to head office over TLS, against the test's PostgreSQL server with
// a certificate authority and a server certificate made here by openssl: verify-full
// passes with the right authority and refuses a wrong one; a mode that requires TLS
// refuses a server that speaks only plain text; the connection dialog's line says
// what protects the link. New set-ups are proposed verify-full.

#include "ChainTestSupport.h"
#include "HeadOfficeLink.h"
#include "MyDataModule.h"
#include "TestFixture.h"

#include <QTemporaryDir>
#include <QTest>


class TestHeadOfficeTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void link_data();
    void link();
    void newSetUpProposesVerifyFull();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestShop> m_shop;
    std::unique_ptr<PgDatabase> m_pg;
    Db::ConnectionSpec m_store;
};

void TestHeadOfficeTls::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(MakeTestCertificates(m_dir.path()), QString());

    m_shop = std::make_unique<TestShop>();
    m_pg = std::make_unique<PgDatabase>();
    QVERIFY2(m_pg->isOpen(), qPrintable(m_pg->error()));
    QCOMPARE(LoadHeadOfficeFunctions(m_pg->db()), QString());
    m_store = RegisterStore(m_pg->db(), QStringLiteral("S0001"));
}

void TestHeadOfficeTls::cleanupTestCase()
{
    if (PgServer *server = PgServer::instance(nullptr))
        server->useTls({}, {});
    Db::closeAll();
    m_pg.reset();
    m_shop.reset();
}

void TestHeadOfficeTls::link_data()
{
    QTest::addColumn<bool>("serverTls");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("authority");   // file name in the test's folder; empty: none given
    QTest::addColumn<QString>("shown");       // the dialog's line; empty: the connection is refused
    const QString right = QStringLiteral("chain-ca.crt");
    const QString wrong = QStringLiteral("other-ca.crt");
    QTest::newRow("verify-full, the chain's authority") << true << "verify-full" << right << "服务器证书和名称已验证";
    QTest::newRow("verify-full, another authority") << true << "verify-full" << wrong << QString();
    QTest::newRow("verify-ca, the chain's authority") << true << "verify-ca" << right << "服务器证书已验证，未核对服务器名称";
    QTest::newRow("verify-ca, another authority") << true << "verify-ca" << wrong << QString();
    QTest::newRow("verify-full, a missing authority file") << true << "verify-full" << "no-such.crt" << QString();
    QTest::newRow("require, no authority") << true << "require" << QString() << "但未验证服务器证书";
    QTest::newRow("verify-full, plain-text server") << false << "verify-full" << right << QString();
    QTest::newRow("require, plain-text server") << false << "require" << QString() << QString();
    QTest::newRow("prefer, plain-text server") << false << "prefer" << QString() << "未加密";
}

void TestHeadOfficeTls::link()
{
    QFETCH(bool, serverTls);
    QFETCH(QString, mode);
    QFETCH(QString, authority);
    QFETCH(QString, shown);
    PgServer *server = PgServer::instance(nullptr);
    QVERIFY(server);
    QCOMPARE(serverTls ? server->useTls(m_dir.filePath(QStringLiteral("server.crt")), m_dir.filePath(QStringLiteral("server.key")))
                       : server->useTls({}, {}),
             QString());

    HeadOfficeLink::Params params = HeadOfficeParams(m_store);
    params.sslMode = mode;
    if (!authority.isEmpty())
        params.caFile = m_dir.filePath(authority);
    QString failure;
    HeadOfficeLink::LinkSecurity link;
    const QString name = QStringLiteral("TlsUnderTest");
    try {
        QSqlDatabase db = Db::open(HeadOfficeLink::ConnectionSpec(params), name);
        link = HeadOfficeLink::ReadLinkSecurity(db, mode);
        // Connected as the store, and the store's own row is there.
        QCOMPARE(ScalarValue(QStringLiteral("SELECT count(*) FROM DianPuList"), {}, db).toInt(), 1);
        db.close();
    } catch (const DbError &error) {
        failure = error.text();
    }
    QSqlDatabase::removeDatabase(name);
    if (shown.isEmpty()) {
        QVERIFY2(!failure.isEmpty(), "the connection was not refused");
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(link.encrypted, serverTls);
    QVERIFY2(HeadOfficeLink::LinkSecurityText(link).contains(shown), qPrintable(HeadOfficeLink::LinkSecurityText(link)));
}

void TestHeadOfficeTls::newSetUpProposesVerifyFull()
{
    TestShop shop;
    PrivateConfig config;
    QCOMPARE(HeadOfficeLink::Load().sslMode, QStringLiteral("verify-full"));
    // A set-up that stored its server before TLS modes were offered keeps prefer.
    shop.dm().SetConfigStr(QLatin1String(HeadOfficeLink::KeyServer), QStringLiteral("hq.example.com"), 0);
    QCOMPARE(HeadOfficeLink::Load().sslMode, QStringLiteral("prefer"));
    HeadOfficeLink::Params params = HeadOfficeLink::Load();
    params.sslMode = QStringLiteral("verify-full");
    params.caFile = QStringLiteral("/etc/corvane/chain ca's.crt");
    HeadOfficeLink::Save(params);
    const HeadOfficeLink::Params loaded = HeadOfficeLink::Load();
    QCOMPARE(loaded.sslMode, QStringLiteral("verify-full"));
    QCOMPARE(loaded.caFile, params.caFile);
    QVERIFY(HeadOfficeLink::ConnectionSpec(loaded).options.endsWith(QStringLiteral(";sslrootcert='/etc/corvane/chain ca\\'s.crt'")));
}

QTEST_GUILESS_MAIN(TestHeadOfficeTls)
#include "tst_headofficetls.moc"
