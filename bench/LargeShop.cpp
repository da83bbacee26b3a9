#include "LargeShop.h"

#include "Database.h"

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
}
