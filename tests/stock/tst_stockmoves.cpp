/*
 * Tests StockMoves, which books stock in and withdrawals and keeps their log. Each test gets a
 * fresh TestShop and a clock fixed by init. A booking goes through lookup, which finds the goods
 * by code, and then book, which checks the request, changes the ShangPin stock and writes a
 * ShangHuoCheHuo row and a RiZhi line. query builds the SQL that lists log rows for a time range,
 * and clear deletes chosen log rows together with a DeleteRecord row. requestFor builds a request
 * the way a successful lookup leaves it, and addMove writes log rows directly so the range and
 * clearing tests need no bookings.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "StockMoves.h"
#include "TestFixture.h"

#include <QTest>

#include <memory>

// QTest data columns and QFETCH need these enums registered as metatypes; without this the
// addColumn calls for direction and range do not compile.
Q_DECLARE_METATYPE(StockDirection)
Q_DECLARE_METATYPE(TimeRange)

// Stock in and withdrawal: lookup, booking arithmetic and refusals, the log and
// its query, clearing.
class tst_StockMoves : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and before every data row. Each row therefore starts from an
    // empty shop and a clock fixed at 14:00, which is the CreateDt that booking expects.
    void init();
    void cleanup();
    void lookup_data();
    void lookup();
    void booking_data();
    void booking();
    void refusals_data();
    void refusals();
    void failedBookingLeavesNothing();
    void queryRanges_data();
    void queryRanges();
    void defaultRangeEndsAt23();
    void clearDeletesOnlyTheListedMoves();
    void clearRollsBackWhenTheDeletionRecordFails();

private:
    StockMoveRequest requestFor(qint64 id, StockDirection direction, const QString &quantity);
    qint64 addMove(const QString &operation, const QDateTime &at);

    // Owned by the test object; cleanup destroys it so that no row from one test is seen by the
    // next.
    std::unique_ptr<TestShop> m_shop;
};

void tst_StockMoves::init()
{
    m_shop = std::make_unique<TestShop>();
    Clock::set(QDateTime(QDate(2026, 5, 20), QTime(14, 0)));
}

void tst_StockMoves::cleanup()
{
    m_shop.reset();
}

// Reads the BianHao stored for the id and passes it through StockMoves::lookup, so the request
// carries exactly what lookup returns. lookedUpCode and codeText get the same value, so the check
// for a code changed without Enter is not triggered. shownStock is the stock at lookup time, which
// is the limit for withdrawals. The refusal tests then change one field at a time.
StockMoveRequest tst_StockMoves::requestFor(qint64 id, StockDirection direction, const QString &quantity)
{
    const StockLookup found = StockMoves::lookup(
        ScalarValue(QStringLiteral("select BianHao from ShangPin where ID = :ID"), {{QStringLiteral("ID"), id}})
            .toString());
    StockMoveRequest request;
    request.direction = direction;
    request.goodsId = found.goods.ID;
    request.lookedUpCode = found.goods.BianHao;
    request.codeText = found.goods.BianHao;
    request.name = found.goods.Name;
    request.unit = found.goods.DanWei;
    request.price = found.goods.DanJia;
    request.shownStock = QString::number(found.goods.ShuLiang);
    request.quantityText = quantity;
    return request;
}

// Inserts a log row without book, so stock is not touched, and returns its new ID. Every row has
// ShuLiang 2 and DanJia 5, which is why queryRanges expects JiaZhi 10. CreateDt goes through
// Db::dateTimeText so that it is stored in the same text form that the range query compares
// against.
qint64 tst_StockMoves::addMove(const QString &operation, const QDateTime &at)
{
    return Exec(QStringLiteral("insert into ShangHuoCheHuo(Name, ShuLiang, UID, Operate, DanWei, BianHao, Flag, DanJia, "
                               "ShangPinID, CreateDt) values('奶茶', 2, '管理员', :Operate, '杯', '0001', 0, 5, 1, :At)"),
                {{QStringLiteral("Operate"), operation}, {QStringLiteral("At"), Db::dateTimeText(at)}})
        .lastInsertId()
        .toLongLong();
}

void tst_StockMoves::lookup_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("message");
    // A blank code gets the prompt for a code. So the blank check trims, while the last row shows
    // that the lookup itself uses the code exactly as typed.
    QTest::newRow("empty") << "  " << false << "请输入物品编号！";
    QTest::newRow("unknown") << "9999" << false << "没有找到该编号的物品，不能上货撤货！";
    // Two goods share 0002, so the lookup refuses instead of picking one of them.
    QTest::newRow("twice") << "0002" << false << "物品编号重复，不能上货撤货！";
    QTest::newRow("found") << "0001" << true << "";
    // The quote must be matched as part of the code and must not break the lookup's SQL.
    QTest::newRow("quote is text") << "o'1" << true << "";
    QTest::newRow("as typed, not trimmed") << " 0001" << false << "没有找到该编号的物品，不能上货撤货！";
}

void tst_StockMoves::lookup()
{
    QFETCH(QString, code);
    QFETCH(bool, found);
    QFETCH(QString, message);
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("0001"), .DanJia = 12, .ShuLiang = 7});
    AddGoods({.BianHao = QStringLiteral("0002")});
    AddGoods({.BianHao = QStringLiteral("0002")});
    AddGoods({.BianHao = QStringLiteral("o'1")});
    const StockLookup result = StockMoves::lookup(code);
    QCOMPARE(result.found, found);
    QCOMPARE(result.message, message);
    // A successful lookup must return the goods with exactly the code it was given.
    if (found)
        QCOMPARE(result.goods.BianHao, code);
    if (code == QLatin1String("0001")) {
        QCOMPARE(result.goods.Name, QStringLiteral("珍珠奶茶"));
        QCOMPARE(result.goods.DanJia.toDouble(), 12.0);
        QCOMPARE(result.goods.ShuLiang, 7.0);
    }
}

// stock is the stored stock before booking and after is the expected result. Examples: a
// withdrawal of 10 from 10 leaves 0, a stock in of 5 on -2 gives 3, and a zero quantity is
// accepted in both directions.
void tst_StockMoves::booking_data()
{
    QTest::addColumn<StockDirection>("direction");
    QTest::addColumn<double>("stock");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<double>("after");
    QTest::newRow("stock in") << StockDirection::StockIn << 10.0 << "5" << 15.0;
    QTest::newRow("stock in, fraction") << StockDirection::StockIn << 1.5 << "0.25" << 1.75;
    QTest::newRow("stock in, zero") << StockDirection::StockIn << 3.0 << "0" << 3.0;
    QTest::newRow("stock in below zero stock") << StockDirection::StockIn << -2.0 << "5" << 3.0;
    QTest::newRow("withdraw") << StockDirection::Withdrawal << 10.0 << "4" << 6.0;
    QTest::newRow("withdraw everything") << StockDirection::Withdrawal << 10.0 << "10" << 0.0;
    QTest::newRow("withdraw zero") << StockDirection::Withdrawal << 0.0 << "0" << 0.0;
}

void tst_StockMoves::booking()
{
    QFETCH(StockDirection, direction);
    QFETCH(double, stock);
    QFETCH(QString, quantity);
    QFETCH(double, after);
    const qint64 id = AddGoods({.Name = QStringLiteral("芒果慕斯"), .BianHao = QStringLiteral("0005"),
                                .DanWei = QStringLiteral("块"), .DanJia = 22, .ShuLiang = stock});
    const StockMoveResult result = StockMoves::book(requestFor(id, direction, quantity));
    // Prints the refusal message and the database error, so a failing row shows why it was not
    // booked.
    QVERIFY2(result.booked(), qPrintable(result.message + result.error));
    QCOMPARE(result.newStock, after);
    const QVariantMap goods = FirstRow(QStringLiteral("select ShuLiang, Flag from ShangPin"));
    QCOMPARE(goods.value(QStringLiteral("ShuLiang")).toDouble(), after);
    QCOMPARE(goods.value(QStringLiteral("Flag")).toInt(), -1);

    const QString operation = direction == StockDirection::StockIn ? QStringLiteral("上货") : QStringLiteral("撤货");
    const QVariantMap move = FirstRow(QStringLiteral("select * from ShangHuoCheHuo"));
    QCOMPARE(move.value(QStringLiteral("Name")).toString(), QStringLiteral("芒果慕斯"));
    // The log stores the quantity as a positive number in both directions; a withdrawal of "4"
    // logs 4, not -4.
    QCOMPARE(move.value(QStringLiteral("ShuLiang")).toDouble(), quantity.toDouble());
    QCOMPARE(move.value(QStringLiteral("UID")).toString(), QStringLiteral("管理员"));
    QCOMPARE(move.value(QStringLiteral("Operate")).toString(), operation);
    QCOMPARE(move.value(QStringLiteral("DanWei")).toString(), QStringLiteral("块"));
    QCOMPARE(move.value(QStringLiteral("BianHao")).toString(), QStringLiteral("0005"));
    QCOMPARE(move.value(QStringLiteral("DanJia")).toDouble(), 22.0);
    QCOMPARE(move.value(QStringLiteral("ShangPinID")).toLongLong(), id);
    QCOMPARE(move.value(QStringLiteral("Flag")).toInt(), 0);
    // This is the clock time set in init, in the text form that Db::dateTimeText produces.
    QCOMPARE(move.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-05-20 14:00:00"));
    // The RiZhi text names the operation twice and repeats the quantity as it was typed. A stock
    // in of "0.25" therefore ends with "上货数量：0.25 操作人：管理员".
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi order by ID desc limit 1")).toString(),
             operation + QStringLiteral(",商品名称：芒果慕斯 ") + operation + QStringLiteral("数量：") + quantity
                 + QStringLiteral(" 操作人：管理员"));
}

// change is a small script that refusals applies to a valid request. "nogoods" clears goodsId, a
// trailing "empty" blanks the quantity, a leading "code" edits codeText, a trailing "11" sets the
// quantity to 11, "10.01" and "1.2.3" become the quantity, and "longcode" gives the first goods
// item a code of 100000 characters. focus is stored as an int so that QTest can compare it.
void tst_StockMoves::refusals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<StockDirection>("direction");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");
    const int code = int(StockMoveResult::Focus::Code);
    const int quantity = int(StockMoveResult::Focus::Quantity);
    QTest::newRow("nothing looked up") << "nogoods" << StockDirection::StockIn << "请输入要修改的物品编号并回车！" << code;
    // A missing goods item and an empty quantity together give the goods message, so that check
    // comes first.
    QTest::newRow("nothing looked up comes first") << "nogoods+empty" << StockDirection::Withdrawal
                                                   << "请输入要修改的物品编号并回车！" << code;
    QTest::newRow("quantity empty") << "empty" << StockDirection::StockIn << "请输入正确的数量！" << quantity;
    QTest::newRow("more than shown") << "11" << StockDirection::Withdrawal << "请输入正确的数量！" << quantity;
    // The stock shown is 10, so 10.01 must be refused: the limit is compared exactly, not in whole
    // units.
    QTest::newRow("a little more than shown") << "10.01" << StockDirection::Withdrawal
                                                       << "请输入正确的数量！" << quantity;
    QTest::newRow("not a number") << "1.2.3" << StockDirection::StockIn << "请输入正确的数量！" << quantity;
    QTest::newRow("code changed without Enter") << "code" << StockDirection::StockIn << "请输入编号后回车！" << code;
    // The code was edited and the quantity is too large, and the result is the quantity message.
    // So the quantity is checked before the check for a code changed without Enter.
    QTest::newRow("quantity before code") << "code+11" << StockDirection::Withdrawal << "请输入正确的数量！"
                                          << quantity;
    // A row written before the widths were enforced: its code does not fit the log.
    QTest::newRow("code longer than the log's column") << "longcode" << StockDirection::StockIn
                                                       << "编号不能超过50个字符（现有100000个）！" << code;
}

void tst_StockMoves::refusals()
{
    QFETCH(QString, change);
    QFETCH(StockDirection, direction);
    QFETCH(QString, message);
    QFETCH(int, focus);
    // Only the longcode row gets the oversized code. The lookup inside requestFor must still find
    // it; book is what refuses it, naming the limit and the actual length.
    const QString firstCode = change == QLatin1String("longcode") ? QString(100000, QLatin1Char('1'))
                                                                  : QStringLiteral("0001");
    // Two goods items with 10 each, so the sum checked at the end (20) shows that neither stock
    // moved.
    const qint64 id = AddGoods({.BianHao = firstCode, .ShuLiang = 10});
    AddGoods({.BianHao = QStringLiteral("0002"), .ShuLiang = 10});
    // Quantity 1 is valid on its own, so each row's refusal comes only from its change.
    StockMoveRequest request = requestFor(id, direction, QStringLiteral("1"));
    if (change.startsWith(QLatin1String("nogoods")))
        request.goodsId = -1;
    if (change.endsWith(QLatin1String("empty")))
        request.quantityText = QStringLiteral("  ");
    if (change.startsWith(QLatin1String("code")))
        request.codeText = QStringLiteral("0002");
    if (change.endsWith(QLatin1String("11")))
        request.quantityText = QStringLiteral("11");
    if (change == QLatin1String("10.01") || change == QLatin1String("1.2.3"))
        request.quantityText = change;
    const StockMoveResult result = StockMoves::book(request);
    QCOMPARE(result.outcome, StockMoveResult::Outcome::Refused);
    QCOMPARE(result.message, message);
    QCOMPARE(int(result.focus), focus);
    // A refusal must leave no log row and no stock change.
    QCOMPARE(RowCount(QStringLiteral("ShangHuoCheHuo")), 0);
    QCOMPARE(ScalarValue(QStringLiteral("select sum(ShuLiang) from ShangPin")).toDouble(), 20.0);
}

void tst_StockMoves::failedBookingLeavesNothing()
{
    // The request is built before the trigger exists, so lookup still works and only book's writes
    // meet the abort.
    const qint64 id = AddGoods({.ShuLiang = 10});
    const StockMoveRequest request = requestFor(id, StockDirection::StockIn, QStringLiteral("5"));
    // The log table cannot take the row: the stock change goes back as well.
    Exec(QStringLiteral("create trigger NoMoves before insert on ShangHuoCheHuo begin select raise(abort, 'full'); end"));
    // Counted first because the shop may already have RiZhi lines; the check is that book adds
    // none.
    const int logLines = RowCount(QStringLiteral("RiZhi"));
    const StockMoveResult result = StockMoves::book(request);
    QCOMPARE(result.outcome, StockMoveResult::Outcome::Failed);
    // The trigger's raise text reaches result.error. The stock still at 10 and the unchanged RiZhi
    // count show that the stock update, the log row and the RiZhi line are written together or not
    // at all.
    QVERIFY(result.error.contains(QStringLiteral("full")));
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin")).toDouble(), 10.0);
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), logLines);

    // Goods deleted after the lookup: nothing is booked either.
    Exec(QStringLiteral("drop trigger NoMoves"));
    // The request now names goods that no longer exist. This must give Failed rather than Refused,
    // and write no log row.
    Exec(QStringLiteral("delete from ShangPin"));
    QCOMPARE(StockMoves::book(request).outcome, StockMoveResult::Outcome::Failed);
    QCOMPARE(RowCount(QStringLiteral("ShangHuoCheHuo")), 0);
}

// The four moves are written in queryRanges one second before start, at start, at end and one
// second after end. Before lists only the move before start (start itself is excluded), After
// includes the move at end, and Between includes both ends. Every list is newest first.
void tst_StockMoves::queryRanges_data()
{
    QTest::addColumn<TimeRange>("range");
    // Moves at start - 1 s, start, end, end + 1 s; the indexes of those listed, newest first.
    QTest::addColumn<QList<int>>("moves");
    QTest::newRow("before") << TimeRange::Before << QList<int>{0};
    QTest::newRow("after") << TimeRange::After << QList<int>{3, 2};
    QTest::newRow("between, ends included") << TimeRange::Between << QList<int>{2, 1};
}

void tst_StockMoves::queryRanges()
{
    QFETCH(TimeRange, range);
    QFETCH(QList<int>, moves);
    const QDateTime start(QDate(2026, 5, 1), QTime(0, 0));
    const QDateTime end(QDate(2026, 5, 20), QTime(23, 0));
    // ids keeps the insertion order, so the indexes in the data rows refer to this list.
    const QList<qint64> ids = {addMove(QStringLiteral("上货"), start.addSecs(-1)), addMove(QStringLiteral("撤货"), start),
                               addMove(QStringLiteral("上货"), end), addMove(QStringLiteral("撤货"), end.addSecs(1))};
    const SqlStatement statement = StockMoves::query(range, start, end);
    // query returns only SQL and parameters, so the test runs them itself.
    SqlQuery query = Exec(statement.sql, statement.params);
    QList<qint64> found;
    while (query.next()) {
        found << query.value(QStringLiteral("ID")).toLongLong();
        // JiaZhi matches ShuLiang 2 times DanJia 5 from addMove.
        QCOMPARE(query.value(QStringLiteral("JiaZhi")).toDouble(), 10.0);
    }
    QList<qint64> expected;
    for (const int index : moves)
        expected << ids.at(index);
    // The order is compared too, so the query's newest-first order is part of what is tested.
    QCOMPARE(found, expected);
}

void tst_StockMoves::defaultRangeEndsAt23()
{
    // At 23:30 the default end is 23:00 of the same day, not the current time, and the default
    // start is the first of the month at midnight.
    Clock::set(QDateTime(QDate(2026, 5, 20), QTime(23, 30)));
    QCOMPARE(StockMoves::defaultStart(), QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
    QCOMPARE(StockMoves::defaultEnd(), QDateTime(QDate(2026, 5, 20), QTime(23, 0)));
    const qint64 id = AddGoods({.ShuLiang = 10});
    // This booking is stamped 23:30 by the clock, so it lies after the default end and the default
    // Between query must return nothing.
    QVERIFY(StockMoves::book(requestFor(id, StockDirection::StockIn, QStringLiteral("1"))).booked());
    const SqlStatement statement =
        StockMoves::query(TimeRange::Between, StockMoves::defaultStart(), StockMoves::defaultEnd());
    QVERIFY(!Exec(statement.sql, statement.params).next());
}

void tst_StockMoves::clearDeletesOnlyTheListedMoves()
{
    // The goods row is only there to show that clearing log rows leaves its stock at 10.
    const qint64 goods = AddGoods({.ShuLiang = 10});
    const QDateTime at(QDate(2026, 5, 2), QTime(10, 0));
    addMove(QStringLiteral("上货"), at);
    const qint64 a = addMove(QStringLiteral("撤货"), at);
    addMove(QStringLiteral("上货"), at);
    const qint64 b = addMove(QStringLiteral("撤货"), at);
    // Only the two withdrawals are passed, and in reverse order; both stock-in rows must remain.
    QVERIFY(StockMoves::clear({b, a}));
    QCOMPARE(RowCount(QStringLiteral("ShangHuoCheHuo")), 2);
    QCOMPARE(RowCount(QStringLiteral("ShangHuoCheHuo"), QStringLiteral("Operate = '撤货'")), 0);
    const QVariantMap record = FirstRow(QStringLiteral("select * from DeleteRecord"));
    QCOMPARE(record.value(QStringLiteral("TabName")).toString(), QStringLiteral("ShangHuoCheHuo"));
    // IDs lists the deleted rows in the order they were passed, each followed by a comma; with b =
    // 4 and a = 2 it would be "4,2,".
    QCOMPARE(record.value(QStringLiteral("IDs")).toString(), QStringLiteral("%1,%2,").arg(b).arg(a));
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi order by ID desc limit 1")).toString(),
             QStringLiteral("清空上货撤货记录，操作人：管理员"));
    QCOMPARE(ScalarValue(QStringLiteral("select ShuLiang from ShangPin where ID = :ID"), {{QStringLiteral("ID"), goods}})
                 .toDouble(),
             10.0);
}

void tst_StockMoves::clearRollsBackWhenTheDeletionRecordFails()
{
    // The move is written before the trigger, so only clear's DeleteRecord insert is aborted.
    const qint64 move = addMove(QStringLiteral("撤货"), QDateTime(QDate(2026, 5, 2), QTime(10, 0)));
    Exec(QStringLiteral("create trigger NoRecords before insert on DeleteRecord begin select raise(abort, 'no'); end"));
    const int logLines = RowCount(QStringLiteral("RiZhi"));
    QString error;
    // clear returns false and fills the error text. The surviving move and the unchanged RiZhi
    // count show that the deletion, the record and the log line are rolled back together.
    QVERIFY(!StockMoves::clear({move}, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(RowCount(QStringLiteral("ShangHuoCheHuo")), 1);
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), logLines);
}

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_StockMoves)
#include "tst_stockmoves.moc"
