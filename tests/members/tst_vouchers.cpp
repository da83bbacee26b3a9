/*
 * Tests Vouchers against a TestShop database with a fixed clock. The cases cover batch creation
 * with its number format and refusals, reserving a voucher for a till's ticket and its refusals,
 * and contention between two connections and between two threads. They also cover releasing a
 * user's reservations, voiding and deleting under rights, and the list's views, row tones and
 * batch order. Most cases start from batch(), which gives batch 5 in format 000# with amount 10,
 * expiring at the next midnight. Results are read back through numbers(), which returns BianHao in
 * ID order. init() and cleanup() set and reset the clock around every case.
 */
#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "TestFixture.h"
#include "Vouchers.h"

#include <QSqlDatabase>
#include <QTest>
#include <QThread>

#include <atomic>

// Vouchers: batches numbered in their format, reserved by one till at a time,
// released by their user, voided and deleted with the rights.
class tst_Vouchers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void numbering_data();
    void numbering();
    void batchRefusals_data();
    void batchRefusals();
    void reserveRefusals_data();
    void reserveRefusals();
    void twoTillsOneVoucher();
    void twoTillsAtOnce();
    void releaseTakesEveryTicketOfTheUser();
    void rights_data();
    void rights();
    void views_data();
    void views();
    void batchesInNumberOrder();

private:
    // Builds a batch 5 input in which only the start and the quantity vary.
    static Vouchers::BatchInput batch(const QString &start, const QString &quantity);
    // Reads BianHao under the given condition, in ID order.
    static QStringList numbers(const QString &where = QStringLiteral("1 = 1"));
    // Stores a voucher by hand, outside any created batch, in the given state.
    static void insertNumber(const QString &bianHao, int stateId = 0);
};

// Turns UTF-8 literals into a QStringList for the expected columns.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result << QString::fromUtf8(item);
    return result;
}

// The fixed test time. The expiry that batch() sets, 2026-03-11 00:00, lies 8.5 hours later.
const QDateTime Now(QDate(2026, 3, 10), QTime(15, 30));

void tst_Vouchers::init()
{
    Clock::set(Now);
}

void tst_Vouchers::cleanup()
{
    Clock::reset();
}

Vouchers::BatchInput tst_Vouchers::batch(const QString &start, const QString &quantity)
{
    // Batch 5, format 000#, amount 10, expiring at 2026-03-11 00:00.
    return {QStringLiteral("5"), QStringLiteral("000#"), start, quantity, QStringLiteral("10"),
            QDateTime(QDate(2026, 3, 11), QTime(0, 0))};
}

QStringList tst_Vouchers::numbers(const QString &where)
{
    QStringList result;
    // ID order is the order of insertion, so a batch's numbers come out as they were created.
    SqlQuery rows = Exec(QStringLiteral("Select BianHao from DaiJinQuan Where ") + where + QStringLiteral(" Order By ID"));
    while (rows.next())
        result << rows.value(0).toString();
    return result;
}

void tst_Vouchers::insertNumber(const QString &bianHao, int stateId)
{
    // Batch "hand" keeps these rows apart from batch 5 when numbering() filters by PiHao.
    Exec(QStringLiteral("Insert Into DaiJinQuan(PiHao, BianHao, JinE, CreateDt, GuoQiDt, StateID, State, Flag, XiaoFeiUID)"
                        "Values('hand', :BianHao, 20, :Now, :GuoQiDt, :StateID, :State, 0, 0)"),
         {{QStringLiteral("BianHao"), bianHao},
          {QStringLiteral("Now"), Db::dateTimeText(Now)},
          {QStringLiteral("GuoQiDt"), Db::dateTimeText(Now.addDays(30))},
          {QStringLiteral("StateID"), stateId},
          {QStringLiteral("State"), Vouchers::stateText(stateId)}});
}

