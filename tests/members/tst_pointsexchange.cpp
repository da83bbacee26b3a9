/*
 * Checks how points are earned at checkout and taken off a card by an exchange, calling the point
 * functions directly and reading the results back with SQL. For earned points, the shop's
 * NumberFormat and PointsRate are set, ComputeBenCiJiFen gives the sale's points, and a committed
 * sale must store them on the ticket and add them to the card. For exchanges, ExchangePoints
 * receives a connection plus the dialog's card, shown points, points to use, remark and name. It
 * returns a refusal and the box to select, or a message after writing JiFenDuiHuanRecord and a
 * RiZhi line. The same call is repeated on each database dialect, and the exchange dialog is
 * driven through two OK clicks.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Checkout.h"
#include "Clock.h"
#include "Controls.h"
#include "Database.h"
#include "PgServer.h"
#include "PointsExchange.h"
#include "TestFixture.h"
#include "Unit_JiFenDuiHuan.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

// Points: earned at checkout as the shop's number format rounds them, and taken
// off a card by an exchange that leaves its record.
class tst_PointsExchange : public QObject
{
    Q_OBJECT

private slots:
    void earned_data();
    void earned();
    void exchange_data();
    void exchange();
    // AddDialectRows supplies the data rows that DIALECT_DATABASE reads in the test.
    void exchangeWhereMembersLive_data() { AddDialectRows(); }
    void exchangeWhereMembersLive();
    void dialogNeedsTheCardAgain();
};

void tst_PointsExchange::earned_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("points");
    // Expected points are total × rate in the format's decimals with halves rounded up. For
    // example, 12.35 gives 12.4, and 2.25 × 0.5 = 1.125 gives 1.13.
    QTest::newRow("0.# rounds down") << "0.#" << 1.0 << "12.34" << "12.3";
    QTest::newRow("0.# rounds half up") << "0.#" << 1.0 << "12.36" << "12.4";
    QTest::newRow("0.# on a half") << "0.#" << 1.0 << "12.35" << "12.4";
    QTest::newRow("0.## keeps two") << "0.##" << 1.0 << "12.34" << "12.34";
    QTest::newRow("0.## on a half") << "0.##" << 0.5 << "2.25" << "1.13";
    // 35.8 × 0.1 = 3.58, which shows as 3.6 with one decimal.
    QTest::newRow("rate below one") << "0.#" << 0.1 << "35.8" << "3.6";
    QTest::newRow("rate above one") << "0.##" << 2.0 << "10.005" << "20.01";
}

// The points of a sale: the basket total before rounding down, times the rate,
// in the number format; they reach the card and the ticket in the sale's write.
void tst_PointsExchange::earned()
{
    QFETCH(QString, format);
    QFETCH(double, rate);
    QFETCH(QString, total);
    QFETCH(QString, points);
    TestShop shop;
    App().NumberFormat = format;
    App().PointsRate = rate;
    // A blank card earns 0 points whatever the total.
    QCOMPARE(ComputeBenCiJiFen(QStringLiteral(" "), *Money::parse(total)).text(), QStringLiteral("0"));
    const Points earned = ComputeBenCiJiFen(QStringLiteral("8001"), *Money::parse(total));
    QCOMPARE(earned.text(), points);

    AddMember({.CID = QStringLiteral("8001"), .JiFen = 5});
    AddTicket({.SellNum = QStringLiteral("T1"), .lines = {TicketLine{.DanJia = 1}}});
    PaymentValues sale;
    sale.SellNum = QStringLiteral("T1");
    sale.ZongJinE = total;
    sale.ShiShouJinE = Money::parse(total)->wholeYuan().text();   // "抹零" does not lower the points
    sale.CashDue = sale.KeHuFuKuan = sale.ShiShouJinE;
    sale.HuiYuanKaHao = QStringLiteral("8001");
    // YuanShiJiFen is the card's 5 points before the sale; the commit adds BenCiJiFen to them.
    sale.YuanShiJiFen = QStringLiteral("5");
    sale.BenCiJiFen = earned.text();
    QVERIFY(CommitSale(sale));
    // Sell.JiFen stores this sale's points, while LeiJiJiFen and the card's JiFen hold the running
    // total 5 + earned.
    const QVariantMap ticket = FirstRow(QStringLiteral("select JiFen, LeiJiJiFen from Sell"));
    QCOMPARE(Points::fromDb(ticket.value(QStringLiteral("JiFen"))).text(), points);
    QCOMPARE(Points::fromDb(ticket.value(QStringLiteral("LeiJiJiFen"))), Points::fromYuan(5) + earned);
    QCOMPARE(Points::fromDb(ScalarValue(QStringLiteral("select JiFen from HuiYuan"))), Points::fromYuan(5) + earned);
}

void tst_PointsExchange::exchange_data()
{
    // refusal is empty when the exchange is accepted. select is the box the dialog should focus on
    // a refusal, and after is the card's JiFen afterwards.
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("shown");   // points available as shown
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("select");
    QTest::addColumn<double>("after");
    // The Box values are stored as ints so they fit a data column.
    const int card = int(PointsExchangeResult::Box::KaHao), used = int(PointsExchangeResult::Box::DuiHuan),
              none = int(PointsExchangeResult::Box::None);
    QTest::newRow("all points") << 100.0 << "8001" << "100" << "100" << "毛绒熊" << "" << none << 0.0;
    // The spaces around the card are accepted, and 100 − 12.5 leaves 87.5.
    QTest::newRow("some points") << 100.0 << " 8001 " << "100" << "12.5" << "" << "" << none << 87.5;
    // Zero is accepted and still writes a record and a log line.
    QTest::newRow("no points") << 100.0 << "8001" << "100" << "0" << "" << "" << none << 100.0;
    QTest::newRow("too many") << 100.0 << "8001" << "100" << "100.5" << "" << "没有那么多积分可以消费，请重新输入！"
                              << used << 100.0;
    // Spent elsewhere since the card was shown: the stored points decide.
    QTest::newRow("fewer stored than shown") << 80.0 << "8001" << "100" << "90" << ""
                                             << "没有那么多积分可以消费，请重新输入！" << used << 80.0;
    QTest::newRow("no card") << 100.0 << " " << "100" << "1" << "" << "请刷卡！" << card << 100.0;
    QTest::newRow("no member shown") << 100.0 << "8001" << "" << "1" << "" << "会员积分数据不正确，请刷卡！" << card
                                     << 100.0;
    QTest::newRow("nothing to use") << 100.0 << "8001" << "100" << "" << "" << "请输入本次要使用的积分数！" << used
                                    << 100.0;
    QTest::newRow("junk") << 100.0 << "8001" << "100" << "1.2.3" << "" << "请输入数字！" << used << 100.0;
    // 21 digits count as more points than the card holds, not as junk.
    QTest::newRow("21 digits") << 100.0 << "8001" << "100" << "123456789012345678901" << ""
                               << "没有那么多积分可以消费，请重新输入！" << used << 100.0;
    // Another card typed after a member was shown gets no record.
    QTest::newRow("unknown card") << 100.0 << "9999" << "100" << "1" << "" << "未找到该卡号的会员！" << card << 100.0;
    // 51 copies of one character, one more than the 50 allowed.
    QTest::newRow("remark too long") << 100.0 << "8001" << "100" << "1" << QString(51, QChar(0x718A))
                                     << "备注不能超过50个字符（现有51个）！" << used << 100.0;
}

void tst_PointsExchange::exchange()
{
    QFETCH(double, stored);
    QFETCH(QString, card);
    QFETCH(QString, shown);
    QFETCH(QString, used);
    QFETCH(QString, remark);
    QFETCH(QString, refusal);
    QFETCH(int, select);
    QFETCH(double, after);
    TestShop shop;
    // The clock is fixed so CreateDt can be compared with an exact string.
    Clock::set(QDateTime(QDate(2026, 7, 1), QTime(15, 0)));
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .JiFen = stored});
    const PointsExchangeResult result = ExchangePoints(Db::connection(), {card, shown, used, remark, QStringLiteral("张三")});
    QCOMPARE(result.refusal, refusal);
    QCOMPARE(int(result.select), select);
    QCOMPARE(ScalarValue(QStringLiteral("select JiFen from HuiYuan")).toDouble(), after);
    // A refusal writes neither a record nor a log line and leaves JiFen at stored.
    if (!refusal.isEmpty()) {
        QCOMPARE(RowCount(QStringLiteral("JiFenDuiHuanRecord")), 0);
        QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '积分兑换%'")), 0);
        return;
    }
    // The message repeats the points used as typed, for example 12.5.
    QCOMPARE(result.message, QStringLiteral("积分兑换成功！本次使用积分：%1 分").arg(used));
    const QVariantMap record = FirstRow(QStringLiteral("select * from JiFenDuiHuanRecord"));
    QCOMPARE(record.value(QStringLiteral("CID")).toString(), QStringLiteral("8001"));
    QCOMPARE(record.value(QStringLiteral("YuanShiJiFen")).toDouble(), stored);
    QCOMPARE(record.value(QStringLiteral("DuiHuanJiFen")).toDouble(), used.toDouble());
    QCOMPARE(record.value(QStringLiteral("ShengYuJiFen")).toDouble(), after);
    QCOMPARE(record.value(QStringLiteral("CaoZuoRen")).toString(), App().CurrentUser.UserName);
    QCOMPARE(record.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-07-01 15:00:00"));
    QCOMPARE(record.value(QStringLiteral("BeiZhu")).toString(), remark);
    QCOMPARE(record.value(QStringLiteral("Flag")).toInt(), 0);
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi where MiaoShu like '积分兑换%'")).toString(),
             QStringLiteral("积分兑换，会员姓名：张三 兑换分数：%1 操作人：%2").arg(used, App().CurrentUser.UserName));
}

// Points and record where member data lives (the head office in the chain
// edition); the log line in the shop.
void tst_PointsExchange::exchangeWhereMembersLive()
{
    TestShop shop;
    // d is this row's dialect database; the member and the record live there, not in the shop.
    DIALECT_DATABASE(d);
    AddMember({.CID = QStringLiteral("8001"), .JiFen = 30}, d.db);
    QVERIFY(ExchangePoints(d.db, {QStringLiteral("8001"), QStringLiteral("30"), QStringLiteral("10"),
                                  QStringLiteral("杯子"), QStringLiteral("张三")}));
    QCOMPARE(ScalarValue(QStringLiteral("select JiFen from HuiYuan where CID = '8001'"), {}, d.db).toDouble(), 20.0);
    QCOMPARE(ScalarValue(QStringLiteral("select ShengYuJiFen from JiFenDuiHuanRecord"), {}, d.db).toDouble(), 20.0);
    // The log line is written in the shop's own database, once.
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '积分兑换%'")), 1);
    // A failed record undoes the points too.
    SqlQuery(d.db).exec(QStringLiteral("drop table JiFenDuiHuanRecord"));
    QVERIFY_THROWS_EXCEPTION(DbError, ExchangePoints(d.db, {QStringLiteral("8001"), QStringLiteral("20"),
                                                            QStringLiteral("5"), QString(), QStringLiteral("张三")}));
    QCOMPARE(ScalarValue(QStringLiteral("select JiFen from HuiYuan where CID = '8001'"), {}, d.db).toDouble(), 20.0);
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '积分兑换%'")), 1);
}

// After an exchange the card box is empty: "兑换" again asks for the card.
void tst_PointsExchange::dialogNeedsTheCardAgain()
{
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .JiFen = 100});
    TForm_JiFenDuiHuan form;
    form.show();
    // Looks up a control of the form by its object name.
    const auto box = [&form](const char *name) { return Control(&form, name); };
    box("LabeledEdit_KaHao")->setText(QStringLiteral("8001"));
    // LookUp fills the points and name boxes from the typed card.
    form.LookUp();
    QCOMPARE(box("LabeledEdit_JiFen")->text(), QStringLiteral("100"));
    QCOMPARE(box("LabeledEdit_Name")->text(), QStringLiteral("张三"));
    box("LabeledEdit_DuiHuan")->setText(QStringLiteral("40"));
    Control<QPlainTextEdit>(&form, "Memo_BeiZhu")->setPlainText(QStringLiteral("保温杯"));
    // The first OK exchanges 40: 100 − 40 leaves 60 shown, and the card box is emptied.
    form.BitBtn_OKClick();
    QCOMPARE(shop.messages().texts().value(0), QStringLiteral("积分兑换成功！本次使用积分：40 分"));
    QCOMPARE(box("LabeledEdit_JiFen")->text(), QStringLiteral("60"));
    QCOMPARE(box("LabeledEdit_KaHao")->text(), QString());
    // The second OK finds the card box empty and is refused. Stored points stay at 60, and there
    // is still one record.
    form.BitBtn_OKClick();
    QCOMPARE(shop.messages().texts().value(1), QStringLiteral("请刷卡！"));
    QCOMPARE(ScalarValue(QStringLiteral("select JiFen from HuiYuan")).toDouble(), 60.0);
    QCOMPARE(RowCount(QStringLiteral("JiFenDuiHuanRecord")), 1);
}

QTEST_MAIN(tst_PointsExchange)
#include "tst_pointsexchange.moc"
