// Completes delivery orders for ever in the shop at argv[1]: takes the open orders
// one after the other, moves each to "配送完成" (settling its balance), then prints
// its number after the write returned. The crash test kills this process at random.
#include "AppGlobals.h"
#include "Database.h"
#include "DeliveryOrders.h"
#include "MyDataModule.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TMyDataModule module(QString::fromLocal8Bit(argv[1]));
    App().CurrentUser = {QStringLiteral("1"), QStringLiteral("管理员"), QString(), QStringLiteral("_")};
    for (;;) {
        const QVariant next = ScalarValue(QStringLiteral("select PeiSongNum from PeiSong where PeiSongStateID < 2 "
                                                         "order by ID limit 1"));
        if (!next.isValid())
            return 0;
        const DeliveryOrders::ChangeResult result =
            DeliveryOrders::ChangeState({.PeiSongNum = next.toString(), .PeiSongStateID = 2,
                                         .PeiSongRen = QStringLiteral("自取")});
        if (!result)
            return 1;
        std::printf("%s\n", qPrintable(next.toString()));
        std::fflush(stdout);
    }
}