void tst_Vouchers::numbering_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<qint64>("next");
    // The format 000# pads to four digits: 1 gives 0001, and next is 4.
    QTest::newRow("three from one") << "000#" << "1" << "3" << QStringList() << list({"0001", "0002", "0003"})
                                    << QStringList() << qint64(4);
    // Past four digits the number simply grows: 9999, then 10000, and next is 10001.
    QTest::newRow("past the pattern's width") << "000#" << "9999" << "2" << QStringList()
                                              << list({"9999", "10000"}) << QStringList() << qint64(10001);
    // Text around the pattern is kept: 7 in A-00# gives A-007.
    QTest::newRow("text around the pattern") << "A-00#" << "7" << "2" << QStringList() << list({"A-007", "A-008"})
                                             << QStringList() << qint64(9);
    // A lone # gives no padding.
    QTest::newRow("only significant digits") << "#" << "8" << "3" << QStringList() << list({"8", "9", "10"})
                                             << QStringList() << qint64(11);
    // A number inside the range made by hand is skipped; the batch still has its
    // quantity. ("10" lies below "9" in text order, so the start is accepted.)
    QTest::newRow("existing number skipped") << "#" << "9" << "3" << list({"10"})
                                             << list({"9", "11", "12"}) << list({"10"}) << qint64(13);
}

// Numbers run on from the start in the batch's format, all in one write.
void tst_Vouchers::numbering()
{
    QFETCH(QString, format);
    QFETCH(QString, start);
    QFETCH(QString, quantity);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, created);
    QFETCH(QStringList, skipped);
    QFETCH(qint64, next);
    TestShop shop;
    Clock::set(Now);
    // Numbers that already exist before the batch is created.
    for (const QString &number : existing)
        insertNumber(number);
    Vouchers::BatchInput input = batch(start, quantity);
    input.GeShi = format;
    const Vouchers::BatchResult result = Vouchers::createBatch(Db::connection(), input);
    // On failure the refusal is printed.
    QVERIFY2(result, qPrintable(result.refusal));
    QCOMPARE(numbers(QStringLiteral("PiHao = '5'")), created);
    QCOMPARE(result.skipped, skipped);
    // nextNumber is one past the last number tried, skipped ones included: 9, 10 skipped, 11, 12,
    // so the next is 13.
    QCOMPARE(result.nextNumber, next);
    const QVariantMap row = FirstRow(QStringLiteral("Select * from DaiJinQuan Where PiHao = '5'"));
    QCOMPARE(row.value(QStringLiteral("StateID")).toInt(), 0);
    // A new voucher starts as unused.
    QCOMPARE(row.value(QStringLiteral("State")).toString(), QStringLiteral("未使用"));
    QCOMPARE(row.value(QStringLiteral("JinE")).toDouble(), 10.0);
    QCOMPARE(row.value(QStringLiteral("CreateUname")).toString(), App().CurrentUser.UserName);
    QCOMPARE(row.value(QStringLiteral("GuoQiDt")).toString(), QStringLiteral("2026-03-11 00:00:00"));
}

void tst_Vouchers::batchRefusals_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // The box that should take the focus after the refusal.
    QTest::addColumn<int>("focus");
    using Box = Vouchers::BatchResult::Box;
    QTest::newRow("no batch") << "PiHao" << " " << "请输入批次！" << int(Box::PiHao);
    QTest::newRow("no format") << "GeShi" << "" << "请输入编号格式！" << int(Box::GeShi);
    QTest::newRow("no start") << "StartBianHao" << " " << "请输入起始编号！" << int(Box::StartBianHao);
    // The quantity must be positive and at most 10000 per batch.
    QTest::newRow("zero quantity") << "ShuLiang" << "0" << "请输入正确的数量！" << int(Box::ShuLiang);
    QTest::newRow("quantity above a batch") << "ShuLiang" << "10001" << "每批最多添加10000张代金券，请减少数量！"
                                            << int(Box::ShuLiang);
    // An 18-digit quantity gets the same limit message as 10001.
    QTest::newRow("18-digit quantity") << "ShuLiang" << "999999999999999999" << "每批最多添加10000张代金券，请减少数量！"
                                       << int(Box::ShuLiang);
    QTest::newRow("no amount") << "JinE" << "" << "请输入正确的金额！" << int(Box::JinE);
    QTest::newRow("zero amount") << "JinE" << "0" << "请输入正确的金额！" << int(Box::JinE);
    // An expiry at midnight of today is refused. batch() uses the next day.
    QTest::newRow("expiry today") << "GuoQiDt" << "2026-03-10T00:00:00" << "请选择到期日期！" << int(Box::GuoQiDt);
    // Numbers are unique across batches. Batch 6 starting at 2 meets 0002 of batch 5 and names it
    // in full.
    QTest::newRow("start above existing") << "StartBianHao" << "2" << "编号：0002 已经存在无法继续添加！"
                                          << int(Box::StartBianHao);
}

