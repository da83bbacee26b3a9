// Members of a chain live at head office (a real PostgreSQL server): a card issued and
// topped up in one store pays in another; stores paying from one card at once never
// overdraw it nor lose a payment; a sale that cannot be stored gives the card back
// what head office took; head office out of reach is said in words, and cash still sells.
// The member work of a store keeps one connection to head office and finds its way
// back after head office restarted or ended the session.

#include "AppGlobals.h"
#include "Clock.h"
#include "Builders.h"
#include "ChainTestSupport.h"
#include "Checkout.h"
#include "Database.h"
#include "HeadOfficeLink.h"
#include "MemberLedgers.h"
#include "MemberRecords.h"
#include "MemberRequests.h"
#include "MyDataModule.h"
#include "PointsExchange.h"
#include "ReplyDroppingProxy.h"
#include "SaleReturns.h"
#include "StoredValuePayment.h"
#include "SystemSettings.h"
#include "TestFixture.h"
#include "TopUp.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

const QString Card = QStringLiteral("66001");

// A shop of the chain: its own database, the chain edition, members at the head
// office given (directly on that connection, as the session connection does).
struct ChainStore
{
    TestShop shop;
    explicit ChainStore(const QSqlDatabase &head)
    {
        shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
        SetHeadOfficeConnectionProvider([head] { return head; });
    }
    ~ChainStore()
    {
        SetHeadOfficeConnectionProvider({});
        SetHeadOfficeRunner({});
    }
};

// A head office with its functions; db() is its owner's connection (setting up and
// reading back), the stores reach it under their own logins.
struct HeadOffice
{
    PgDatabase pg;
    QString loadError;
    HeadOffice()
    {
        if (pg.isOpen())
            loadError = LoadHeadOfficeFunctions(pg.db());
    }
    bool ready() const { return pg.isOpen() && loadError.isEmpty(); }
    QString why() const { return pg.isOpen() ? loadError : pg.error(); }
    QSqlDatabase db() const { return pg.db(); }
    // How the store reaches head office (its login is made on first use).
    Db::ConnectionSpec store(const QString &number)
    {
        if (!stores.contains(number))
            stores.insert(number, RegisterStore(pg.db(), number));
        return stores.value(number);
    }
    // A connection of this thread under the store's login.
    QSqlDatabase storeDb(const QString &number) { return Db::open(store(number), QStringLiteral("Store_") + number); }
    QMap<QString, Db::ConnectionSpec> stores;
};

#define HEAD_OFFICE(var)                                                                                       \
    HeadOffice var;                                                                                            \
    QVERIFY2(var.ready(), qPrintable(QStringLiteral("head office: ") + var.why()))

QVariantMap headCard(const QSqlDatabase &head)
{
    return FirstRow(QStringLiteral("select ChuZhi, JiFen from HuiYuan where CID = :CID"), {{QStringLiteral("CID"), Card}},
                    head);
}

double headBalance(const QSqlDatabase &head)
{
    return headCard(head).value(QStringLiteral("chuzhi")).toDouble();
}

double headPoints(const QSqlDatabase &head)
{
    return headCard(head).value(QStringLiteral("jifen")).toDouble();
}

// A card at head office with this balance (no password, category the root's child).
void putCard(const QSqlDatabase &head, double balance)
{
    AddMember({.CID = Card, .Name = QStringLiteral("王五"), .PID = 1, .ChuZhi = balance}, head);
}

// An open ticket of one 50-yuan line in the current shop.
QString openTicket(const QString &sellNum)
{
    AddTicket({.SellNum = sellNum, .lines = {TicketLine{.DanJia = 50}}});
    return sellNum;
}

PaymentValues cardPayment(const QString &sellNum, const QString &card, const QString &fromCard)
{
    PaymentValues v;
    v.SellNum = sellNum;
    v.ZongJinE = v.ShiShouJinE = QStringLiteral("50");
    v.ChuZhiKa = fromCard;
    const Money rest = *Money::parse(QStringLiteral("50")) - *Money::parse(fromCard);
    v.CashDue = v.KeHuFuKuan = rest.text();
    v.HuiYuanKaHao = card;
    v.BenCiJiFen = card.isEmpty() ? QStringLiteral("0") : QStringLiteral("50");
    return v;
}

// Head office commits the ticket's charge, then its reply never reaches the counter.
struct LostReply
{
    LostReply()
    {
        AfterTicketChargeCommitted = [] {
            AfterTicketChargeCommitted = nullptr;   // the next reply arrives
            throw DbError(QStringLiteral("server closed the connection unexpectedly"));
        };
    }
    ~LostReply() { AfterTicketChargeCommitted = nullptr; }
};

// Head office commits a top-up or points exchange, then its reply never reaches the shop.
struct LostRequestReply
{
    LostRequestReply()
    {
        MemberRequests::AfterRequestCommitted = [] {
            MemberRequests::AfterRequestCommitted = nullptr;   // the next reply arrives
            throw DbError(QStringLiteral("server closed the connection unexpectedly"));
        };
    }
    ~LostRequestReply() { MemberRequests::AfterRequestCommitted = nullptr; }
};

double shopTopUps()
{
    return ScalarValue(QStringLiteral("select coalesce(sum(ChongZhi), 0) from ChongZhiRecord")).toDouble();
}

