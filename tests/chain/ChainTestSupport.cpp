/*
 * Helpers for chain tests against a PostgreSQL head office: connection parameters and per-store
 * login specs, throwaway certificates made with the openssl command, an isolated config directory
 * with a file-based secret store, loading of the head-office SQL functions, and direct inserts of
 * local rows. Functions that can fail return an empty string on success and an error text
 * otherwise. The row helpers write through Db::connection() with CreateDt from Clock::now(), so a
 * fixed clock gives predictable timestamps.
 */
#include "ChainTestSupport.h"

#include "Clock.h"
#include "SecretStore.h"
#include "TestFixture.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

HeadOfficeLink::Params HeadOfficeParams(const Db::ConnectionSpec &store, int port)
{
    HeadOfficeLink::Params params;
    // The host is always the loopback address; a positive port replaces the store's own port, and
    // zero or negative keeps it.
    params.server = QStringLiteral("127.0.0.1:%1").arg(port > 0 ? port : store.port);
    params.database = store.databaseName;
    params.login = store.user;
    params.password = store.password;
    // TLS is turned off for these parameters.
    params.sslMode = QStringLiteral("disable");
    return params;
}

namespace {

// Runs openssl in dir; empty on success, else what it said.
QString openssl(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // Merged channels put openssl's error output into the text returned on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Fails when openssl runs past 60 seconds, crashes or exits nonzero; the message lists the
    // arguments and what it printed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
    return {};
}

// A certificate authority of its own: name.crt and name.key in dir.
QString makeAuthority(const QString &dir, const QString &name)
{
    // A self-signed P-256 certificate valid for two days, with an unencrypted key, written into
    // dir.
    return openssl(dir, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                         QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".crt")});
}

} // namespace

QString MakeTestCertificates(const QString &dir)
{
    // The chain's authority signs head office's certificate; another one signs nothing of it.
    for (const char *authority : {"chain-ca", "other-ca"}) {
        const QString failure = makeAuthority(dir, QLatin1String(authority));
        if (!failure.isEmpty())
            return failure;
    }
    // Key and signing request for the server, named for the loopback address.
    QString failure = openssl(dir, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                    QStringLiteral("-out"), QStringLiteral("server.csr")});
    if (!failure.isEmpty())
        return failure;
    QFile san(dir + QStringLiteral("/san.ext"));
    // The extension file adds the loopback address as a subject alternative name to the signed
    // certificate.
    if (!san.open(QIODevice::WriteOnly) || san.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return QStringLiteral("cannot write ") + san.fileName();
    san.close();
    // Signs the server request with chain-ca, so other-ca stays unrelated to the server
    // certificate; -CAcreateserial writes a serial file in dir.
    return openssl(dir, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                         QStringLiteral("-CA"), QStringLiteral("chain-ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("chain-ca.key"),
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                         QStringLiteral("san.ext"), QStringLiteral("-out"), QStringLiteral("server.crt")});
}

PrivateConfig::PrivateConfig()
{
    // Points the config home at this object's own directory and makes secrets go to files there.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    SecretStore::SetBackend(SecretStore::Backend::File);
}

PrivateConfig::~PrivateConfig()
{
    // Sets the backend back to Auto and removes the variable altogether, whatever it held before
    // construction.
    SecretStore::SetBackend(SecretStore::Backend::Auto);
    qunsetenv("XDG_CONFIG_HOME");
}

QString LoadHeadOfficeFunctions(const QSqlDatabase &db)
{
    QFile file(QStringLiteral(CORVANE_HEADOFFICE_MIGRATE));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + file.fileName();
    QSqlQuery query(db);
    // The whole file is sent as one statement text; the error text of the driver is returned on
    // failure.
    if (!query.exec(QString::fromUtf8(file.readAll())))
        return query.lastError().text();
    return {};
}

namespace {

Db::ConnectionSpec loginSpec(const QSqlDatabase &owner, const QString &login)
{
    // Only the login name changes between specs; host, port and database come from the owner's
    // connection, and no password is set.
    Db::ConnectionSpec spec;
    spec.driver = QStringLiteral("QPSQL");
    spec.host = owner.hostName();
    spec.port = owner.port();
    spec.databaseName = owner.databaseName();
    spec.user = login;
    spec.options = QStringLiteral("connect_timeout=10");
    return spec;
}

} // namespace