// Each box is checked in the dialog's order; a refusal stores nothing.
void tst_Vouchers::batchRefusals()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(int, focus);
    TestShop shop;
    Clock::set(Now);
    // Batch 5 holds 0001 to 0003 before each row.
    QVERIFY(Vouchers::createBatch(Db::connection(), batch(QStringLiteral("1"), QStringLiteral("3"))));
    // Batch 6 from 4 would be accepted; each row spoils one field of it.
    Vouchers::BatchInput input = batch(QStringLiteral("4"), QStringLiteral("2"));
    input.PiHao = QStringLiteral("6");
    // Exactly one field is replaced per row, so each refusal comes from the field under test.
    if (field == QLatin1String("PiHao")) input.PiHao = value;
    if (field == QLatin1String("GeShi")) input.GeShi = value;
    if (field == QLatin1String("StartBianHao")) input.StartBianHao = value;
    if (field == QLatin1String("ShuLiang")) input.ShuLiang = value;
    if (field == QLatin1String("JinE")) input.JinE = value;
    if (field == QLatin1String("GuoQiDt")) input.GuoQiDt = QDateTime::fromString(value, Qt::ISODate);
    const Vouchers::BatchResult result = Vouchers::createBatch(Db::connection(), input);
    QCOMPARE(result.refusal, message);
    QCOMPARE(int(result.focus), focus);
    // Still three rows: the refused batch stored none.
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan")), 3);
    // The same batch again from 4 is accepted.
    input = batch(QStringLiteral("4"), QStringLiteral("1"));
    // The lookup trims the batch name, so " 5 " finds batch 5.
    QVERIFY(Vouchers::batchExists(Db::connection(), QStringLiteral(" 5 ")));
    QVERIFY(Vouchers::createBatch(Db::connection(), input));
    // A further batch 5 run from 4 continues the numbers at 0004.
    QCOMPARE(numbers().last(), QStringLiteral("0004"));
}

void tst_Vouchers::reserveRefusals_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("stateId");
    QTest::addColumn<qint64>("secondsAfterExpiry");
    QTest::addColumn<QString>("message");
    // The picture code returned with the result: 2 for the expiry rows, 0 for all others.
    QTest::addColumn<int>("picture");
    // One second before expiry the voucher is still valid.
    QTest::newRow("unused before expiry") << "0001" << 0 << qint64(-1) << "" << 0;
    QTest::newRow("empty box") << "  " << 0 << qint64(-60) << "请输入代金券编号然后再回车！" << 0;
    QTest::newRow("unknown number") << "0099" << 0 << qint64(-60) << "没有找到改编号的代金券！" << 0;
    // Any state other than 0 (1, 2 or -2) is refused with the same message.
    QTest::newRow("reserved") << "0001" << 1 << qint64(-60) << "该代金券已经被使用过不能再使用，请到后台查询具体原因！" << 0;
    QTest::newRow("used") << "0001" << 2 << qint64(-60) << "该代金券已经被使用过不能再使用，请到后台查询具体原因！" << 0;
    QTest::newRow("void") << "0001" << -2 << qint64(-60) << "该代金券已经被使用过不能再使用，请到后台查询具体原因！" << 0;
    // At the expiry moment itself the voucher already counts as expired.
    QTest::newRow("at its expiry") << "0001" << 0 << qint64(0) << "该代金券已过期，不能使用！" << 2;
    QTest::newRow("past expiry") << "0001" << 0 << qint64(3600) << "该代金券已过期，不能使用！" << 2;
}

