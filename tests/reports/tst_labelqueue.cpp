/*
 * Checks how goods are queued for label printing in TiaoMaTab. AddBarcodeLabels turns a copy count
 * into that many rows for the logged-in user, and QueueGoodsLabels queues several goods in one
 * call. The summary SQL, QueuedLabels, RemoveQueuedLabels and EmptyLabelQueue read and clear one
 * user's rows. Each test opens its own TestShop, so the queue starts empty. Several tests make an
 * insert fail to show that a call keeps either all of its rows or none. LabelBottomLine is checked
 * on its own against the shop's NumberFormat.
 */
#include "AppGlobals.h"
#include "BarcodeLabels.h"
#include "Builders.h"
#include "Database.h"
#include "TestFixture.h"

#include <QTest>

// The label queue in TiaoMaTab: bottom lines, copies, atomic queueing, grouping,
// removal and the per-user scope.
class tst_LabelQueue : public QObject
{
    Q_OBJECT

private slots:
    void severalGoodsAllOrNone();
    void bottomLine_data();
    void bottomLine();
    void copiesRoundHalfUp_data();
    void copiesRoundHalfUp();
    void allCopiesOrNone();
    void nestsInTheCallersTransaction();
    void summaryRemoveAndUsers();
};

void tst_LabelQueue::bottomLine_data()
{
    // Each row gives the shop's number pattern, a code and a price as text, and the whole bottom
    // line expected for them.
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("expected");
    // In the expected strings a code shorter than 8 characters is followed by blanks up to a
    // 16-character line: 7 characters, 6 blanks and the 3 characters of ￥12 make 16, as do 4 + 8 +
    // 4 for 0001 and ￥8.5.
    QTest::newRow("7 characters: padded") << "0.##" << "1234567" << "12" << "1234567      ￥12";
    // From 8 characters on, a single blank separates code and price, whatever their lengths.
    QTest::newRow("8 characters: code, blank, price") << "0.##" << "12345678" << "12" << "12345678 ￥12";
    QTest::newRow("short code") << "0.##" << "0001" << "8.5" << "0001        ￥8.5";
    // The price follows the number pattern, so 12.345 under 0.## shows as 12.35.
    QTest::newRow("EAN-13") << "0.##" << "6901234567892" << "12.345" << "6901234567892 ￥12.35";
    QTest::newRow("price in the shop's precision") << "0.#" << "0001" << "12.36" << "0001       ￥12.4";
    // The 10-character price pushes the line past 16, yet the code still gets 6 blanks, so the
    // code column stays 8 wide and the price is not shortened.
    QTest::newRow("long price is not cut") << "0.##" << "01" << "123456.78" << "01      ￥123456.78";
}

void tst_LabelQueue::bottomLine()
{
    QFETCH(QString, numberFormat);
    QFETCH(QString, code);
    QFETCH(QString, price);
    QFETCH(QString, expected);
    TestShop shop;
    // LabelBottomLine takes no pattern argument; it reads the price pattern from the application
    // globals.
    App().NumberFormat = numberFormat;
    QCOMPARE(LabelBottomLine(code, price), expected);
}

void tst_LabelQueue::copiesRoundHalfUp_data()
{
    QTest::addColumn<double>("copies");
    QTest::addColumn<int>("rows");
    // The copy count is rounded half up and each copy becomes its own row, so 2.5 gives 3 rows and
    // 2.49 gives 2.
    QTest::newRow("2.5 -> 3") << 2.5 << 3;
    QTest::newRow("2.49 -> 2") << 2.49 << 2;
    // Counts that round to zero or below queue nothing, which covers a negative stock quantity
    // passed as the count.
    QTest::newRow("0.4 -> none") << 0.4 << 0;
    QTest::newRow("negative stock -> none") << -3.0 << 0;
    QTest::newRow("1") << 1.0 << 1;
}

void tst_LabelQueue::copiesRoundHalfUp()
{
    QFETCH(double, copies);
    QFETCH(int, rows);
    TestShop shop;
    // The return value is the number of rows inserted, and it is checked against the table itself.
    QCOMPARE(AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("10"), copies, QStringLiteral("0001")), rows);
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), rows);
    if (rows > 0) {
        const QVariantMap row = FirstRow(QStringLiteral("select * from TiaoMaTab"));
        // The row belongs to whoever is logged in and starts with Flag 0.
        QCOMPARE(row.value(QStringLiteral("UID")).toString(), App().CurrentUser.UserID);
        QCOMPARE(row.value(QStringLiteral("BTop")).toString(), QStringLiteral("珍珠奶茶"));
        QCOMPARE(row.value(QStringLiteral("BCode")).toString(), QStringLiteral("0001"));
        QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);
    }
}