int chargeRows(const QSqlDatabase &head, const QString &sellNum, int tuiHui)
{
    return RowCount(QStringLiteral("HuiYuanKouKuan"), QStringLiteral("SellNum = :S and TuiHui = :T"),
                    {{QStringLiteral("S"), sellNum}, {QStringLiteral("T"), tuiHui}}, head);
}

int sellState(const QString &sellNum)
{
    return ScalarValue(QStringLiteral("select SellState from Sell where SellNum = :S"), {{QStringLiteral("S"), sellNum}})
        .toInt();
}

// Whether another connection can write the shop database file right now (no write of
// the program's open on it); runs on any thread.
bool shopTakesWrites(const QString &path)
{
    const QString name = QStringLiteral("OtherShopWriter");
    bool written = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (db.open()) {
            QSqlQuery write(db);
            written = write.exec(QStringLiteral("BEGIN IMMEDIATE"));
            if (written)
                write.exec(QStringLiteral("ROLLBACK"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return written;
}

// Member work of the current shop reaches head office through spec, on a connection
// of its own per action (as the program's member work does).
void reachMembersThrough(const Db::ConnectionSpec &spec)
{
    SetHeadOfficeConnectionProvider([spec] {
        const QString name = QStringLiteral("MembersThroughProxy");
        if (QSqlDatabase::contains(name))
            QSqlDatabase::database(name, false).close();
        return Db::open(spec, name);
    });
}

enum class LinkAction { CardCharge, WholeTicketReturn };

} // namespace

Q_DECLARE_METATYPE(LinkAction)

class TestHeadOfficeMembers : public QObject
{
    Q_OBJECT

private slots:
    void cardOfOneStorePaysInAnother();
    void twoStoresPayFromOneCardAtOnce();
    void twoStoreProcessesSellOnOneCard();
    void failedShopWriteGivesTheCardBack_data();
    void failedShopWriteGivesTheCardBack();
    void refusedAtHeadOfficeStoresNothing();
    void topUpWithoutItsRecordIsChangedBack();
    void lostTopUpReplyAskedAgainCreditsOnce_data();
    void lostTopUpReplyAskedAgainCreditsOnce();
    void lostPointsExchangeReplyAskedAgainTakesOnce();
    void storeStoppedBetweenConvergesAtNextStart();
    void headOfficeOutOfReach_data();
    void headOfficeOutOfReach();
    void returnTakesPointsBackAtHeadOffice_data();
    void returnTakesPointsBackAtHeadOffice();
    void lostReplyThenPaidAgainChargesOnce_data();
    void lostReplyThenPaidAgainChargesOnce();
    void lostReplyThenPaidInCashIsGivenBack();
    void returnedCardSaleIsNotGivenBackAgain();
    void lostReplyOnTheLinkIsMadeOnce_data();
    void lostReplyOnTheLinkIsMadeOnce();
    void returnLeftAfterHeadOfficeIsFinishedAtNextStart();
    void memberWorkKeepsOneConnection_data();
    void memberWorkKeepsOneConnection();
};

void TestHeadOfficeMembers::cardOfOneStorePaysInAnother()
{
    HEAD_OFFICE(head);
    {
        ChainStore a(head.storeDb(QStringLiteral("S0001")));
        App().StoreNumber = QStringLiteral("S0001");
        MemberInput input;
        input.CID = Card;
        input.Name = QStringLiteral("王五");
        input.Password = QStringLiteral("2468");
        input.PID = QStringLiteral("1");
        QVERIFY(MemberRecords::issue(memberConnection(), input));
        QVERIFY(TopUpCard(memberConnection(), {Card, QStringLiteral("0"), QStringLiteral("王五"), QStringLiteral("100")}));
        // The card and its balance are at head office; the store keeps the top-up record.
        QCOMPARE(headBalance(head.db()), 100.0);
        QCOMPARE(FirstRow(QStringLiteral("select DianPuBianHao from HuiYuan where CID = :CID"),
                          {{QStringLiteral("CID"), Card}}, head.db())
                     .value(QStringLiteral("dianpubianhao"))
                     .toString(),
                 QStringLiteral("S0001"));
        QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 0);
        QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord"), QStringLiteral("CID = :CID and ChongZhi = 100"),
                          {{QStringLiteral("CID"), Card}}),
                 1);
    }
    {
        ChainStore b(head.storeDb(QStringLiteral("S0002")));
        App().StoreNumber = QStringLiteral("S0002");
        StoredValuePayment payment(memberConnection(), Money::fromUnits(30 * 10000));
        QCOMPARE(payment.lookUp(Card), QString());
        QCOMPARE(payment.checkPassword(QStringLiteral("1357")), QString::fromUtf8(CardPasswordWrongText));
        const StoredValuePayment::Agreement agreed = payment.agree(QStringLiteral("2468"), QStringLiteral("30"));
        QVERIFY2(agreed, qPrintable(agreed.refusal));

        const QString sellNum = openTicket(QStringLiteral("20260301100000"));
        const SaleCommit sale = CommitSale(cardPayment(sellNum, Card, agreed.amount.text()));
        QVERIFY2(sale, qPrintable(sale.refusal));
        QCOMPARE(headBalance(head.db()), 70.0);
        QCOMPARE(headPoints(head.db()), 50.0);
        QCOMPARE(sellState(sellNum), 100);
        QCOMPARE(ScalarValue(QStringLiteral("select ChuZhiKa from Sell where SellNum = :S"), {{QStringLiteral("S"), sellNum}})
                     .toDouble(),
                 30.0);
        QCOMPARE(RowCount(QStringLiteral("HuiYuan")), 0);
        QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 0);
    }
}

