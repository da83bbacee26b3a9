/*
 * Tests the operation log kept in RiZhi. The log form lists this month's entries newest first,
 * with equal times in writing order, and a footer count. OperationLog::List filters by time range
 * and keyword. Clearing needs permission 67 and a confirmation, removes only the listed rows, and
 * records their IDs in DeleteRecord. A table of operations, each run on a fresh shop, checks the
 * exact log line each one leaves and its time. Every test builds a new TestShop and pins Clock to
 * Now before writing rows, so the month and the timestamps are the same on every run.
 */
#include "AccountBook.h"
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "Employees.h"
#include "GoodsCatalogue.h"
#include "MonthlySettlement.h"
#include "MyDataModule.h"
#include "OperationLog.h"
#include "StockMoves.h"
#include "TestFixture.h"
#include "Unit_RiZhi.h"
#include "UserAdmin.h"

#include <QAction>
#include <QTest>

#include <functional>

namespace {

// The moment every test pins Clock to. Log rows written relative to it fall inside or outside the
// form's default range as each test expects.
const QDateTime Now(QDate(2026, 3, 18), QTime(15, 30, 5));

// Writes one log row with Flag 0 and the time in Db::dateTimeText form, and returns the new ID.
// Rows with equal times are expected to list in this ID order.
qint64 addLog(const QString &text, const QDateTime &at)
{
    return Db::InsertReturningId(Db::connection(),
                                 QStringLiteral("insert into RiZhi(MiaoShu, CreateDt, Flag) values(:MiaoShu, :CreateDt, 0)"),
                                 {{QStringLiteral("MiaoShu"), text}, {QStringLiteral("CreateDt"), Db::dateTimeText(at)}});
}

// Runs the statement and gathers the MiaoShu column row by row, keeping the order the statement
// returns.
QStringList texts(const SqlStatement &statement)
{
    QStringList found;
    SqlQuery query = Exec(statement.sql, statement.params);
    while (query.next())
        found << query.value(QStringLiteral("MiaoShu")).toString();
    return found;
}

// Picks the newest row by ID, not by CreateDt, so the row just written is found even when others
// share its time.
QString newestLog()
{
    return ScalarValue(QStringLiteral("select MiaoShu from RiZhi order by ID desc limit 1")).toString();
}

// Writes one unsettled on-account row and returns its ID. Its card number, member name and sale
// number are the values the month-end log lines are expected to repeat.
qint64 addOnAccount()
{
    return Db::InsertReturningId(Db::connection(),
                                 QStringLiteral("insert into GuaZhang(HuiYuanKaHao, HuiYuanName, JinE, CreateDt, SellNum, "
                                                "State, StateID, Flag) values('8001', '张三', 20, '2026-03-01 10:00:00', "
                                                "'S1', '未结算', 0, 0)"),
                                 {});
}

// The operations that log, each run on a fresh shop; the log line they leave.
struct LoggingOperation
{
    // Used as the data row's tag.
    const char *name;
    // Checks its own steps with QVERIFY or QCOMPARE. A failure there returns only from the lambda,
    // so the caller must check QTest::currentTestFailed afterwards.
    std::function<void()> run;
    // The whole text the newest log row must hold after run.
    QString expected;
};

// The operator every expected line names; the fixture's current user is expected to log under it.
const QString Operator = QStringLiteral("管理员");
// Now spelled without leading zeros in month and day, as some log lines write it. This differs
// from Db::dateTimeText, which the CreateDt check uses.
const QString NowText = QStringLiteral("2026-3-18 15:30:05");

// Built anew on every call, and the test picks its entry by index. The entries must therefore keep
// the same order between the _data call and the test call.
QList<LoggingOperation> loggingOperations()
{
    return {
        {"user added",
         [] {
             UserDetails user;
             user.Name = QStringLiteral("小王");
             QVERIFY(SaveUser(UserEditState::Add, user).ok);
         },
         QStringLiteral("添加用户，用户姓名：小王 操作人：") + Operator},
        {"user deleted",
         [] { QVERIFY(DeleteUser(QString::number(AddUser({.Name = QStringLiteral("小李")}))).ok); },
         QStringLiteral("删除用户，用户姓名：小李 操作人：") + Operator},
        {"goods deleted",
         [] {
             const qint64 id = AddGoods({.Name = QStringLiteral("红豆奶茶")});
             // The return value is not checked; the row count afterwards shows whether the goods
             // row is gone.
             GoodsCatalogue::deleteGoods(id);
             QCOMPARE(RowCount(QStringLiteral("ShangPin"), QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), id}}), 0);
         },
         QStringLiteral("删除商品，商品名称：红豆奶茶 操作人：") + Operator + QStringLiteral(" 操作时间：") + NowText},
        {"quick stock-in",
         [] {
             const qint64 id = AddGoods({.Name = QStringLiteral("红豆奶茶"), .BianHao = QStringLiteral("A1")});
             StockMoveRequest request;
             request.direction = StockDirection::StockIn;
             request.goodsId = id;
             // Both code fields get the goods' BianHao, as though the goods were found by that
             // code.
             request.lookedUpCode = request.codeText = QStringLiteral("A1");
             request.name = QStringLiteral("红豆奶茶");
             request.shownStock = QStringLiteral("100");
             request.quantityText = QStringLiteral("5");
             QVERIFY(StockMoves::book(request).booked());
         },
         QStringLiteral("上货,商品名称：红豆奶茶 上货数量：5 操作人：") + Operator},
        {"stock-move log cleared", [] { QVERIFY(StockMoves::clear({})); },
         QStringLiteral("清空上货撤货记录，操作人：") + Operator},
        {"account entry deleted",
         [] {
             AccountBook::Entry entry;
             entry.Name = QStringLiteral("房租");
             entry.JinE = QStringLiteral("5");
             QCOMPARE(AccountBook::Add(entry), QString());
             // The entry just added is taken to be the one with the largest ID in ZhangWu.
             QVERIFY(AccountBook::Delete(ScalarValue(QStringLiteral("select max(ID) from ZhangWu")).toLongLong()));
         },
         Operator + QStringLiteral(" 删除账务记录，操作时间：") + NowText},
        {"month-end entry settled", [] { QCOMPARE(MonthlySettlement::Settle(addOnAccount()), QString()); },
         QStringLiteral("月结结算，操作人：") + Operator + QStringLiteral(" 会员卡：8001 会员名：张三 销售编号：S1 操作时间：")
             + NowText},
        {"month-end entry deleted", [] { QCOMPARE(MonthlySettlement::Delete(addOnAccount()), QString()); },
         QStringLiteral("删除月结记录，操作人：") + Operator + QStringLiteral(" 会员卡：8001 会员名：张三 销售编号：S1 操作时间：")
             + NowText},
        {"employee added",
         [] {
             Employees::Employee employee;
             employee.Name = QStringLiteral("赵六");
             QCOMPARE(Employees::Add(employee), QString());
         },
         QStringLiteral("添加员工，员工姓名：赵六 操作人：") + Operator},
        {"employee deleted",
         [] {
             Employees::Employee employee;
             employee.Name = QStringLiteral("赵六");
             QCOMPARE(Employees::Add(employee), QString());
             // The last entry of List is taken to be the employee just added; its first member is
             // passed as the ID.
             QCOMPARE(Employees::Delete(Employees::List().constLast().first, QStringLiteral("赵六")), QString());
         },
         QStringLiteral("删除员工，员工姓名：赵六 操作人：") + Operator},
    };
}

} // namespace

