/*
 * Builds one paid sale for the tests: goods are added to a counter ticket one unit at a time, a
 * payment record is filled from the ticket's total, and the sale is committed through the
 * checkout. An optional card is written onto the sale and earns points, and an optional voucher
 * row is reserved for the sale. A refused commit stops the whole run through qFatal instead of
 * returning a half-made sale.
 */
#include "tst_salereturns_sale.h"

#include "AppGlobals.h"
#include "Checkout.h"
#include "CounterTicket.h"
#include "Database.h"

#include <QtGlobal>

QString SellAtCounter(const QList<QPair<QString, int>> &codes, const QString &card, const QString &voucher,
                      const QString &storedValue)
{
    CounterTicket ticket;
    for (const auto &[code, count] : codes) {
        // Each unit is a separate AddGoods call, so a count of 5 adds the same goods five times;
        // FindGoodsByCode is dereferenced unchecked, so every code must name goods already added.
        for (int i = 0; i < count; ++i)
            ticket.AddGoods(*FindGoodsByCode(code));
    }
    PaymentValues v;
    v.SellNum = ticket.CurrentSellNum;
    v.ZongJinE = ticket.BasketTotal.text();
    if (!card.isEmpty()) {
        // The card goes onto the Sell row first, because LoadTicketMember reads the member back
        // from the sale into v, and v.HuiYuanKaHao then drives the points.
        Exec(QStringLiteral("update Sell set HuiYuanKaHao = :C where SellNum = :S"),
             {{QStringLiteral("C"), card}, {QStringLiteral("S"), v.SellNum}});
        LoadTicketMember(v);
        v.BenCiJiFen = ComputeBenCiJiFen(v.HuiYuanKaHao, *Money::parse(v.ZongJinE)).text();
    }
    v.ShiShouJinE = v.ZongJinE;
    if (!voucher.isEmpty()) {
        Exec(QStringLiteral("insert into DaiJinQuan(BianHao, JinE, StateID, State, XiaoFeiUID, SellNum) "
                            "values('Q1', :J, 1, '正在使用', :U, :S)"),
             {{QStringLiteral("J"), voucher.toDouble()},
              {QStringLiteral("U"), App().CurrentUser.UserID.toInt()},
              {QStringLiteral("S"), v.SellNum}});
        v.DaiJinQuan = voucher;
    }
    if (!storedValue.isEmpty())
        v.ChuZhiKa = storedValue;
    // Cash due is what is left of the paid amount after the voucher and stored-value amounts; an
    // empty box is passed through AmountOfBox like a filled one.
    v.CashDue = ComputeCashDue(*Money::parse(v.ShiShouJinE), *AmountOfBox(v.DaiJinQuan, true),
                               *AmountOfBox(v.ChuZhiKa, true))
                    .text();
    // The customer pays exactly the cash due, so the change is always 0.
    v.KeHuFuKuan = v.CashDue;
    v.ZhaoLing = QStringLiteral("0");
    const SaleCommit committed = CommitSale(v);
    if (!committed)
        qFatal("the test sale was not committed: %s", qPrintable(committed.refusal));
    ticket.Forget();
    return v.SellNum;
}