// Redemption takes an unused voucher before its expiry; anything else says why.
void tst_Vouchers::reserveRefusals()
{
    QFETCH(QString, number);
    QFETCH(int, stateId);
    QFETCH(qint64, secondsAfterExpiry);
    QFETCH(QString, message);
    QFETCH(int, picture);
    TestShop shop;
    Clock::set(Now);
    // Expiry tomorrow 00:00.
    QVERIFY(Vouchers::createBatch(Db::connection(), batch(QStringLiteral("1"), QStringLiteral("1"))));
    // Every row starts from the one voucher put into the state under test.
    Exec(QStringLiteral("Update DaiJinQuan Set StateID = :S"), {{QStringLiteral("S"), stateId}});
    // The clock is moved relative to the expiry at 2026-03-11 00:00.
    Clock::set(QDateTime(QDate(2026, 3, 11), QTime(0, 0)).addSecs(secondsAfterExpiry));
    // The holder for the given ticket number. Its SellNum and XiaoFeiUID are stored on success.
    const VoucherUse holder = Vouchers::currentHolder(QStringLiteral("20260310153000"));
    const Vouchers::ReserveResult result = Vouchers::reserve(Db::connection(), number, holder);
    QCOMPARE(result.refusal, message);
    QCOMPARE(result.picture, picture);
    const QVariantMap row = FirstRow(QStringLiteral("Select * from DaiJinQuan"));
    // Success sets StateID 1; a refusal leaves the state that was set above.
    QCOMPARE(row.value(QStringLiteral("StateID")).toInt(), message.isEmpty() ? 1 : stateId);
    if (message.isEmpty()) {
        QCOMPARE(row.value(QStringLiteral("State")).toString(), QStringLiteral("正在使用"));
        QCOMPARE(row.value(QStringLiteral("SellNum")).toString(), holder.SellNum);
        QCOMPARE(row.value(QStringLiteral("XiaoFeiUID")).toInt(), holder.XiaoFeiUID);
        // One voucher of 10 is reserved for this user and ticket.
        QCOMPARE(Vouchers::reservedTotal(Db::connection(), holder.XiaoFeiUID, holder.SellNum), Money::fromYuan(10));
        // The same number a second time for the same ticket is refused and counted once.
        QCOMPARE(Vouchers::reserve(Db::connection(), number, holder).refusal,
                 QStringLiteral("该代金券已经被使用过不能再使用，请到后台查询具体原因！"));
        // The refused repeat leaves the total at 10.
        QCOMPARE(Vouchers::reservedTotal(Db::connection(), holder.XiaoFeiUID, holder.SellNum), Money::fromYuan(10));
    }
}

