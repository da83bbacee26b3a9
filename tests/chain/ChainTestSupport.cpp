#include "ChainTestSupport.h"

#include "Clock.h"
#include "SecretStore.h"
#include "TestFixture.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

HeadOfficeLink::Params HeadOfficeParams(const Db::ConnectionSpec &store, int port)
{
    HeadOfficeLink::Params params;
    params.server = QStringLiteral("127.0.0.1:%1").arg(port > 0 ? port : store.port);
    params.database = store.databaseName;
    params.login = store.user;
    params.password = store.password;
    params.sslMode = QStringLiteral("disable");
    return params;
}

PrivateConfig::PrivateConfig()
{
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    SecretStore::SetBackend(SecretStore::Backend::File);
}

PrivateConfig::~PrivateConfig()
{
    SecretStore::SetBackend(SecretStore::Backend::Auto);
    qunsetenv("XDG_CONFIG_HOME");
}

QString LoadHeadOfficeFunctions(const QSqlDatabase &db)
{
    QFile file(QStringLiteral(CORVANE_HEADOFFICE_MIGRATE));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + file.fileName();
    QSqlQuery query(db);
    if (!query.exec(QString::fromUtf8(file.readAll())))
        return query.lastError().text();
    return {};
}

namespace {

Db::ConnectionSpec loginSpec(const QSqlDatabase &owner, const QString &login)
{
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
    const QString login = QStringLiteral("store_") + storeNumber.toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
    Exec(QStringLiteral("SELECT add_store_login(:login, NULL, :b)"),
         {{QStringLiteral("login"), login}, {QStringLiteral("b"), storeNumber}}, owner);
    Exec(QStringLiteral("UPDATE DianPuList SET DianPuName = :n, Flag = :f WHERE DianPuBianHao = :b"),
         {{QStringLiteral("n"), QVariant(QStringLiteral("店") + storeNumber)}, {QStringLiteral("b"), storeNumber}, {QStringLiteral("f"), flag}},
         owner);
    return loginSpec(owner, login);
}

Db::ConnectionSpec AddNewStoreLogin(const QSqlDatabase &owner, const QString &login, QString *number)
{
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
    Exec(QStringLiteral("INSERT INTO Sell(SellNum, ZhiFuShouDuan, HuiYuanKaHao, SellState, CreateDt, Flag) "
                        "VALUES (:SellNum, :Pay, :Card, 100, :CreateDt, 0)"),
         {{QStringLiteral("SellNum"), sellNum},
          {QStringLiteral("Pay"), payment},
          {QStringLiteral("Card"), card},
          {QStringLiteral("CreateDt"), Db::dateTimeText(Clock::now())}});
}

int LocalPending(const QString &table)
{
    return RowCount(table, QStringLiteral("Flag < 1"));
}