Db::ConnectionSpec RegisterStore(const QSqlDatabase &owner, const QString &storeNumber, int flag)
{
    // The login is "store_" plus the lowercased number with hyphens as underscores, e.g. "SH-01"
    // gives "store_sh_01".
    const QString login = QStringLiteral("store_") + storeNumber.toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
    Exec(QStringLiteral("SELECT add_store_login(:login, NULL, :b)"),
         {{QStringLiteral("login"), login}, {QStringLiteral("b"), storeNumber}}, owner);
    // Names the store 店 plus its number and sets its Flag on the DianPuList row the login function
    // created.
    Exec(QStringLiteral("UPDATE DianPuList SET DianPuName = :n, Flag = :f WHERE DianPuBianHao = :b"),
         {{QStringLiteral("n"), QVariant(QStringLiteral("店") + storeNumber)}, {QStringLiteral("b"), storeNumber}, {QStringLiteral("f"), flag}},
         owner);
    return loginSpec(owner, login);
}

Db::ConnectionSpec AddNewStoreLogin(const QSqlDatabase &owner, const QString &login, QString *number)
{
    // Without a number argument the head office assigns one, which is handed back through number
    // when it is not null.
    const QString given = ScalarValue(QStringLiteral("SELECT add_store_login(:login, NULL)"),
                                      {{QStringLiteral("login"), login}}, owner)
                              .toString();
    if (number)
        *number = given;
    return loginSpec(owner, login);
}

qint64 AddLog(const QString &text, int flag)
{
    return Db::InsertReturningId(Db::connection(),
                                 QStringLiteral("INSERT INTO RiZhi(MiaoShu, CreateDt, Flag) VALUES (:MiaoShu, :CreateDt, :Flag)"),
                                 {{QStringLiteral("MiaoShu"), QVariant(text)},
                                  {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
                                  {QStringLiteral("Flag"), flag}});
}

// The code is "B-" plus the name and the amount is qty × price, e.g. 2 × 12 = 24; year, month and
// day columns are fixed while CreateDt follows the clock.
qint64 AddSoldLine(const QString &sellNum, const QString &name, double qty, double price, int flag)
{
    return Db::InsertReturningId(
        Db::connection(),
        QStringLiteral("INSERT INTO SellRecord(SellNum, Name, BianHao, DanJia, DanWei, ZheKou, ShuLiang, JinE, Seller, "
                       "Nian, Yue, Ri, CreateDt, \"Check\", Flag) VALUES (:SellNum, :Name, :BianHao, :DanJia, '杯', 10, "
                       ":ShuLiang, :JinE, '管理员', 2026, 12, 13, :CreateDt, 1, :Flag)"),
        {{QStringLiteral("SellNum"), sellNum},
         {QStringLiteral("Name"), name},
         {QStringLiteral("BianHao"), QVariant(QStringLiteral("B-") + name)},
         {QStringLiteral("DanJia"), price},
         {QStringLiteral("ShuLiang"), qty},
         {QStringLiteral("JinE"), qty * price},
         {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())},
         {QStringLiteral("Flag"), flag}});
}

void AddTicket(const QString &sellNum, const QString &payment, const QString &card)
{
    // Every ticket is stored as a completed sale with state 100 and Flag 0.
    Exec(QStringLiteral("INSERT INTO Sell(SellNum, ZhiFuShouDuan, HuiYuanKaHao, SellState, CreateDt, Flag) "
                        "VALUES (:SellNum, :Pay, :Card, 100, :CreateDt, 0)"),
         {{QStringLiteral("SellNum"), sellNum},
          {QStringLiteral("Pay"), payment},
          {QStringLiteral("Card"), card},
          {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())}});
}

int LocalPending(const QString &table)
{
    // Rows with Flag below 1 count as pending.
    return RowCount(table, QStringLiteral("Flag < 1"));
}