// Two stores' counters, each on a head-office connection of its own, pay from one
// card in many rounds at once; each payment adds its points in the same write. The
// card covers only part of what they ask: every payment the card covered is taken
// once, none beyond the balance, and the points match the payments taken.
void TestHeadOfficeMembers::twoStoresPayFromOneCardAtOnce()
{
    HEAD_OFFICE(head);
    TestShop shop;
    putCard(head.db(), 1000);
    constexpr int Rounds = 250;
    const Money amount = *Money::parse(QStringLiteral("3.3"));
    std::atomic<int> paid{0}, refused{0}, failed{0};
    std::atomic<bool> go{false};
    QList<QThread *> counters;
    const Db::ConnectionSpec logins[2] = {head.store(QStringLiteral("S0001")), head.store(QStringLiteral("S0002"))};
    for (int store = 0; store < 2; ++store) {
        counters << QThread::create([&, store] {
            const QString name = QStringLiteral("counter_%1").arg(store);
            {
                QSqlDatabase db = Db::open(logins[store], name);
                while (!go)
                    QThread::yieldCurrentThread();
                for (int round = 0; round < Rounds; ++round) {
                    try {
                        WriteGuard write(db);
                        if (!AddPoints(db, Card, Points::fromUnits(10000)))
                            throw DbError(QStringLiteral("no card"));
                        const LedgerResult debited = DebitStoredValue(db, Card, amount);
                        if (!debited) {
                            ++refused;
                            continue;   // the points of the refused payment roll back with it
                        }
                        write.commit();
                        ++paid;
                    } catch (const DbError &) {
                        ++failed;
                    }
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        counters.last()->start();
    }
    go = true;
    for (QThread *counter : counters) {
        counter->wait();
        delete counter;
    }
    QCOMPARE(failed.load(), 0);
    QCOMPARE(paid + refused, 2 * Rounds);
    QCOMPARE(paid.load(), 303);   // floor(1000 / 3.3)
    QCOMPARE(Money::fromDb(headBalance(head.db())), *Money::parse(QStringLiteral("0.1")));
    QCOMPARE(headPoints(head.db()), 303.0);
}

// Two stores, each a process with its own shop database and head-office connection,
// sell at the same time, each ticket paid partly from one card at head office until
// the card no longer covers it, then in cash. Head office and both shops agree.
void TestHeadOfficeMembers::twoStoreProcessesSellOnOneCard()
{
    HEAD_OFFICE(head);
    putCard(head.db(), 500);
    constexpr int Rounds = 100;
    QTemporaryDir dirs[2];
    {
        TestShop model;
        model.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
        AddGoods({.Name = QStringLiteral("奶茶"), .BianHao = QStringLiteral("A"), .DanJia = 10, .ShuLiang = 1000});
        for (QTemporaryDir &dir : dirs) {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
            QCOMPARE(model.dm().CopyDatabaseTo(dir.filePath(QStringLiteral("data/Corvane.db"))), QString());
        }
    }
    QProcess counters[2];
    for (int i = 0; i < 2; ++i) {
        const Db::ConnectionSpec spec = head.store(QStringLiteral("S000%1").arg(i + 1));
        counters[i].start(QStringLiteral(STORE_COUNTER),
                          {dirs[i].path(), spec.host, QString::number(spec.port), spec.databaseName, spec.user,
                           QString::number(Rounds), Card, QStringLiteral("3.3"), QStringLiteral("S000%1").arg(i + 1)});
    }
    int paid = 0;
    double fromCards = 0;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(counters[i].waitForFinished(300000));
        QCOMPARE(counters[i].exitCode(), 0);
        const QStringList counts = QString::fromLatin1(counters[i].readAllStandardOutput()).split(QLatin1Char(' '));
        QCOMPARE(counts.size(), 3);
        QCOMPARE(counts[2].trimmed(), QStringLiteral("0"));   // no sale failed
        QCOMPARE(counts[0].toInt() + counts[1].toInt(), Rounds);
        paid += counts[0].toInt();
        // The store's own records: every ticket completed, the card's part on those it paid.
        const QString name = QStringLiteral("store_%1").arg(i);
        {
            const QSqlDatabase shop = Db::open(dirs[i].filePath(QStringLiteral("data/Corvane.db")), name);
            QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = 100"), {}, shop), Rounds);
            QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellState = 100 and ChuZhiKa > 0"), {}, shop),
                     counts[0].toInt());
            fromCards += ScalarValue(QStringLiteral("select coalesce(sum(ChuZhiKa), 0) from Sell"), {}, shop).toDouble();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QCOMPARE(paid, 151);   // floor(500 / 3.3)
    QCOMPARE(Money::fromDb(headBalance(head.db())), *Money::parse(QStringLiteral("1.7")));
    QCOMPARE(Money::fromDb(fromCards), *Money::parse(QStringLiteral("498.3")));
    QCOMPARE(headPoints(head.db()), 151.0);
}

// The shop's write fails after head office took the payment: the card gets it back.
void TestHeadOfficeMembers::failedShopWriteGivesTheCardBack_data()
{
    QTest::addColumn<int>("ticketState");
    QTest::addColumn<QString>("vouchers");
    QTest::newRow("ticket completed meanwhile") << 100 << "0";
    QTest::newRow("vouchers not reserved") << 0 << "10";
}

void TestHeadOfficeMembers::failedShopWriteGivesTheCardBack()
{
    QFETCH(int, ticketState);
    QFETCH(QString, vouchers);
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    putCard(head.db(), 100);
    const QString sellNum = QStringLiteral("20260301110000");
    AddTicket({.SellNum = sellNum, .SellState = ticketState, .lines = {TicketLine{.DanJia = 50}}});
    PaymentValues v = cardPayment(sellNum, Card, QStringLiteral("30"));
    v.DaiJinQuan = vouchers;
    const SaleCommit sale = CommitSale(v);
    QVERIFY(!sale);
    QVERIFY(!sale.refusal.contains(QStringLiteral("总部核对")));
    QCOMPARE(headBalance(head.db()), 100.0);
    QCOMPARE(headPoints(head.db()), 0.0);
    QCOMPARE(sellState(sellNum), ticketState);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
}

// Head office refuses (balance too low): nothing of the sale is stored anywhere.
void TestHeadOfficeMembers::refusedAtHeadOfficeStoresNothing()
{
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    putCard(head.db(), 20);
    const QString sellNum = openTicket(QStringLiteral("20260301120000"));
    const SaleCommit sale = CommitSale(cardPayment(sellNum, Card, QStringLiteral("30")));
    QCOMPARE(sale.refusal, QString::fromUtf8(BalanceTooLowText));
    QCOMPARE(headBalance(head.db()), 20.0);
    QCOMPARE(headPoints(head.db()), 0.0);
    QCOMPARE(sellState(sellNum), 0);
}

// The shop could not write the record of the top-up (a name longer than its
// column): head office is not asked, the balance stays.
void TestHeadOfficeMembers::topUpWithoutItsRecordIsChangedBack()
{
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    putCard(head.db(), 100);
    const TopUpResult result = TopUpCard(memberConnection(), {Card, QStringLiteral("100"), QString(60, QLatin1Char('x')),
                                                              QStringLiteral("50")});
    QCOMPARE(result.refusal, QString::fromUtf8(TopUpFailedText));
    QCOMPARE(headBalance(head.db()), 100.0);
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 0);
}

// Head office made the top-up (or refund) but its reply was lost: the cashier sees
// the failure and tops up again; the card is credited once, the shop records it once.
void TestHeadOfficeMembers::lostTopUpReplyAskedAgainCreditsOnce_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("entry");
    QTest::newRow("top-up") << "50" << 150.0 << "充值";
    QTest::newRow("refund") << "-20" << 80.0 << "返还充值";
}

void TestHeadOfficeMembers::lostTopUpReplyAskedAgainCreditsOnce()
{
    QFETCH(QString, amount);
    QFETCH(double, balance);
    QFETCH(QString, entry);
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    App().StoreNumber = QStringLiteral("S0001");
    putCard(head.db(), 100);
    const TopUpInput input{Card, QStringLiteral("100"), QStringLiteral("王五"), amount};
    {
        LostRequestReply lost;
        QCOMPARE(TopUpCard(memberConnection(), input).refusal, QString::fromUtf8(TopUpFailedText));
    }
    QCOMPARE(headBalance(head.db()), balance);
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 0);

    const TopUpResult again = TopUpCard(memberConnection(), input);
    QVERIFY2(again, qPrintable(again.refusal));
    QCOMPARE(again.after.toDb().toDouble(), balance);
    QCOMPARE(headBalance(head.db()), balance);
    QCOMPARE(shopTopUps(), balance - 100);
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 1);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("Name = :N"), {{QStringLiteral("N"), entry}}), 1);
    QCOMPARE(RowCount(QStringLiteral("HuiYuanQingQiu")), 0);

    // Asked once more after it succeeded, it is a top-up of its own.
    QVERIFY(TopUpCard(memberConnection(), input));
    QCOMPARE(headBalance(head.db()), 100 + 2 * (balance - 100));
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 2);
}

