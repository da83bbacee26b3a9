#pragma once

#include "Money.h"

#include <QDateTime>
#include <QString>

// One goods item (a ShangPin row) as the stock windows and the counter read it.
struct GoodsItem
{
    qint64 ID = -1;
    QString PIDs;           // category path ",7,3,1,"
    QString PinYin;
    QString Name;
    QString BianHao;
    QString DanWei;
    Money DanJia;
    Money HuiYuanJia;
    Money CuXiaoJia;
    QDateTime EndCuXiaoDt;  // invalid when no promotion was ever set
    Money ChengBenJia;
    double ShuLiang = 0;
    QString BaoZhiQi;
    QString YuDing;         // "是" made to order, else "否"
    QString BeiZhu;
    QString UID;
    QString ChiCun;         // size (cakes)

    bool madeToOrder() const { return YuDing == QStringLiteral("是"); }
    // The promotion runs while its end is not before now.
    bool promotionRunning(const QDateTime &now) const { return EndCuXiaoDt.isValid() && EndCuXiaoDt >= now; }
};