// A failing insert (here a trigger refusing the third row) leaves no partial queue.
void tst_LabelQueue::allCopiesOrNone()
{
    TestShop shop;
    AddBarcodeLabels(QStringLiteral("蛋糕"), QStringLiteral("20"), 1, QStringLiteral("0002"));
    // The trigger aborts any insert once the table already holds 3 rows. With 1 row present, the
    // call for 5 copies inserts its 2nd and 3rd rows and fails on the 4th.
    Exec(QStringLiteral("create temp trigger refuse_third before insert on TiaoMaTab "
                        "when (select count(*) from TiaoMaTab) >= 3 begin select raise(abort, 'queue full'); end"));
    QVERIFY_THROWS_EXCEPTION(DbError,
                             AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("10"), 5, QStringLiteral("0001")));
    // The two rows that did get in are gone again, because the whole call was rolled back; only
    // the earlier label remains.
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 1);
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab"), QStringLiteral("BCode = '0001'")), 0);
    // The connection is usable afterwards (no transaction left open).
    Exec(QStringLiteral("drop trigger refuse_third"));
    // With the trigger dropped the same call succeeds, so the failed call left no transaction
    // open: 1 + 2 = 3 rows.
    QCOMPARE(AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("10"), 2, QStringLiteral("0001")), 2);
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 3);
}

// The catalogue queues several goods in one transaction and rolls all back on error.
void tst_LabelQueue::nestsInTheCallersTransaction()
{
    TestShop shop;
    {
        // AddBarcodeLabels joins the guard's transaction instead of committing on its own, so the
        // 2 + 1 rows become visible together at commit.
        WriteGuard transaction;
        AddBarcodeLabels(QStringLiteral("A"), QStringLiteral("1"), 2, QStringLiteral("0001"));
        AddBarcodeLabels(QStringLiteral("B"), QStringLiteral("2"), 1, QStringLiteral("0002"));
        transaction.commit();
    }
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 3);
    {
        WriteGuard transaction;
        AddBarcodeLabels(QStringLiteral("C"), QStringLiteral("1"), 2, QStringLiteral("0003"));
        // no commit: the caller's rollback takes the labels with it
    }
    // Still 3: the 2 rows of C went with the rollback.
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 3);
}

void tst_LabelQueue::summaryRemoveAndUsers()
{
    TestShop shop;
    // A second user, logged in later, shows that reading and removing stay within one user.
    const qint64 other = AddUser({});
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("10"), 2, QStringLiteral("0001"));
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("10"), 1, QStringLiteral("0001"));   // same goods twice
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("12"), 1, QStringLiteral("0001"));   // other price
    AddBarcodeLabels(QStringLiteral("蛋糕"), QStringLiteral("20"), 2, QStringLiteral("0002"));
    const QString me = App().CurrentUser.UserID;
    shop.loginAs(other);
    // Queued as the other user: these 4 rows must be neither seen nor removed by the calls made
    // for me.
    AddBarcodeLabels(QStringLiteral("珍珠奶茶"), QStringLiteral("10"), 4, QStringLiteral("0001"));

    // Rows of the summary SQL for one user, written as code x count and ordered by code, then
    // bottom line, so the list order is fixed.
    auto summary = [](const QString &uid) {
        QStringList rows;
        SqlQuery query = Exec(LabelQueueSummarySql() + QStringLiteral(" order by BCode, BBottom"),
                              {{QStringLiteral("uid"), uid}});
        while (query.next())
            rows << query.value(QStringLiteral("BCode")).toString() + QLatin1Char('x')
                        + query.value(QStringLiteral("shuliang")).toString();
        return rows;
    };
    // The two calls for 0001 at 10 merge into one group of 2 + 1 = 3, while the price 12 changes
    // the bottom line and so forms its own group.
    QCOMPARE(summary(me), (QStringList{QStringLiteral("0001x3"), QStringLiteral("0001x1"), QStringLiteral("0002x2")}));
    // 6 = 2 + 1 + 1 + 2 single rows, one per copy.
    QCOMPARE(QueuedLabels(me).size(), 6);
    QCOMPARE(QueuedLabels(QString::number(other)).size(), 4);

    // Removing by code takes every label with that code (both prices), only of this user.
    QCOMPARE(RemoveQueuedLabels(QStringLiteral("0001"), me), 4);
    QCOMPARE(summary(me), QStringList{QStringLiteral("0002x2")});
    QCOMPARE(QueuedLabels(QString::number(other)).size(), 4);

    // Emptying returns the number of rows removed, 2, and leaves the other user's 4 in the table.
    QCOMPARE(EmptyLabelQueue(me), 2);
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 4);
}

void tst_LabelQueue::severalGoodsAllOrNone()
{
    TestShop shop;
    // 2 + 1 copies of two goods queued in one batch give 3 rows.
    QueueGoodsLabels({{QStringLiteral("奶茶"), QStringLiteral("12"), 2, QStringLiteral("6901")},
                      {QStringLiteral("蛋糕"), QStringLiteral("28"), 1, QStringLiteral("3001")}});
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 3);
    // A price that is not a number stops the whole batch: nothing more is queued.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             QueueGoodsLabels({{QStringLiteral("奶茶"), QStringLiteral("12"), 2, QStringLiteral("6901")},
                                               {QStringLiteral("坏"), QStringLiteral("x"), 1, QStringLiteral("9")}}));
    // Still 3: the valid first entry of the failed batch is not kept either.
    QCOMPARE(RowCount(QStringLiteral("TiaoMaTab")), 3);
}

QTEST_GUILESS_MAIN(tst_LabelQueue)
#include "tst_labelqueue.moc"