class tst_RiZhi : public QObject
{
    Q_OBJECT

private slots:
    void newestFirstEqualTimesInWritingOrder();
    void rangeAndKeyword_data();
    void rangeAndKeyword();
    void clearNeedsPermission_data();
    void clearNeedsPermission();
    void clearRemovesListedRowsWithRecord();
    void everyLoggingOperationLogs_data();
    void everyLoggingOperationLogs();
};

// Entries b, c and e share Now, a is one minute older and d two minutes older. The expected order
// b c e a d shows newest time first, with ties kept in insert order.
void tst_RiZhi::newestFirstEqualTimesInWritingOrder()
{
    TestShop shop;
    Clock::set(Now);
    addLog(QStringLiteral("a"), Now.addSecs(-60));
    addLog(QStringLiteral("b"), Now);
    addLog(QStringLiteral("c"), Now);
    addLog(QStringLiteral("d"), Now.addSecs(-120));
    addLog(QStringLiteral("e"), Now);
    TForm_RiZhi form;
    QStringList shown;
    for (int row = 0; row < form.grid()->rowCount(); ++row)
        shown << form.grid()->value(row, QStringLiteral("MiaoShu")).toString();
    // Entries of the seed rows (none in this month) are not listed.
    QCOMPARE(shown, QStringList({QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("a"),
                                 QStringLiteral("d")}));
    // The footer counts the five listed rows.
    QCOMPARE(form.grid()->footerText(QStringLiteral("MiaoShu")), QStringLiteral("累计：5条"));
}

void tst_RiZhi::rangeAndKeyword_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("found");
    // Both entries from the last two days fall in the default range. The one from late February is
    // left out.
    QTest::newRow("this month") << int(TimeRange::Between) << QString() << QStringLiteral("删除会员 张三,100%折扣");
    QTest::newRow("before") << int(TimeRange::Before) << QString() << QStringLiteral("上月");
    QTest::newRow("keyword") << int(TimeRange::Between) << QStringLiteral("张三") << QStringLiteral("删除会员 张三");
    QTest::newRow("percent literal") << int(TimeRange::Between) << QStringLiteral("0%") << QStringLiteral("100%折扣");
    // Were _ a wildcard, every entry would match. Expecting nothing shows it is matched as a
    // literal character.
    QTest::newRow("underscore literal") << int(TimeRange::Between) << QStringLiteral("_") << QString();
}