// Head office took the points and wrote its record but the reply was lost: the
// exchange asked again takes the points once and leaves one record.
void TestHeadOfficeMembers::lostPointsExchangeReplyAskedAgainTakesOnce()
{
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    App().StoreNumber = QStringLiteral("S0001");
    AddMember({.CID = Card, .Name = QStringLiteral("王五"), .PID = 1, .JiFen = 100}, head.db());
    const PointsExchangeInput input{Card, QStringLiteral("100"), QStringLiteral("30"), QStringLiteral("杯子"),
                                    QStringLiteral("王五")};
    {
        LostRequestReply lost;
        QVERIFY_THROWS_EXCEPTION(DbError, ExchangePoints(memberConnection(), input));
    }
    QCOMPARE(headPoints(head.db()), 70.0);

    const PointsExchangeResult again = ExchangePoints(memberConnection(), input);
    QVERIFY2(again, qPrintable(again.refusal));
    QCOMPARE(again.after, Points::fromUnits(70 * 10000));
    QCOMPARE(headPoints(head.db()), 70.0);
    QCOMPARE(RowCount(QStringLiteral("JiFenDuiHuanRecord"), QStringLiteral("BeiZhu = '杯子' and DuiHuanJiFen = 30"), {},
                      head.db()),
             1);
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '积分兑换%'")), 1);
    QCOMPARE(RowCount(QStringLiteral("HuiYuanQingQiu")), 0);
}