// Till B read the voucher as unused before till A took it; B's reservation,
// on its own connection, still finds it taken and changes nothing.
void tst_Vouchers::twoTillsOneVoucher()
{
    TestShop shop;
    Clock::set(Now);
    QVERIFY(Vouchers::createBatch(Db::connection(), batch(QStringLiteral("1"), QStringLiteral("1"))));
    {
        // A second named connection on the same database file.
        QSqlDatabase tillB = Db::open(shop.databasePath(), QStringLiteral("tillB"));
        // B reads the voucher as unused before A acts.
        QCOMPARE(ScalarValue(QStringLiteral("Select StateID from DaiJinQuan Where BianHao = '0001'"), {}, tillB).toInt(), 0);
        VoucherUse a = Vouchers::currentHolder(QStringLiteral("20260310153000"));
        VoucherUse b = a;
        b.SellNum = QStringLiteral("20260310153005");
        // A different ticket, user and host for B.
        b.XiaoFeiUID = a.XiaoFeiUID + 1;
        b.HostID = QStringLiteral("till-b");
        QVERIFY(Vouchers::reserve(Db::connection(), QStringLiteral("0001"), a));
        // B's earlier read does not carry into reserve: the reservation finds the voucher taken.
        QCOMPARE(Vouchers::reserve(tillB, QStringLiteral("0001"), b).refusal,
                 QStringLiteral("该代金券已经被使用过不能再使用，请到后台查询具体原因！"));
        const QVariantMap row = FirstRow(QStringLiteral("Select * from DaiJinQuan"), {}, tillB);
        // The row still holds A's ticket and user.
        QCOMPARE(row.value(QStringLiteral("SellNum")).toString(), a.SellNum);
        QCOMPARE(row.value(QStringLiteral("XiaoFeiUID")).toInt(), a.XiaoFeiUID);
        // Closed inside the block, so the handle is gone before removeDatabase drops the
        // connection.
        tillB.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tillB"));
}

// Two tills on two threads and connections try every voucher at the same time:
// each voucher goes to exactly one of them.
void tst_Vouchers::twoTillsAtOnce()
{
    TestShop shop;
    Clock::set(Now);
    const int count = 200;
    QVERIFY(Vouchers::createBatch(Db::connection(), batch(QStringLiteral("1"), QString::number(count))));
    const QString path = shop.databasePath();
    // The threads spin until go is set, so their loops run at the same time.
    std::atomic<bool> go{false};
    // Each thread writes only its own slot, so no lock is needed. The main thread reads them after
    // wait().
    int wins[2] = {0, 0};
    QString failure[2];
    auto till = [&](int index) {
        const QString name = QStringLiteral("till%1").arg(index);
        {
            // A DbError is kept per thread and reported after the join, rather than leaving the
            // thread.
            try {
                QSqlDatabase db = Db::open(path, name);
                VoucherUse holder;
                holder.SellNum = QStringLiteral("ticket-%1").arg(index);
                holder.XiaoFeiUID = 100 + index;
                holder.HostID = name;
                while (!go.load())
                    QThread::yieldCurrentThread();
                for (int n = 1; n <= count; ++n)
                    if (Vouchers::reserve(db, Vouchers::formatNumber(n, QStringLiteral("000#")), holder))
                        ++wins[index];
                db.close();
            } catch (const DbError &error) {
                failure[index] = error.text();
            }
        }
        // Outside the inner scope, so that db has been destroyed before its connection is removed.
        QSqlDatabase::removeDatabase(name);
    };
    QThread *a = QThread::create(till, 0);
    QThread *b = QThread::create(till, 1);
    a->start();
    b->start();
    go.store(true);
    a->wait();
    b->wait();
    delete a;
    delete b;
    QVERIFY2(failure[0].isEmpty() && failure[1].isEmpty(), qPrintable(failure[0] + failure[1]));
    // The wins add up to 200, so no voucher went to both tills or to neither.
    QCOMPARE(wins[0] + wins[1], count);
    // Each till's wins match the rows reserved under its XiaoFeiUID: 100 for till 0 and 101 for
    // till 1.
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("StateID = 1 and XiaoFeiUID = 100")), wins[0]);
    QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("StateID = 1 and XiaoFeiUID = 101")), wins[1]);
}

// Cancelling gives back every voucher the user holds, for any ticket, and
// leaves other users' reservations alone.
void tst_Vouchers::releaseTakesEveryTicketOfTheUser()
{
    TestShop shop;
    Clock::set(Now);
    QVERIFY(Vouchers::createBatch(Db::connection(), batch(QStringLiteral("1"), QStringLiteral("3"))));
    // Two tickets of the same user.
    const VoucherUse ticketA = Vouchers::currentHolder(QStringLiteral("A"));
    const VoucherUse ticketB = Vouchers::currentHolder(QStringLiteral("B"));
    VoucherUse other = ticketA;
    // Another user, whose reservation must survive.
    other.XiaoFeiUID += 7;
    QVERIFY(Vouchers::reserve(Db::connection(), QStringLiteral("0001"), ticketA));
    QVERIFY(Vouchers::reserve(Db::connection(), QStringLiteral("0002"), ticketB));
    QVERIFY(Vouchers::reserve(Db::connection(), QStringLiteral("0003"), other));
    // Release goes by user, so both of that user's tickets count: 2 rows.
    QCOMPARE(Vouchers::releaseReservations(Db::connection(), ticketB.XiaoFeiUID), 2);
    // A released voucher goes back to state 0 with the unused text and an empty SellNum.
    QCOMPARE(numbers(QStringLiteral("StateID = 0 and State = '未使用' and SellNum = ''")),
             (list({"0001", "0002"})));
    QCOMPARE(numbers(QStringLiteral("StateID = 1")), list({"0003"}));
    // Released vouchers can be redeemed again.
    QVERIFY(Vouchers::reserve(Db::connection(), QStringLiteral("0001"), ticketB));
}

