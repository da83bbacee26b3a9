// The store's link to head office over TLS, against the test's PostgreSQL server with
// a certificate authority and a server certificate made here by openssl: verify-full
// passes with the right authority and refuses a wrong one; a mode that requires TLS
// refuses a server that speaks only plain text; the connection dialog's line says
// what protects the link. New set-ups are proposed verify-full.

#include "ChainTestSupport.h"
#include "HeadOfficeLink.h"
#include "MyDataModule.h"
#include "TestFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs openssl in dir; empty on success, else what it said.
QString openssl(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
    return {};
}

// A certificate authority of its own: name.crt and name.key in dir.
QString makeAuthority(const QString &dir, const QString &name)
{
    return openssl(dir, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                         QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".crt")});
}

} // namespace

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
    const QString dir = m_dir.path();
    // The chain's authority signs the server's certificate, made out to 127.0.0.1;
    // another authority signs nothing of it.
    QCOMPARE(makeAuthority(dir, QStringLiteral("chain-ca")), QString());
    QCOMPARE(makeAuthority(dir, QStringLiteral("other-ca")), QString());
    QCOMPARE(openssl(dir, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                           QStringLiteral("-out"), QStringLiteral("server.csr")}),
             QString());
    QFile san(m_dir.filePath(QStringLiteral("san.ext")));
    QVERIFY(san.open(QIODevice::WriteOnly));
    san.write("subjectAltName=IP:127.0.0.1\n");
    san.close();
    QCOMPARE(openssl(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                           QStringLiteral("-CA"), QStringLiteral("chain-ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("chain-ca.key"),
                           QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                           QStringLiteral("san.ext"), QStringLiteral("-out"), QStringLiteral("server.crt")}),
             QString());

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