// The program stops right after head office made a change (a top-up, a refund, a
// points exchange), and once before head office was asked at all. At the next start
// the requests left are finished: what head office made is recorded in the shop
// (the card's balance is the sum of the shop's top-up records), and what it never
// saw is settled there so that it can never be made later.
void TestHeadOfficeMembers::storeStoppedBetweenConvergesAtNextStart()
{
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    App().StoreNumber = QStringLiteral("S0001");
    AddMember({.CID = Card, .Name = QStringLiteral("王五"), .PID = 1, .JiFen = 100}, head.db());
    for (const char *amount : {"50", "-20"}) {
        LostRequestReply stopped;
        QVERIFY(!TopUpCard(memberConnection(), {Card, QStringLiteral("0"), QStringLiteral("王五"), QString::fromLatin1(amount)}));
    }
    {
        LostRequestReply stopped;
        QVERIFY_THROWS_EXCEPTION(DbError, ExchangePoints(memberConnection(), {Card, QStringLiteral("100"), QStringLiteral("30"),
                                                                              QString(), QStringLiteral("王五")}));
    }
    const MemberRequests::Request neverAsked =
        MemberRequests::Make(MemberRequests::Kind::TopUp, Card, Money::fromUnits(70 * 10000), Clock::now());
    MemberRequests::Keep(Db::connection(), neverAsked);

    // The next start.
    QVERIFY(MemberRequests::AnyLeft(Db::connection()));
    QCOMPARE(MemberRequests::FinishLeft(memberConnection(), Db::connection(), Clock::now()), 2);
    QVERIFY(!MemberRequests::AnyLeft(Db::connection()));
    QCOMPARE(headBalance(head.db()), 30.0);
    QCOMPARE(shopTopUps(), 30.0);
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 2);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 2);
    QCOMPARE(headPoints(head.db()), 70.0);
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '积分兑换%'")), 1);

    // The request head office never saw cannot be made any more.
    QVERIFY_THROWS_EXCEPTION(DbError, TopUpStoredValue(memberConnection(), Card, neverAsked.amount, neverAsked.key));
    QCOMPARE(headBalance(head.db()), 30.0);
    QCOMPARE(MemberRequests::FinishLeft(memberConnection(), Db::connection(), Clock::now()), 0);
}

// Head office cannot be reached: card payments and member look-ups say so (in
// bounded time, off this thread), the ticket stays open, and a cash sale goes through.
void TestHeadOfficeMembers::headOfficeOutOfReach_data()
{
    QTest::addColumn<bool>("silentServer");
    QTest::newRow("closed port") << false;
    QTest::newRow("server that never answers") << true;
}

void TestHeadOfficeMembers::headOfficeOutOfReach()
{
    QFETCH(bool, silentServer);
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    // A listening socket that is never accepted: the connection is made, no server speaks.
    QTcpServer silent;
    quint16 port = 0;
    if (silentServer) {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        silent.pauseAccepting();
        port = silent.serverPort();
    } else {
        port = 1;   // nothing listens there
    }
    HeadOfficeLink::Params params;
    params.server = QStringLiteral("127.0.0.1:%1").arg(port);
    params.database = QStringLiteral("corvane");
    params.login = QStringLiteral("store");
    params.sslMode = QStringLiteral("disable");
    HeadOfficeLink::UseForMembers(params);
    struct Reset
    {
        ~Reset() { HeadOfficeLink::CloseSessionConnection(); }
    } reset;
    QVERIFY(MemberDataAtHeadOffice());

    QElapsedTimer clock;
    clock.start();
    bool ran = false;
    QCOMPARE(RunOnMemberConnection([&](const QSqlDatabase &) { ran = true; }),
             QString::fromUtf8(HeadOfficeUnreachableText));
    const qint64 lookUpMs = clock.elapsed();
    QVERIFY(!ran);

    const QString byCard = openTicket(QStringLiteral("20260301130000"));
    clock.restart();
    QCOMPARE(CommitSale(cardPayment(byCard, Card, QStringLiteral("30"))).refusal,
             QString::fromUtf8(HeadOfficeUnreachableText));
    const qint64 saleMs = clock.elapsed();
    QCOMPARE(sellState(byCard), 0);
    qInfo("head office out of reach (%s): member look-up answered after %lld ms, card sale after %lld ms",
          silentServer ? "silent server" : "closed port", lookUpMs, saleMs);

    const SaleCommit cash = CommitSale(cardPayment(byCard, QString(), QStringLiteral("0")));
    QVERIFY2(cash, qPrintable(cash.refusal));
    QCOMPARE(sellState(byCard), 100);
}

// The charge reached head office but its reply was lost: the counter refuses the
// sale, and the same ticket paid again is not charged a second time (paid with
// another amount, the first charge is replaced).
void TestHeadOfficeMembers::lostReplyThenPaidAgainChargesOnce_data()
{
    QTest::addColumn<QString>("fromCard");
    QTest::addColumn<double>("balance");
    QTest::newRow("same amount") << "30" << 70.0;
    QTest::newRow("another amount") << "20" << 80.0;
}