void tst_Vouchers::rights_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("allowed");
    // Right 49 voids and right 50 deletes; neither right grants the other.
    QTest::newRow("void with 49") << "_49_" << false << true;
    QTest::newRow("void without 49") << "_50_" << false << false;
    QTest::newRow("delete with 50") << "_50_" << true << true;
    QTest::newRow("delete without 50") << "_49_" << true << false;
}

// Void and delete change the chosen rows only with their rights; a deletion
// leaves its record for head office.
void tst_Vouchers::rights()
{
    QFETCH(QString, permissions);
    QFETCH(bool, remove);
    QFETCH(bool, allowed);
    TestShop shop;
    Clock::set(Now);
    QVERIFY(Vouchers::createBatch(Db::connection(), batch(QStringLiteral("1"), QStringLiteral("3"))));
    // 0002 is reserved, so the void branch shows that the current state does not matter.
    QVERIFY(Vouchers::reserve(Db::connection(), QStringLiteral("0002"), Vouchers::currentHolder(QStringLiteral("A"))));
    App().CurrentUser.Permissions = permissions;
    const QList<qint64> ids{ScalarValue(QStringLiteral("Select ID from DaiJinQuan Where BianHao = '0001'")).toLongLong(),
                            ScalarValue(QStringLiteral("Select ID from DaiJinQuan Where BianHao = '0002'")).toLongLong()};
    const int deletionsBefore = RowCount(QStringLiteral("DeleteRecord"));
    // With an empty selection the right is checked first. Users with the right get the choose-rows
    // message, the others the no-right message.
    QCOMPARE(remove ? Vouchers::deleteVouchers({}) : Vouchers::voidVouchers({}),
             allowed ? QStringLiteral("请先用鼠标拖选或者点选要删除的记录！")
                     : QStringLiteral("您没有相应的权限,请联系管理员到用户管理那里为您付权！"));
    const QString refusal = remove ? Vouchers::deleteVouchers(ids) : Vouchers::voidVouchers(ids);
    QCOMPARE(refusal.isEmpty(), allowed);
    if (!allowed) {
        // A refusal changes nothing: no void row and all three vouchers present.
        QCOMPARE(RowCount(QStringLiteral("DaiJinQuan"), QStringLiteral("StateID = -2")), 0);
        QCOMPARE(RowCount(QStringLiteral("DaiJinQuan")), 3);
    } else if (remove) {
        QCOMPARE(numbers(), list({"0003"}));
        // A deletion writes one DeleteRecord row for the call, whatever the number of rows.
        QCOMPARE(RowCount(QStringLiteral("DeleteRecord"), QStringLiteral("TabName = 'DaiJinQuan'")), deletionsBefore + 1);
    } else {
        // Whatever its state, a chosen voucher becomes void.
        QCOMPARE(numbers(QStringLiteral("StateID = -2 and State = '已作废'")), (list({"0001", "0002"})));
        // A void voucher can no longer be reserved.
        QCOMPARE(Vouchers::reserve(Db::connection(), QStringLiteral("0001"), Vouchers::currentHolder(QStringLiteral("B"))).refusal,
                 QStringLiteral("该代金券已经被使用过不能再使用，请到后台查询具体原因！"));
    }
}

