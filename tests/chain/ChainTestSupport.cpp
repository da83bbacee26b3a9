#include "ChainTestSupport.h"

#include "Clock.h"
#include "TestFixture.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

HeadOfficeLink::Params HeadOfficeParams(const PgDatabase &pg, int port)
{
    HeadOfficeLink::Params params;
    params.server = QStringLiteral("127.0.0.1:%1").arg(port > 0 ? port : pg.spec().port);
    params.database = pg.name();
    params.login = pg.spec().user;
    params.password = pg.spec().password;
    params.sslMode = QStringLiteral("disable");
    return params;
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

void RegisterStore(const QSqlDatabase &db, const QString &storeNumber, int flag)
{
    Exec(QStringLiteral("INSERT INTO DianPuList(DianPuName, DianPuBianHao, Flag) VALUES (:n, :b, :f)"),
         {{QStringLiteral("n"), QVariant(QStringLiteral("店") + storeNumber)}, {QStringLiteral("b"), storeNumber}, {QStringLiteral("f"), flag}},
         db);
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
