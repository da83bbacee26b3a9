#include "LargeShop.h"

#include "Database.h"

#include <QThread>

LargeShop &LargeShop::instance()
{
    static LargeShop shop;
    return shop;
}

QString LargeShop::codeOf(int i)
{
    return QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0'));
}

LargeShop::LargeShop()
    : m_shop(&LargeShop::generate)
{
}

void LargeShop::generate()
{
    QSqlDatabase db = Db::connection();
    WriteGuard tx(db);
    SqlQuery goods(db);
    goods.prepare(QStringLiteral("insert into ShangPin(ID, PIDs, PinYin, Name, BianHao, DanWei, DanJia, ChengBenJia, "
                                 "ShuLiang, YuDing, ChiCun, Flag) values(:ID, ',1,', 'SP', :Name, :BianHao, '杯', "
                                 ":DanJia, 3, 1000, '否', '', 0)"));
    for (int i = 1; i <= GoodsCount; ++i) {
        goods.bind(QStringLiteral(":ID"), i)
            .bind(QStringLiteral(":Name"), QStringLiteral("商品%1").arg(i))
            .bind(QStringLiteral(":BianHao"), codeOf(i))
            .bind(QStringLiteral(":DanJia"), 5 + i % 40)
            .exec();
    }
    SqlQuery line(db);
    line.prepare(QStringLiteral("insert into SellRecord(SellNum, Name, BianHao, DanJia, ZheKou, ShuLiang, JinE, "
                                "CreateDt, SellState, Flag) values(:SellNum, '商品', :BianHao, 10, 10, 1, 10, "
                                "'2025-06-01 12:00:00', 100, 1)"));
    for (int i = 0; i < SoldLines; ++i) {
        line.bind(QStringLiteral(":SellNum"), QStringLiteral("2025%1").arg(i / 5, 10, 10, QLatin1Char('0')))
            .bind(QStringLiteral(":BianHao"), codeOf(1 + i % GoodsCount))
            .exec();
    }
    tx.commit();
    // The benchmarks start with the log copied into the database file: a copy of
    // the generation's hundreds of megabytes must not run during the first of them.
    // The log file keeps its length, so that commits overwrite it as they do on a
    // till that has been selling for a while.
    for (;;) {
        SqlQuery copy(db);
        copy.exec(QStringLiteral("PRAGMA wal_checkpoint(RESTART)"));
        if (copy.next() && copy.value(0).toInt() == 0)
            break;
        QThread::msleep(20);
    }
}