void TestHeadOfficeMembers::lostReplyThenPaidAgainChargesOnce()
{
    QFETCH(QString, fromCard);
    QFETCH(double, balance);
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    App().StoreNumber = QStringLiteral("S0001");
    putCard(head.db(), 100);
    const QString sellNum = openTicket(QStringLiteral("20260301140000"));
    {
        LostReply lost;
        QVERIFY(!CommitSale(cardPayment(sellNum, Card, QStringLiteral("30"))));
    }
    QCOMPARE(headBalance(head.db()), 70.0);
    QCOMPARE(sellState(sellNum), 0);

    const SaleCommit again = CommitSale(cardPayment(sellNum, Card, fromCard));
    QVERIFY2(again, qPrintable(again.refusal));
    QCOMPARE(headBalance(head.db()), balance);
    QCOMPARE(headPoints(head.db()), 50.0);
    QCOMPARE(sellState(sellNum), 100);
    QCOMPARE(chargeRows(head.db(), sellNum, 0), 1);

    // Long after, the next card sale settles the completed ticket's charge without giving it back.
    Clock::advance(3600);
    const SaleCommit next = CommitSale(cardPayment(openTicket(QStringLiteral("20260301140100")), Card, QStringLiteral("10")));
    QVERIFY2(next, qPrintable(next.refusal));
    QCOMPARE(headBalance(head.db()), balance - 10);
    QCOMPARE(chargeRows(head.db(), sellNum, 0), 0);
    QCOMPARE(chargeRows(head.db(), sellNum, 1), 0);
    QCOMPARE(chargeRows(head.db(), sellNum, 2), 1);
}

// The charge's reply was lost and the ticket was paid in cash instead: the charge
// stays until it is a minute old, then the store's next card sale gives it back,
// once, however often that runs.
void TestHeadOfficeMembers::lostReplyThenPaidInCashIsGivenBack()
{
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    App().StoreNumber = QStringLiteral("S0001");
    Clock::set(QDateTime(QDate(2026, 3, 1), QTime(15, 0)));
    putCard(head.db(), 100);
    const QString sellNum = openTicket(QStringLiteral("20260301150000"));
    // The same ticket number in another store is that store's charge, not this one's.
    QVERIFY(ChargeCardForTicket(head.storeDb(QStringLiteral("S0002")), {QStringLiteral("S0002"), sellNum, Card,
                                                                        Money::fromUnits(5 * 10000), Points(), Clock::now()}));
    {
        LostReply lost;
        QVERIFY(!CommitSale(cardPayment(sellNum, Card, QStringLiteral("30"))));
    }
    QCOMPARE(headBalance(head.db()), 65.0);
    const SaleCommit cash = CommitSale(cardPayment(sellNum, QString(), QStringLiteral("0")));
    QVERIFY2(cash, qPrintable(cash.refusal));

    Clock::advance(30);   // not yet a minute: the charge may still be on its way
    const QString second = openTicket(QStringLiteral("20260301150100"));
    QVERIFY(CommitSale(cardPayment(second, Card, QStringLiteral("10"))));
    QCOMPARE(headBalance(head.db()), 55.0);
    QCOMPARE(headPoints(head.db()), 100.0);

    Clock::advance(60);
    for (const char *ticket : {"20260301150200", "20260301150300"}) {
        QVERIFY(CommitSale(cardPayment(openTicket(QString::fromLatin1(ticket)), Card, QStringLiteral("0"))));
        Clock::advance(120);
    }
    QVERIFY(!GiveBackTicketCharge(head.storeDb(QStringLiteral("S0001")), QStringLiteral("S0001"), sellNum, Clock::now()));
    // Given back once: 30 and the 50 points; the other store's charge and the completed sales stay.
    QCOMPARE(headBalance(head.db()), 85.0);
    QCOMPARE(headPoints(head.db()), 150.0);
    QCOMPARE(RowCount(QStringLiteral("HuiYuanKouKuan"), QStringLiteral("TuiHui = 1"), {}, head.db()), 1);
    QCOMPARE(chargeRows(head.db(), sellNum, 0), 1);
    QCOMPARE(sellState(second), 100);
}

void TestHeadOfficeMembers::returnTakesPointsBackAtHeadOffice_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("head office up") << true;
    QTest::newRow("head office out of reach") << false;
}

// Returning a card sale takes its points back at head office, over a connection of
// the member work's own; with head office out of reach the return is refused and
// the shop keeps the sale.
void TestHeadOfficeMembers::returnTakesPointsBackAtHeadOffice()
{
    QFETCH(bool, reachable);
    HEAD_OFFICE(head);
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    App().PointsRate = 1;
    AddMember({.CID = Card, .Name = QStringLiteral("王五"), .PID = 1, .JiFen = 100}, head.db());
    HeadOfficeLink::UseForMembers(HeadOfficeParams(head.store(QStringLiteral("S0001"))));
    struct Reset
    {
        ~Reset() { HeadOfficeLink::CloseSessionConnection(); }
    } reset;

    const QString sellNum = openTicket(QStringLiteral("20260301140000"));
    QVERIFY(CommitSale(cardPayment(sellNum, Card, QStringLiteral("0"))));
    QCOMPARE(headPoints(head.db()), 150.0);
    if (!reachable)
        HeadOfficeLink::UseForMembers(HeadOfficeParams(head.store(QStringLiteral("S0001")), 1));

    const ReturnResult returned = SaleReturns::ReturnWholeSale(sellNum);
    if (reachable) {
        QCOMPARE(returned.refusal, QString());
        QVERIFY(returned.saleDeleted);
        QCOMPARE(headPoints(head.db()), 100.0);
        QCOMPARE(RowCount(QStringLiteral("Sell")), 0);
    } else {
        QCOMPARE(returned.refusal, QString::fromUtf8(ReturnFailedText));
        QVERIFY(!returned.saleDeleted);
        QCOMPARE(sellState(sellNum), 100);
        QCOMPARE(RowCount(QStringLiteral("SellRecord")), 1);
        QCOMPARE(headPoints(head.db()), 150.0);
    }
}