void tst_Vouchers::views_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("expected");
    using V = Vouchers::View;
    // From the setup in views(): 0001 is plain, 0002 expired and unused, 0003 used, 0004 used and
    // expired, 0005 void.
    QTest::newRow("all") << int(V::All) << "" << list({"0001", "0002", "0003", "0004", "0005"});
    QTest::newRow("unused") << int(V::Unused) << "" << list({"0001", "0002"});
    QTest::newRow("used") << int(V::Used) << "" << list({"0003", "0004"});
    // Expired lists only unused vouchers past expiry. 0004 is expired but used, so it stays out.
    QTest::newRow("expired: unused only") << int(V::Expired) << "" << list({"0002"});
    QTest::newRow("void") << int(V::Void) << "" << list({"0005"});
    QTest::newRow("keyword on the number") << int(V::All) << "004" << list({"0004"});
    // "%" is searched as text and matches no number.
    QTest::newRow("wildcards are plain text") << int(V::All) << "%" << QStringList();
    // The keyword and the view combine: every number contains 000, and the used view keeps 0003
    // and 0004.
    QTest::newRow("keyword and view") << int(V::Used) << "000" << list({"0003", "0004"});
}

// The list's views by state, and the row colours: past expiry wins over used and void.
void tst_Vouchers::views()
{
    QFETCH(int, view);
    QFETCH(QString, keyword);
    QFETCH(QStringList, expected);
    TestShop shop;
    Clock::set(Now);
    QVERIFY(Vouchers::createBatch(Db::connection(), batch(QStringLiteral("1"), QStringLiteral("5"))));
    // One day before Now, so that 0002 and 0004 are past expiry.
    const QString past = Db::dateTimeText(Now.addDays(-1));
    Exec(QStringLiteral("Update DaiJinQuan Set GuoQiDt = :P Where BianHao in ('0002', '0004')"), {{QStringLiteral("P"), past}});
    Exec(QStringLiteral("Update DaiJinQuan Set StateID = 2 Where BianHao in ('0003', '0004')"));
    Exec(QStringLiteral("Update DaiJinQuan Set StateID = -2 Where BianHao = '0005'"));
    // No batch filter, the keyword and the view. Now decides what counts as expired.
    const SqlStatement statement = Vouchers::listStatement({QString(), keyword, Vouchers::View(view)}, Now);
    QStringList shown;
    SqlQuery rows = Exec(statement.sql, statement.params);
    while (rows.next()) {
        shown << rows.value(QStringLiteral("BianHao")).toString();
        const Vouchers::Tone tone = Vouchers::toneOf(rows.value(QStringLiteral("StateID")).toInt(),
                                                     Db::parseDateTime(rows.value(QStringLiteral("GuoQiDt"))), Now);
        const QString number = shown.last();
        // 0004 is used and expired, and its tone is Expired: past expiry outranks the state.
        const Vouchers::Tone want = number == QLatin1String("0002") || number == QLatin1String("0004") ? Vouchers::Tone::Expired
                                    : number == QLatin1String("0003")                                  ? Vouchers::Tone::Used
                                    : number == QLatin1String("0005")                                  ? Vouchers::Tone::Void
                                                                                                        : Vouchers::Tone::Plain;
        QCOMPARE(tone, want);
    }
    QCOMPARE(shown, expected);
    // One batch, 5, created above.
    QCOMPARE(Vouchers::batches(Db::connection()), list({"5"}));
}

// The batch tree lists batches as the numbers they are.
void tst_Vouchers::batchesInNumberOrder()
{
    TestShop shop;
    Clock::set(Now);
    // Created out of numeric order. The start rises each time so that the numbers do not collide
    // across batches.
    const QStringList created{QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("100"), QStringLiteral("9")};
    int start = 1;
    for (const QString &piHao : created) {
        Vouchers::BatchInput input = batch(QString::number(start), QStringLiteral("1"));
        input.PiHao = piHao;
        QVERIFY(Vouchers::createBatch(Db::connection(), input));
        ++start;
    }
    // Numeric order 5, 9, 10, 100. In text order 10 and 100 would come before 5 and 9.
    QCOMPARE(Vouchers::batches(Db::connection()), list({"5", "9", "10", "100"}));
}

QTEST_GUILESS_MAIN(tst_Vouchers)
#include "tst_vouchers.moc"
