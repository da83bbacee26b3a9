/*
 * Tests the member ledger calls (debit, top-up, add and deduct points, reserved vouchers), each
 * given a connection, a card number and an amount, and returning a result whose refusal text is
 * empty on success. Each slot starts a fresh TestShop, adds member 8001 with a chosen balance,
 * makes one call and reads the column back. Table rows pick balances that REAL arithmetic leaves
 * slightly off, such as 10 - 9.9, so the checks must work in exact units rather than raw doubles.
 * The last slot repeats the sequence on each dialect row that AddDialectRows supplies.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Database.h"
#include "MemberCard.h"
#include "MemberLedgers.h"
#include "PgServer.h"
#include "TestFixture.h"

#include <QTest>

#include <limits>

// Stored value, points and vouchers change by read-check-write with Money.
class tst_MemberLedgers : public QObject
{
    Q_OBJECT

private slots:
    void debit_data();
    void debit();
    void debitInsideAnOuterWriteIsUndoneWithIt();
    void points_data();
    void points();
    void vouchers_data();
    void vouchers();
    void balanceBeyondTheRange_data();
    void balanceBeyondTheRange();
    void sameOnBothDialects_data() { AddDialectRows(); }
    void sameOnBothDialects();

private:
    // The column name is pasted into the SQL text, so only fixed column names are passed; the raw
    // double comes back, so any rounding error the ledger writes stays visible to an exact ==.
    static double stored(const char *column)
    {
        return ScalarValue(QStringLiteral("select %1 from HuiYuan where CID = '8001'").arg(QLatin1String(column)))
            .toDouble();
    }
};

void tst_MemberLedgers::debit_data()
{
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<double>("after");
    QTest::newRow("part of the balance") << 100.0 << "8001" << "30" << "" << 70.0;
    QTest::newRow("all of it") << 100.0 << "8001" << "100" << "" << 0.0;
    // 10 - 9.9 as a REAL: the balance that refused a payment of 0.1.
    QTest::newRow("0.1 left by floating point") << (10 - 9.9) << "8001" << "0.1" << "" << 0.0;
    // One cent over the balance is enough to refuse, and the balance stays at 100.
    QTest::newRow("more than the balance") << 100.0 << "8001" << "100.01" << "余额不足！" << 100.0;
    // A negative debit is refused with the same insufficient-balance text instead of being
    // credited.
    QTest::newRow("negative amount") << 100.0 << "8001" << "-5" << "余额不足！" << 100.0;
    QTest::newRow("unknown card") << 100.0 << "9999" << "1" << "未找到该卡号的会员！" << 100.0;
    // An empty card number is looked up like any other and finds no member.
    QTest::newRow("empty card") << 100.0 << "" << "1" << "未找到该卡号的会员！" << 100.0;
}

void tst_MemberLedgers::debit()
{
    QFETCH(double, balance);
    QFETCH(QString, card);
    QFETCH(QString, amount);
    QFETCH(QString, refusal);
    QFETCH(double, after);
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001"), .ChuZhi = balance});
    // Every amount in the table parses, so dereferencing the parse result is safe here.
    const LedgerResult result = DebitStoredValue(Db::connection(), card, *Money::parse(amount));
    QCOMPARE(result.refusal, refusal);
    // Exact == instead of QCOMPARE's fuzzy compare; on failure the stored value is printed with 17
    // significant digits.
    QVERIFY2(stored("ChuZhi") == after, qPrintable(QString::number(stored("ChuZhi"), 'g', 17)));
    // The new balance is only checked for accepted debits.
    if (refusal.isEmpty())
        QCOMPARE(result.after, Money::fromDb(after));
}

void tst_MemberLedgers::debitInsideAnOuterWriteIsUndoneWithIt()
{
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001"), .ChuZhi = 10});
    {
        // The guard leaves scope without commit, so the debit must join this outer write and be
        // rolled back with it.
        WriteGuard outer;
        QVERIFY(DebitStoredValue(Db::connection(), QStringLiteral("8001"), *Money::parse(QStringLiteral("9.9"))));
        // 10 - 9.9 is written as exactly 0.1, not as the double that subtraction gives.
        QVERIFY(stored("ChuZhi") == 0.1);
    }   // not committed
    QCOMPARE(stored("ChuZhi"), 10.0);
}

void tst_MemberLedgers::points_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<double>("after");
    QTest::newRow("all points") << 100.0 << "100" << "" << 0.0;
    QTest::newRow("none") << 100.0 << "0" << "" << 100.0;
    // Points may be fractional; 100.5 exceeds 100 by half a point and is refused.
    QTest::newRow("too many") << 100.0 << "100.5" << "没有那么多积分可以消费，请重新输入！" << 100.0;
    // What ten sales of 0.1 points left in a REAL column.
    QTest::newRow("one point in floating point") << (0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1) << "1"
                                                 << "" << 0.0;
}

void tst_MemberLedgers::points()
{
    QFETCH(double, points);
    QFETCH(QString, used);
    QFETCH(QString, refusal);
    QFETCH(double, after);
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001"), .JiFen = points});
    QCOMPARE(DeductPoints(Db::connection(), QStringLiteral("8001"), *Points::parse(used)).refusal, refusal);
    QVERIFY(stored("JiFen") == after);
    // Even a zero amount is refused for an unknown card, so the card is checked before the amount.
    QCOMPARE(DeductPoints(Db::connection(), QStringLiteral("9999"), Points()).refusal, QStringLiteral("未找到该卡号的会员！"));
    QCOMPARE(AddPoints(Db::connection(), QStringLiteral("9999"), Points::fromYuan(1)).refusal,
             QStringLiteral("未找到该卡号的会员！"));
    // Sales add points exactly: ten times 0.1 is one point more.
    for (int i = 0; i < 10; ++i)
        QVERIFY(AddPoints(Db::connection(), QStringLiteral("8001"), *Points::parse(QStringLiteral("0.1"))));
    // The shop has only member 8001, so no where clause is needed; 0 + 10 × 0.1 must read back as
    // after + 1.
    QCOMPARE(Points::fromDb(ScalarValue(QStringLiteral("select JiFen from HuiYuan"))), Points::fromDb(after + 1));
}

void tst_MemberLedgers::vouchers_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("used");
    // User 1's reservations for ticket T1 are Q1 and Q2, 50 + 30 = 80; only that exact total is
    // accepted.
    QTest::newRow("the reserved total") << "80" << "" << 2;
    QTest::newRow("more than reserved") << "100" << "代金券已经被使用过不能再使用，请到后台查询具体原因！" << 0;
    QTest::newRow("less than reserved") << "50" << "代金券已经被使用过不能再使用，请到后台查询具体原因！" << 0;
}

void tst_MemberLedgers::vouchers()
{
    QFETCH(QString, amount);
    QFETCH(QString, refusal);
    QFETCH(int, used);
    TestShop shop;
    // Inserts a voucher already marked as in use, reserved by user for ticket.
    const auto voucher = [](const char *number, int jinE, int state, int user, const char *ticket) {
        Exec(QStringLiteral("insert into DaiJinQuan(BianHao, JinE, StateID, State, XiaoFeiUID, SellNum) "
                            "values(:B, :J, :S, '正在使用', :U, :T)"),
             {{QStringLiteral("B"), QLatin1String(number)},
              {QStringLiteral("J"), jinE},
              {QStringLiteral("S"), state},
              {QStringLiteral("U"), user},
              {QStringLiteral("T"), QLatin1String(ticket)}});
    };
    voucher("Q1", 50, 1, 1, "T1");
    voucher("Q2", 30, 1, 1, "T1");
    voucher("Q3", 20, 1, 1, "T2");   // the same user's reservation for another ticket
    voucher("Q4", 40, 1, 2, "T1");   // another user's
    VoucherUse use;
    use.SellNum = QStringLiteral("T1");
    use.XiaoFeiUID = 1;
    use.XiaoFeiUName = QStringLiteral("店长");
    use.XiaoFeiDt = QDateTime(QDate(2026, 6, 1), QTime(10, 0));
    use.HostID = QStringLiteral("LocalHost");
    QCOMPARE(ConsumeReservedVouchers(Db::connection(), use, *Money::parse(amount)).refusal, refusal);
    // StateID 2 marks a consumed voucher; on refusal none changes.
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("StateID = 2")), used);
    if (used) {
        QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"),
                          QStringLiteral("StateID = 2 and State = '已使用' and SellNum = 'T1' and XiaoFeiUName = '店长' "
                                         "and XiaoFeiDt = '2026-06-01 10:00:00' and BianHao in ('Q1', 'Q2')")),
                 2);
    }
    // Q3 (other ticket) and Q4 (other user) stay reserved in every row.
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("StateID = 1 and BianHao in ('Q3', 'Q4')")), 2);
}

// A card whose stored value or points lie beyond Money's range (written before
// amounts were bounded) is refused in words, and no change takes a balance there.
void tst_MemberLedgers::balanceBeyondTheRange_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("change");   // top-up, debit, add points, deduct points
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("readable");    // the card dialogs can show the card
    QTest::newRow("stored value 1e+20, top-up") << "ChuZhi" << 1e20 << "top-up" << "5" << false;
    QTest::newRow("stored value 1e+20, debit") << "ChuZhi" << 1e20 << "debit" << "5" << false;
    QTest::newRow("stored value -1e+20, top-up") << "ChuZhi" << -1e20 << "top-up" << "5" << false;
    QTest::newRow("points 1e+20, sale's points") << "JiFen" << 1e20 << "add points" << "5" << false;
    QTest::newRow("points 1e+20, exchange") << "JiFen" << 1e20 << "deduct points" << "5" << false;
    QTest::newRow("infinite points, sale's points")
        << "JiFen" << std::numeric_limits<double>::infinity() << "add points" << "5" << false;
    // 99999999999999 is still in range and readable, but adding 2 gives 100000000000001, which the
    // top-up refuses.
    QTest::newRow("top-up beyond the range") << "ChuZhi" << 99999999999999.0 << "top-up" << "2" << true;
    // 1e14 points can be read, yet one more point passes the bound, so the sale's points are
    // refused.
    QTest::newRow("points beyond the range") << "JiFen" << 100000000000000.0 << "add points" << "1" << true;
}

void tst_MemberLedgers::balanceBeyondTheRange()
{
    QFETCH(QString, column);
    QFETCH(double, balance);
    QFETCH(QString, change);
    QFETCH(QString, amount);
    QFETCH(bool, readable);
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    const QString card = QStringLiteral("8001");
    AddMember({.CID = card});
    // The balance is written straight into the table, bypassing every ledger check.
    Exec(QStringLiteral("update HuiYuan set %1 = :Balance").arg(column), {{QStringLiteral("Balance"), balance}});
    const QString refusal = QStringLiteral("卡号8001的储值或积分超出允许的范围，该卡不能使用，请联系管理员！");

    // Both parses are done so one table column serves all four changes; only one value is used.
    const Money value = *Money::parse(amount);
    const Points points = *Points::parse(amount);
    QString result;
    if (change == QLatin1String("top-up"))
        result = TopUpStoredValue(db, card, value).refusal;
    else if (change == QLatin1String("debit"))
        result = DebitStoredValue(db, card, value).refusal;
    else if (change == QLatin1String("add points"))
        result = AddPoints(db, card, points).refusal;
    else
        result = DeductPoints(db, card, points).refusal;
    QCOMPARE(result, refusal);
    // The refused change leaves the out-of-range value exactly as written.
    QCOMPARE(stored(qPrintable(column)), balance);
    // A refusal must not leave a write open on the connection.
    QCOMPARE(WriteGuard::openDepth(db), 0);

    if (readable) {
        QCOMPARE(FindMemberCard(db, card)->CID, card);
        return;
    }
    // An out-of-range card cannot even be read: FindMemberCard throws DbError carrying the same
    // refusal text.
    try {
        FindMemberCard(db, card);
        QFAIL("the card was read");
    } catch (const DbError &error) {
        QCOMPARE(error.text(), refusal);
    }
}

// The ledgers on the shop's SQLite database and on a head office's PostgreSQL one.
void tst_MemberLedgers::sameOnBothDialects()
{
    TestShop shop;
    // Every call below passes d.db, so the row's dialect decides which database the ledgers run
    // on.
    DIALECT_DATABASE(d);
    AddMember({.CID = QStringLiteral("8001"), .ChuZhi = 10}, d.db);
    const auto value = [&d](const char *column) {
        return ScalarValue(QStringLiteral("select %1 from HuiYuan where CID = '8001'").arg(QLatin1String(column)), {},
                           d.db)
            .toDouble();
    };
    const QString card = QStringLiteral("8001");
    // 10 - 9.9 must leave exactly 0.1 on both dialects.
    QVERIFY(DebitStoredValue(d.db, card, *Money::parse(QStringLiteral("9.9"))));
    QVERIFY(value("ChuZhi") == 0.1);
    // 0.11 exceeds the 0.1 left by one cent, so it is refused.
    QCOMPARE(DebitStoredValue(d.db, card, *Money::parse(QStringLiteral("0.11"))).refusal, QStringLiteral("余额不足！"));
    QVERIFY(DebitStoredValue(d.db, card, *Money::parse(QStringLiteral("0.1"))));
    QVERIFY(value("ChuZhi") == 0.0);
    QCOMPARE(DebitStoredValue(d.db, QStringLiteral("9999"), Money::fromYuan(1)).refusal,
             QStringLiteral("未找到该卡号的会员！"));
    // Ten additions of 0.1 must sum to exactly one point, not to the drifted double.
    for (int i = 0; i < 10; ++i)
        QVERIFY(AddPoints(d.db, card, *Points::parse(QStringLiteral("0.1"))));
    QVERIFY(value("JiFen") == 1.0);
    QVERIFY(DeductPoints(d.db, card, Points::fromYuan(1)));
    QVERIFY(value("JiFen") == 0.0);
}

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_MemberLedgers)
#include "tst_memberledgers.moc"