// A card sale returned whole takes its points back once: the store's later card
// sales neither give them back again nor keep reading its charge; completed sales'
// charges are settled too, so only the newest charges stay open.
void TestHeadOfficeMembers::returnedCardSaleIsNotGivenBackAgain()
{
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    App().StoreNumber = QStringLiteral("S0001");
    App().PointsRate = 1;
    Clock::set(QDateTime(QDate(2026, 3, 1), QTime(16, 0)));
    AddMember({.CID = Card, .Name = QStringLiteral("王五"), .PID = 1, .JiFen = 100, .ChuZhi = 100}, head.db());
    const QString returned = openTicket(QStringLiteral("20260301160000"));
    QVERIFY(CommitSale(cardPayment(returned, Card, QStringLiteral("0"))));
    QCOMPARE(headPoints(head.db()), 150.0);
    const ReturnResult result = SaleReturns::ReturnWholeSale(returned);
    QVERIFY2(result.saleDeleted, qPrintable(result.refusal));
    QCOMPARE(headPoints(head.db()), 100.0);

    for (const char *ticket : {"20260301160500", "20260301161000", "20260301161500"}) {
        Clock::advance(300);
        QVERIFY(CommitSale(cardPayment(openTicket(QString::fromLatin1(ticket)), Card, QStringLiteral("10"))));
    }
    QCOMPARE(headPoints(head.db()), 250.0);
    QCOMPARE(headBalance(head.db()), 70.0);
    QCOMPARE(RowCount(QStringLiteral("HuiYuanKouKuan"), QStringLiteral("TuiHui = 0"), {}, head.db()), 1);
    QCOMPARE(RowCount(QStringLiteral("HuiYuanKouKuan"), QStringLiteral("TuiHui = 1"), {}, head.db()), 0);
}

// Head office made the change, then the link lost its reply (the proxy holds back the
// answer that ends head office's transaction and cuts the connection). The cashier
// asks again: the change is made once, and the card's balances are what the shop's
// records say. While head office works on it, the shop database takes other writes:
// no shop write is open across the call.
void TestHeadOfficeMembers::lostReplyOnTheLinkIsMadeOnce_data()
{
    QTest::addColumn<LinkAction>("action");
    QTest::addColumn<QByteArray>("call");
    QTest::newRow("card charge") << LinkAction::CardCharge << QByteArray("charge_card_for_ticket");
    QTest::newRow("whole-ticket return") << LinkAction::WholeTicketReturn << QByteArray("settle_ticket_charge");
}

void TestHeadOfficeMembers::lostReplyOnTheLinkIsMadeOnce()
{
    QFETCH(LinkAction, action);
    QFETCH(QByteArray, call);
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    App().StoreNumber = QStringLiteral("S0001");
    App().PointsRate = 1;
    putCard(head.db(), 100);
    Db::ConnectionSpec spec = head.store(QStringLiteral("S0001"));
    ReplyDroppingProxy proxy(quint16(spec.port));
    spec.port = proxy.port();
    reachMembersThrough(spec);
    const QString shopFile = Db::connection().databaseName();
    std::atomic<bool> asked{false};
    std::atomic<bool> shopFree{false};
    auto armed = [&] {
        proxy.dropReplyAfter(call, [&asked, &shopFree, shopFile] {
            asked = true;
            shopFree = shopTakesWrites(shopFile);
        });
    };

    const QString sellNum = openTicket(QStringLiteral("20260301170000"));
    if (action == LinkAction::CardCharge) {
        armed();
        QVERIFY(!CommitSale(cardPayment(sellNum, Card, QStringLiteral("30"))));
        QCOMPARE(headBalance(head.db()), 70.0);
        QCOMPARE(sellState(sellNum), 0);
        const SaleCommit again = CommitSale(cardPayment(sellNum, Card, QStringLiteral("30")));
        QVERIFY2(again, qPrintable(again.refusal));
        QCOMPARE(sellState(sellNum), 100);
        QCOMPARE(headPoints(head.db()), 50.0);
        QCOMPARE(chargeRows(head.db(), sellNum, 0), 1);
    } else {
        QVERIFY(CommitSale(cardPayment(sellNum, Card, QStringLiteral("0"))));
        QCOMPARE(headPoints(head.db()), 50.0);
        armed();
        QCOMPARE(SaleReturns::ReturnWholeSale(sellNum).refusal, QString::fromUtf8(ReturnFailedText));
        QCOMPARE(headPoints(head.db()), 0.0);
        QCOMPARE(sellState(sellNum), 100);
        const ReturnResult again = SaleReturns::ReturnWholeSale(sellNum);
        QVERIFY2(again.saleDeleted, qPrintable(again.refusal));
        QCOMPARE(RowCount(QStringLiteral("Sell")), 0);
        QCOMPARE(headPoints(head.db()), 0.0);
        QCOMPARE(chargeRows(head.db(), sellNum, 2), 1);
        QCOMPARE(RowCount(QStringLiteral("HuiYuanQingQiu")), 0);
    }
    QCOMPARE(proxy.dropped(), 1);
    QVERIFY(asked);
    QVERIFY2(shopFree, "the shop database was locked while head office worked");
    // The card holds what the shop's records say.
    const double paid = ScalarValue(QStringLiteral("select coalesce(sum(ChuZhiKa), 0) from Sell where HuiYuanKaHao = :C"),
                                    {{QStringLiteral("C"), Card}})
                            .toDouble();
    QCOMPARE(headBalance(head.db()), 100 - paid);
    const double points = ScalarValue(QStringLiteral("select coalesce(sum(JiFen), 0) from Sell where HuiYuanKaHao = :C"),
                                      {{QStringLiteral("C"), Card}})
                              .toDouble();
    QCOMPARE(headPoints(head.db()), points);
}

