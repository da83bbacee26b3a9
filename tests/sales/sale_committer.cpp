// Sells for ever in the shop at argv[1]: each round opens a ticket of three lines and
// completes it, then prints the ticket number (after the commit returned). The
// crash-safety test kills this process at random moments.
//
// With "scans" as argv[2] it scans instead, as fast as a scanner can: goods A, B, C
// and D in turn onto a ticket, "<ticket> <code> <units of the code on the ticket>"
// printed after each scan returned; every ninth scan completes the ticket, every
// thirteenth leaves it open and starts the next one.
#include "AppGlobals.h"
#include "Checkout.h"
#include "CounterTicket.h"
#include "MyDataModule.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdio>

namespace {

int sell()
{
    for (;;) {
        CounterTicket ticket;
        for (const char *code : {"A", "B", "A"})
            ticket.AddGoods(*FindGoodsByCode(QLatin1String(code)));
        PaymentValues values;
        values.SellNum = ticket.CurrentSellNum;
        values.ZongJinE = values.ShiShouJinE = values.CashDue = values.KeHuFuKuan = ticket.BasketTotal.text();
        if (!CommitSale(values))
            return 1;
        std::printf("%s\n", qPrintable(values.SellNum));
        std::fflush(stdout);
    }
}

int scan()
{
    const char *const codes[] = {"A", "B", "C", "D"};
    CounterTicket ticket;
    QHash<QString, int> units;
    for (long n = 1;; ++n) {
        const QString code = QLatin1String(codes[n % 4]);
        const std::optional<GoodsItem> goods = FindGoodsByCode(code);
        if (!goods || !ticket.AddGoods(*goods).added)
            return 1;
        std::printf("%s %s %d\n", qPrintable(ticket.CurrentSellNum), qPrintable(code), ++units[code]);
        std::fflush(stdout);
        if (n % 9 == 0) {
            PaymentValues values;
            values.SellNum = ticket.CurrentSellNum;
            values.ZongJinE = values.ShiShouJinE = values.CashDue = values.KeHuFuKuan = ticket.BasketTotal.text();
            if (!CommitSale(values))
                return 1;
        }
        if (n % 9 == 0 || n % 13 == 0) {
            ticket.Forget();
            units.clear();
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TMyDataModule module(QString::fromLocal8Bit(argv[1]));
    App().CurrentUser = {QStringLiteral("1"), QStringLiteral("管理员"), QString(), QStringLiteral("_")};
    return argc > 2 && qstrcmp(argv[2], "scans") == 0 ? scan() : sell();
}
