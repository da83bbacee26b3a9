// A chain store's counter for the tests: sells rounds tickets of one goods item "A"
// in the shop at argv[1], each paid with amount from the member card at the head
// office named by argv[2..5] (host, port, database, login) and the rest in cash; a
// ticket the card no longer covers is paid in cash alone. argv[9], when given, is the
// store's number. Prints
// "<paid by card> <paid in cash after a refusal> <failed>".
#include "AppGlobals.h"
#include "Checkout.h"
#include "CounterTicket.h"
#include "Database.h"
#include "MemberLedgers.h"
#include "Money.h"
#include "MyDataModule.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 9)
        return 2;
    TMyDataModule module(QString::fromLocal8Bit(argv[1]));
    if (argc > 9)
        App().StoreNumber = QString::fromLocal8Bit(argv[9]);
    App().CurrentUser = {QStringLiteral("1"), QStringLiteral("管理员"), QString(), QStringLiteral("_")};
    Db::ConnectionSpec head;
    head.driver = QStringLiteral("QPSQL");
    head.host = QString::fromLocal8Bit(argv[2]);
    head.port = QString::fromLocal8Bit(argv[3]).toInt();
    head.databaseName = QString::fromLocal8Bit(argv[4]);
    head.user = QString::fromLocal8Bit(argv[5]);
    SetHeadOfficeConnectionProvider([head] { return Db::open(head, QStringLiteral("HeadOffice")); });
    const int rounds = QString::fromLocal8Bit(argv[6]).toInt();
    const QString card = QString::fromLocal8Bit(argv[7]);
    const Money amount = Money::parse(QString::fromLocal8Bit(argv[8])).value_or(Money());

    int paid = 0, cash = 0, failed = 0;
    for (int round = 0; round < rounds; ++round) {
        CounterTicket ticket;
        ticket.AddGoods(*FindGoodsByCode(QStringLiteral("A")));
        const Money total = ticket.BasketTotal.displayed();
        PaymentValues values;
        values.SellNum = ticket.CurrentSellNum;
        values.ZongJinE = values.ShiShouJinE = ticket.BasketTotal.text();
        values.ChuZhiKa = amount.text();
        values.CashDue = values.KeHuFuKuan = (total - amount).text();
        values.HuiYuanKaHao = card;
        values.BenCiJiFen = QStringLiteral("1");
        const SaleCommit byCard = CommitSale(values);
        if (byCard) {
            ++paid;
        } else if (byCard.refusal == QString::fromUtf8(BalanceTooLowText)) {
            values.ChuZhiKa = QStringLiteral("0");
            values.CashDue = values.KeHuFuKuan = ticket.BasketTotal.text();
            values.HuiYuanKaHao.clear();
            values.BenCiJiFen = QStringLiteral("0");
            if (CommitSale(values))
                ++cash;
            else
                ++failed;
        } else {
            ++failed;
        }
        ticket.Forget();
    }
    std::printf("%d %d %d\n", paid, cash, failed);
    return 0;
}
