// Tops up and pays by card for ever in the shop at argv[1]: each round either puts
// money on one of the cards 8001..8005 (now and then takes some off again) or sells
// one cup paid partly from the card, and prints a line after the write returned.
// The member crash test kills this process at random moments.
#include "AppGlobals.h"
#include "Checkout.h"
#include "CounterTicket.h"
#include "Database.h"
#include "MyDataModule.h"
#include "TopUp.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TMyDataModule module(QString::fromLocal8Bit(argv[1]));
    App().CurrentUser = {QStringLiteral("1"), QStringLiteral("管理员"), QString(), QStringLiteral("_")};
    QRandomGenerator random(quint32(QCoreApplication::applicationPid()));
    for (;;) {
        const QString card = QStringLiteral("800%1").arg(1 + random.bounded(5));
        const int kind = random.bounded(10);
        if (kind < 4) {
            const QString amount = QString::number(kind == 0 ? -1 : 1) + QLatin1Char('.') + QString::number(random.bounded(100));
            const Money balance = Money::fromDb(
                ScalarValue(QStringLiteral("select ChuZhi from HuiYuan where CID = :C"), {{QStringLiteral("C"), card}}));
            const TopUpResult result = TopUpCard(Db::connection(), {card, balance.text(), QStringLiteral("会员"), amount});
            if (!result)
                return 1;
            std::printf("top-up %s %s\n", qPrintable(card), qPrintable(result.amount.text()));
        } else {
            CounterTicket ticket;
            ticket.AddGoods(*FindGoodsByCode(QStringLiteral("A")));
            const Money total = ticket.BasketTotal.displayed();
            const Money balance = Money::fromDb(
                ScalarValue(QStringLiteral("select ChuZhi from HuiYuan where CID = :C"), {{QStringLiteral("C"), card}}));
            const Money fromCard = balance.isNegative() ? Money() : (balance < total ? balance : total);
            PaymentValues values;
            values.SellNum = ticket.CurrentSellNum;
            values.ZongJinE = values.ShiShouJinE = ticket.BasketTotal.text();
            values.ChuZhiKa = fromCard.text();
            values.CashDue = values.KeHuFuKuan = (total - fromCard).text();
            values.HuiYuanKaHao = card;
            values.BenCiJiFen = ComputeBenCiJiFen(card, total).text();
            if (!CommitSale(values))
                return 1;
            std::printf("sale %s %s\n", qPrintable(card), qPrintable(values.SellNum));
        }
        std::fflush(stdout);
    }
}