// The program stopped after head office took a whole-ticket return's points back and
// before the shop wrote the return: at the next start the return is finished in the
// shop, and the points are not taken back a second time.
void TestHeadOfficeMembers::returnLeftAfterHeadOfficeIsFinishedAtNextStart()
{
    HEAD_OFFICE(head);
    ChainStore store(head.storeDb(QStringLiteral("S0001")));
    App().StoreNumber = QStringLiteral("S0001");
    App().PointsRate = 1;
    MemberRequests::FinishSaleReturn = &SaleReturns::FinishLeftReturn;
    AddMember({.CID = Card, .Name = QStringLiteral("王五"), .PID = 1, .JiFen = 100}, head.db());
    const QString sellNum = openTicket(QStringLiteral("20260301180000"));
    QVERIFY(CommitSale(cardPayment(sellNum, Card, QStringLiteral("0"))));
    QCOMPARE(headPoints(head.db()), 150.0);
    {
        LostRequestReply stopped;
        QVERIFY(!SaleReturns::ReturnWholeSale(sellNum));
    }
    QCOMPARE(headPoints(head.db()), 100.0);
    QCOMPARE(sellState(sellNum), 100);

    // The next start.
    QVERIFY(MemberRequests::AnyLeft(Db::connection()));
    QCOMPARE(MemberRequests::FinishLeft(memberConnection(), Db::connection(), Clock::now()), 1);
    QVERIFY(!MemberRequests::AnyLeft(Db::connection()));
    QCOMPARE(RowCount(QStringLiteral("Sell")), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord")), 0);
    QCOMPARE(headPoints(head.db()), 100.0);
    QCOMPARE(chargeRows(head.db(), sellNum, 2), 1);
    MemberRequests::FinishSaleReturn = nullptr;
}

void TestHeadOfficeMembers::memberWorkKeepsOneConnection_data()
{
    QTest::addColumn<QString>("between");
    QTest::newRow("nothing happens between") << QString();
    QTest::newRow("head office restarts between") << QStringLiteral("restart");
    QTest::newRow("head office ends the session between") << QStringLiteral("end session");
}

// Top-ups one after another, as the counter makes them, use one session of the
// store's login at head office; when head office restarted or ended it since, the
// next top-up opens one again and succeeds, and still one session remains.
void TestHeadOfficeMembers::memberWorkKeepsOneConnection()
{
    QFETCH(QString, between);
    HEAD_OFFICE(head);
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    App().StoreNumber = QStringLiteral("S0001");
    putCard(head.db(), 100);
    const Db::ConnectionSpec store = head.store(QStringLiteral("S0001"));
    HeadOfficeLink::UseForMembers(HeadOfficeParams(store));
    struct Reset
    {
        ~Reset() { HeadOfficeLink::CloseSessionConnection(); }
    } reset;
    const auto sessions = [&] {
        return RowCount(QStringLiteral("pg_stat_activity"), QStringLiteral("usename = :u"), {{QStringLiteral("u"), store.user}}, head.db());
    };
    // One top-up of 10 through the member work; the session's process at head office.
    const auto topUp = [&]() -> qint64 {
        qint64 backend = 0;
        TopUpResult result;
        const QString failure = RunOnMemberConnection([&](const QSqlDatabase &members) {
            backend = ScalarValue(QStringLiteral("select pg_backend_pid()"), {}, members).toLongLong();
            result = TopUpCard(members, {Card, QStringLiteral("100"), QStringLiteral("王五"), QStringLiteral("10")});
        });
        if (!failure.isEmpty() || !result.refusal.isEmpty())
            qWarning("top-up failed: %s%s", qPrintable(failure), qPrintable(result.refusal));
        return failure.isEmpty() && result.refusal.isEmpty() ? backend : 0;
    };

    const qint64 first = topUp();
    QVERIFY(first != 0);
    QCOMPARE(sessions(), 1);
    QCOMPARE(topUp(), first);
    QCOMPARE(sessions(), 1);
    if (between == QLatin1String("restart")) {
        QString error;
        PgServer *server = PgServer::instance(&error);
        QVERIFY2(server, qPrintable(error));
        const QString down = server->shutDown();
        QCOMPARE(server->startAgain(), QString());
        QCOMPARE(down, QString());
        head.pg.reconnect();
    } else if (!between.isEmpty()) {
        // Waits until the session's process has ended.
        QVERIFY(ScalarValue(QStringLiteral("select pg_terminate_backend(:pid, 10000)"), {{QStringLiteral("pid"), first}}, head.db()).toBool());
    }
    const qint64 third = topUp();
    QVERIFY(third != 0);
    QCOMPARE(third == first, between.isEmpty());
    QCOMPARE(sessions(), 1);
    QCOMPARE(headBalance(head.db()), 130.0);
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 3);
    QCOMPARE(shop.messages().texts(), QStringList());
}

QTEST_GUILESS_MAIN(TestHeadOfficeMembers)
#include "tst_headofficemembers.moc"
