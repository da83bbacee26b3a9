// Sells for ever in the shop at argv[1]: each round opens a ticket of three lines and
// completes it, then prints the ticket number (after the commit returned). The
// crash-safety test kills this process at random moments.
#include "AppGlobals.h"
#include "Checkout.h"
#include "CounterTicket.h"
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
        CounterTicket ticket;
        for (const char *code : {"A", "B", "A"})
            ticket.AddGoods(*FindGoodsByCode(QLatin1String(code)));
        PaymentValues values;
        values.SellNum = ticket.CurrentSellNum;
        values.ZongJinE = values.ShiShouJinE = values.CashDue = values.KeHuFuKuan = ticket.BasketTotal;
        if (!CommitSale(values))
            return 1;
        std::printf("%s\n", qPrintable(values.SellNum));
        std::fflush(stdout);
    }
}