void tst_RiZhi::rangeAndKeyword()
{
    QFETCH(int, range);
    QFETCH(QString, keyword);
    QFETCH(QString, found);
    TestShop shop;
    Clock::set(Now);
    // Empties RiZhi so the seed rows cannot show up in any range.
    Exec(QStringLiteral("delete from RiZhi"));
    addLog(QStringLiteral("上月"), QDateTime(QDate(2026, 2, 27), QTime(9, 0)));
    addLog(QStringLiteral("100%折扣"), Now.addDays(-2));
    addLog(QStringLiteral("删除会员 张三"), Now.addSecs(-10));
    const QStringList listed =
        texts(OperationLog::List(TimeRange(range), DefaultRangeStart(), DefaultRangeEnd(), keyword));
    QCOMPARE(listed.join(QLatin1Char(',')), found);
}

void tst_RiZhi::clearNeedsPermission_data()
{
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<bool>("offered");
    // Permissions are underscore-delimited IDs; only 67 offers the clear action.
    QTest::newRow("without 67") << QStringLiteral("_28_") << false;
    QTest::newRow("with 67") << QStringLiteral("_28_67_") << true;
}

void tst_RiZhi::clearNeedsPermission()
{
    QFETCH(QString, permissions);
    QFETCH(bool, offered);
    TestShop shop;
    Clock::set(Now);
    addLog(QStringLiteral("a"), Now);
    App().CurrentUser.Permissions = permissions;
    TForm_RiZhi form;
    auto *clear = form.findChild<QAction *>(QStringLiteral("ToolButton_Clear"));
    QVERIFY(clear);
    QCOMPARE(clear->isVisible(), offered);
    // The click is made in both cases. With the action hidden, the row must still stay, which
    // shows the handler itself refuses without 67.
    shop.messages().setNextAnswer(6);
    form.ToolButton_ClearClick();
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = 'a'")), offered ? 0 : 1);
}

void tst_RiZhi::clearRemovesListedRowsWithRecord()
{
    TestShop shop;
    Clock::set(Now);
    App().CurrentUser.Permissions = QStringLiteral("_67_");
    // The February row lies outside the form's listed range, so clearing must leave it.
    const qint64 old = addLog(QStringLiteral("上月"), QDateTime(QDate(2026, 2, 27), QTime(9, 0)));
    const qint64 first = addLog(QStringLiteral("x"), Now.addSecs(-5));
    const qint64 second = addLog(QStringLiteral("y"), Now);
    const int logs = RowCount(QStringLiteral("RiZhi"));
    TForm_RiZhi form;
    shop.messages().setNextAnswer(7);   // "No" keeps everything
    form.ToolButton_ClearClick();
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), logs);
    QCOMPARE(shop.messages().lastText(), QStringLiteral("确定要清除这些记录？"));
    shop.messages().setNextAnswer(6);
    form.ToolButton_ClearClick();
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), logs - 2);   // not logged itself
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), old}}), 1);
    // The cleared IDs are recorded newest first, in the order they were listed, each followed by a
    // comma.
    QCOMPARE(FirstRow(QStringLiteral("select * from DeleteRecord")).value(QStringLiteral("IDs")).toString(),
             QStringLiteral("%1,%2,").arg(second).arg(first));
    // After a confirmed clear the grid is empty.
    QCOMPARE(form.grid()->rowCount(), 0);
}

void tst_RiZhi::everyLoggingOperationLogs_data()
{
    QTest::addColumn<int>("operation");
    const QList<LoggingOperation> operations = loggingOperations();
    // The data is only the index into loggingOperations.
    for (int i = 0; i < operations.size(); ++i)
        QTest::newRow(operations.at(i).name) << i;
}

void tst_RiZhi::everyLoggingOperationLogs()
{
    QFETCH(int, operation);
    TestShop shop;
    Clock::set(Now);
    const LoggingOperation op = loggingOperations().at(operation);
    op.run();
    // Stops here when a check inside run failed, so the log comparisons add no misleading
    // failures.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(newestLog(), op.expected);
    // CreateDt must be the pinned clock time in the database's text form.
    QCOMPARE(ScalarValue(QStringLiteral("select CreateDt from RiZhi order by ID desc limit 1")).toString(),
             Db::dateTimeText(Now));
}

QTEST_MAIN(tst_RiZhi)
#include "tst_rizhi.moc"
