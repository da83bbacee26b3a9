/*
 * Tests StockTaking's per-user stock count, keyed by a user ID string. FillFromCategory fills a
 * user's working list from a category and everything below it, with each count preset to the
 * stock. SetCount changes one count, ComputeGainLoss fills YingKui, and CorrectStock writes the
 * counted stock and PanDianRecord rows under a batch number and then empties the list, all or
 * nothing. NewBatchNumber, Batches, Records and the search statements read the records back. init
 * builds a small tree: cakes with mousse below it, plus drinks, with one goods item in each.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "StockTaking.h"
#include "TestFixture.h"

#include <QSqlRecord>
#include <QTest>

class tst_StockTaking : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void categoryFillsTheList();
    void correctingAtOnceWritesNothing();
    void eachUserHasTheirOwnList();
    void gainAndLoss_data();
    void gainAndLoss();
    void anotherCategoryDropsTheCounts();
    void countTypedAfterComputingIsApplied();
    void failedCorrectionChangesNothing();
    void batchNumbers();
    void batchNumberTakenWithTheFirstRecords();
    void recordSearch_data();
    void recordSearch();

private:
    // Runs the statement and turns each result row into a map from field name to value. The field
    // names are read once from the query's record before stepping through the rows.
    static QList<QVariantMap> rows(const SqlStatement &statement);
    static double stockOf(qint64 id);

    std::unique_ptr<TestShop> m_shop;
    qint64 m_cakes = 0;       // category with a subcategory
    qint64 m_mousse = 0;      // below cakes
    qint64 m_drinks = 0;
    // Goods IDs, one for each category: m_cake in cakes, m_mousseCake in mousse, m_tea in drinks.
    // Stocks are 10, 4 and 50.
    qint64 m_cake = 0, m_mousseCake = 0, m_tea = 0;
};

void tst_StockTaking::init()
{
    m_shop = std::make_unique<TestShop>();
    // The seconds are set to 07, so the batch numbers taken at this time end in 093007.
    Clock::set(QDateTime(QDate(2026, 10, 5), QTime(9, 30, 7)));
    m_cakes = AddCategory({.Name = QStringLiteral("蛋糕"), .PID = 1});
    m_mousse = AddCategory({.Name = QStringLiteral("慕斯"), .PID = m_cakes});
    m_drinks = AddCategory({.Name = QStringLiteral("饮品"), .PID = 1});
    m_cake = AddGoods({.Name = QStringLiteral("黑森林"), .BianHao = QStringLiteral("C01"), .DanJia = 20, .ShuLiang = 10,
                       .CategoryID = m_cakes});
    m_mousseCake = AddGoods({.Name = QStringLiteral("芒果慕斯"), .BianHao = QStringLiteral("C02"), .DanJia = 25,
                             .ShuLiang = 4, .CategoryID = m_mousse});
    m_tea = AddGoods({.Name = QStringLiteral("奶茶"), .BianHao = QStringLiteral("D01"), .ShuLiang = 50,
                      .CategoryID = m_drinks});
}

void tst_StockTaking::cleanup()
{
    m_shop.reset();
    // Undoes the clock set in init, so later code sees the real time again.
    Clock::reset();
}

QList<QVariantMap> tst_StockTaking::rows(const SqlStatement &statement)
{
    QList<QVariantMap> result;
    SqlQuery query = Exec(statement.sql, statement.params);
    const QSqlRecord record = query.raw().record();
    while (query.next()) {
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), query.value(i));
        result << row;
    }
    return result;
}

double tst_StockTaking::stockOf(qint64 id)
{
    return ScalarValue(QStringLiteral("select ShuLiang from ShangPin where ID = :ID"), {{QStringLiteral("ID"), id}}).toDouble();
}

void tst_StockTaking::categoryFillsTheList()
{
    // Filling from cakes also takes the goods in its subcategory mousse, which gives 2 rows.
    QCOMPARE(StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes)), 2);
    const QList<QVariantMap> list = rows(StockTaking::WorkingList(QStringLiteral("1")));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).value(QStringLiteral("Name")).toString(), QStringLiteral("黑森林"));
    QCOMPARE(list.at(1).value(QStringLiteral("Name")).toString(), QStringLiteral("芒果慕斯"));
    for (const QVariantMap &row : list) {
        // A fresh list presets each count to the stock, so every gain or loss is zero until a
        // count is changed.
        QCOMPARE(row.value(QStringLiteral("PanDianShuLiang")).toDouble(), row.value(QStringLiteral("ShuLiang")).toDouble());
        QCOMPARE(row.value(QStringLiteral("YingKui")).toDouble(), 0.0);
    }
    // JiaZhi for the first row is DanJia 20 times stock 10.
    QCOMPARE(list.at(0).value(QStringLiteral("JiaZhi")).toDouble(), 200.0);
    // The whole tree below the top category.
    QCOMPARE(StockTaking::FillFromCategory(QStringLiteral("1"), QStringLiteral("1")), 3);
}

void tst_StockTaking::correctingAtOnceWritesNothing()
{
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    StockTaking::ComputeGainLoss(QStringLiteral("1"));
    // Nothing was counted differently, so every gain or loss is zero. The correction succeeds,
    // corrects nothing and writes no record, but still empties the list.
    const StockTaking::Correction done = StockTaking::CorrectStock(QStringLiteral("1"), StockTaking::NewBatchNumber());
    QVERIFY(done.ok);
    QCOMPARE(done.corrected, 0);
    QCOMPARE(RowCount(QStringLiteral("PanDianRecord")), 0);
    QCOMPARE(StockTaking::WorkingListSize(QStringLiteral("1")), 0);
    QCOMPARE(stockOf(m_cake), 10.0);
}

void tst_StockTaking::eachUserHasTheirOwnList()
{
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    // The count typed by user 1 must survive user 2 filling their own list.
    StockTaking::SetCount(QStringLiteral("1"), m_cake, 8);
    StockTaking::FillFromCategory(QStringLiteral("2"), QString::number(m_drinks));
    // The first user's unfinished list is still there, with the typed count.
    const QList<QVariantMap> mine = rows(StockTaking::WorkingList(QStringLiteral("1")));
    QCOMPARE(mine.size(), 2);
    QCOMPARE(mine.at(0).value(QStringLiteral("PanDianShuLiang")).toDouble(), 8.0);
    const QList<QVariantMap> theirs = rows(StockTaking::WorkingList(QStringLiteral("2")));
    QCOMPARE(theirs.size(), 1);
    QCOMPARE(theirs.at(0).value(QStringLiteral("Name")).toString(), QStringLiteral("奶茶"));
    // Correcting one user's list leaves the other's alone.
    QVERIFY(StockTaking::CorrectStock(QStringLiteral("2"), QStringLiteral("B")).ok);
    QCOMPARE(StockTaking::WorkingListSize(QStringLiteral("1")), 2);
}

// The stock is 10, and gainLoss is counted minus stock: 7 gives -3, 12 gives 2, and 10.3 gives
// 0.3.
void tst_StockTaking::gainAndLoss_data()
{
    QTest::addColumn<double>("counted");
    QTest::addColumn<double>("gainLoss");
    QTest::newRow("loss") << 7.0 << -3.0;
    QTest::newRow("gain") << 12.0 << 2.0;
    QTest::newRow("even") << 10.0 << 0.0;
    QTest::newRow("part of a unit") << 10.3 << 0.3;
    QTest::newRow("nothing left") << 0.0 << -10.0;
}

void tst_StockTaking::gainAndLoss()
{
    QFETCH(double, counted);
    QFETCH(double, gainLoss);
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    StockTaking::SetCount(QStringLiteral("1"), m_cake, counted);
    StockTaking::ComputeGainLoss(QStringLiteral("1"));
    const QVariantMap row = rows(StockTaking::WorkingList(QStringLiteral("1"))).constFirst();
    // QCOMPARE on doubles is a fuzzy comparison, so 10.3 - 10 in binary still equals 0.3.
    QCOMPARE(row.value(QStringLiteral("YingKui")).toDouble(), gainLoss);

    // The clock moves to 9:45 before correcting. The record's CreateDt therefore shows when the
    // correction ran, while PiHao keeps the batch number it was given.
    Clock::set(QDateTime(QDate(2026, 10, 5), QTime(9, 45)));
    const StockTaking::Correction done = StockTaking::CorrectStock(QStringLiteral("1"), QStringLiteral("20261005093007"));
    QVERIFY2(done.ok, qPrintable(done.error));
    QCOMPARE(stockOf(m_cake), counted);
    QCOMPARE(stockOf(m_mousseCake), 4.0);
    // Only rows with a non-zero gain or loss are corrected and recorded. The mousse cake was not
    // counted differently and keeps its stock of 4.
    QCOMPARE(done.corrected, gainLoss == 0 ? 0 : 1);
    QCOMPARE(RowCount(QStringLiteral("PanDianRecord")), done.corrected);
    if (gainLoss != 0) {
        const QVariantMap record = FirstRow(QStringLiteral("select * from PanDianRecord"));
        QCOMPARE(record.value(QStringLiteral("PiHao")).toString(), QStringLiteral("20261005093007"));
        QCOMPARE(record.value(QStringLiteral("UID")).toString(), QStringLiteral("1"));
        QCOMPARE(record.value(QStringLiteral("ShangPinID")).toLongLong(), m_cake);
        QCOMPARE(record.value(QStringLiteral("Name")).toString(), QStringLiteral("黑森林"));
        QCOMPARE(record.value(QStringLiteral("BianHao")).toString(), QStringLiteral("C01"));
        // The record keeps the stock before correction (10) next to the counted quantity.
        QCOMPARE(record.value(QStringLiteral("ShuLiang")).toDouble(), 10.0);
        QCOMPARE(record.value(QStringLiteral("PanDianShuLiang")).toDouble(), counted);
        QCOMPARE(record.value(QStringLiteral("YingKui")).toDouble(), gainLoss);
        QCOMPARE(record.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-10-05 09:45:00"));
    }
    QCOMPARE(StockTaking::WorkingListSize(QStringLiteral("1")), 0);
}

void tst_StockTaking::anotherCategoryDropsTheCounts()
{
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    StockTaking::SetCount(QStringLiteral("1"), m_cake, 3);
    // Filling again replaces the user's list with the new category and drops the typed counts.
    // Going back to cakes shows the count preset to 10, not the 3 typed earlier.
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_mousse));
    QCOMPARE(StockTaking::WorkingListSize(QStringLiteral("1")), 1);
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    QCOMPARE(rows(StockTaking::WorkingList(QStringLiteral("1"))).constFirst().value(QStringLiteral("PanDianShuLiang")).toDouble(),
             10.0);
}

void tst_StockTaking::countTypedAfterComputingIsApplied()
{
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    StockTaking::ComputeGainLoss(QStringLiteral("1"));
    // This count is typed after the gain and loss were computed. CorrectStock still applies it and
    // records YingKui 6 - 4 = 2, so the correction recomputes from the counts.
    StockTaking::SetCount(QStringLiteral("1"), m_mousseCake, 6);
    QVERIFY(StockTaking::CorrectStock(QStringLiteral("1"), QStringLiteral("B")).ok);
    QCOMPARE(stockOf(m_mousseCake), 6.0);
    QCOMPARE(ScalarValue(QStringLiteral("select YingKui from PanDianRecord")).toDouble(), 2.0);
}

void tst_StockTaking::failedCorrectionChangesNothing()
{
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    StockTaking::SetCount(QStringLiteral("1"), m_cake, 1);
    StockTaking::SetCount(QStringLiteral("1"), m_mousseCake, 1);
    StockTaking::ComputeGainLoss(QStringLiteral("1"));
    // The second goods item's stock cannot be written: the first stays uncorrected too.
    Exec(QStringLiteral("create trigger NoMousse before update of ShuLiang on ShangPin when old.ID = %1 "
                        "begin select raise(abort, 'locked'); end")
             .arg(m_mousseCake));
    const StockTaking::Correction failed = StockTaking::CorrectStock(QStringLiteral("1"), QStringLiteral("B"));
    QVERIFY(!failed.ok);
    QVERIFY(failed.error.contains(QStringLiteral("locked")));
    QCOMPARE(stockOf(m_cake), 10.0);
    QCOMPARE(stockOf(m_mousseCake), 4.0);
    QCOMPARE(RowCount(QStringLiteral("PanDianRecord")), 0);
    QCOMPARE(StockTaking::WorkingListSize(QStringLiteral("1")), 2);
}

// Batch numbers sort by time (September before October, newest first) and two
// openings within one second never share one.
void tst_StockTaking::batchNumbers()
{
    // The batch number is the clock's time written year to second as digits with no separators.
    Clock::set(QDateTime(QDate(2026, 9, 30), QTime(18, 0)));
    const QString september = StockTaking::NewBatchNumber();
    QCOMPARE(september, QStringLiteral("20260930180000"));
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_drinks));
    StockTaking::SetCount(QStringLiteral("1"), m_tea, 49);
    QVERIFY(StockTaking::CorrectStock(QStringLiteral("1"), september).ok);

    Clock::set(QDateTime(QDate(2026, 10, 5), QTime(9, 30, 7)));
    const QString october = StockTaking::NewBatchNumber();
    QCOMPARE(october, QStringLiteral("20261005093007"));
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    StockTaking::SetCount(QStringLiteral("1"), m_cake, 9);
    StockTaking::SetCount(QStringLiteral("1"), m_mousseCake, 5);
    QVERIFY(StockTaking::CorrectStock(QStringLiteral("1"), october).ok);
    QCOMPARE(RowCount(QStringLiteral("PanDianRecord"), QStringLiteral("PiHao = :P"), {{QStringLiteral("P"), october}}), 2);
    // Another opening within the same second gets the next number.
    QCOMPARE(StockTaking::NewBatchNumber(), QStringLiteral("20261005093008"));

    // Batches lists each batch once, newest first.
    QCOMPARE(StockTaking::Batches(), QStringList({october, september}));
    QCOMPARE(rows(StockTaking::Records(september)).size(), 1);
    // An empty batch selects the records of every batch: 1 plus 2 gives 3.
    QCOMPARE(rows(StockTaking::Records(QString())).size(), 3);
}

// A correction without a batch number takes one inside its write, only when it
// records something; two users correcting in one second get two numbers.
void tst_StockTaking::batchNumberTakenWithTheFirstRecords()
{
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_drinks));
    // Nothing differs from the stock, so nothing is recorded and no batch number is taken.
    const StockTaking::Correction nothing = StockTaking::CorrectStock(QStringLiteral("1"), QString());
    QVERIFY(nothing.ok);
    QCOMPARE(nothing.batch, QString());

    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    StockTaking::SetCount(QStringLiteral("1"), m_cake, 9);
    StockTaking::FillFromCategory(QStringLiteral("2"), QString::number(m_drinks));
    StockTaking::SetCount(QStringLiteral("2"), m_tea, 48);
    // Both corrections run in the same clock second. The first takes 093007 and the second gets
    // 093008, so their records stay apart.
    const StockTaking::Correction first = StockTaking::CorrectStock(QStringLiteral("1"), QString());
    const StockTaking::Correction second = StockTaking::CorrectStock(QStringLiteral("2"), QString());
    QCOMPARE(first.batch, QStringLiteral("20261005093007"));
    QCOMPARE(second.batch, QStringLiteral("20261005093008"));
    QCOMPARE(rows(StockTaking::Records(first.batch)).size(), 1);
    QCOMPARE(rows(StockTaking::Records(second.batch)).size(), 1);

    // A number already taken is kept.
    StockTaking::FillFromCategory(QStringLiteral("1"), QString::number(m_cakes));
    StockTaking::SetCount(QStringLiteral("1"), m_mousseCake, 3);
    // When a batch number is passed, it is kept, and the new record joins that batch.
    QCOMPARE(StockTaking::CorrectStock(QStringLiteral("1"), first.batch).batch, first.batch);
    QCOMPARE(rows(StockTaking::Records(first.batch)).size(), 2);
}

// The " 01 " keyword is trimmed before matching. "%" and "_" must match only as literal
// characters; as SQL LIKE wildcards "_" would match every code. The quote must not break the
// statement.
void tst_StockTaking::recordSearch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("contains") << " 01 " << false << QStringList{QStringLiteral("A01"), QStringLiteral("B010")};
    QTest::newRow("exact") << "A01" << true << QStringList{QStringLiteral("A01")};
    QTest::newRow("exact finds whole codes only") << "01" << true << QStringList{};
    QTest::newRow("wildcards are plain text") << "%" << false << QStringList{QStringLiteral("X%1")};
    QTest::newRow("underscore too") << "_" << false << QStringList{};
    QTest::newRow("quote") << "'" << false << QStringList{};
}

void tst_StockTaking::recordSearch()
{
    QFETCH(QString, keyword);
    QFETCH(bool, exact);
    QFETCH(QStringList, codes);
    // The records are inserted directly under batch B with only BianHao set, because only the code
    // matters for the search.
    for (const char *code : {"A01", "B010", "C1", "X%1"})
        Exec(QStringLiteral("insert into PanDianRecord(PiHao, BianHao) values('B', :C)"),
             {{QStringLiteral("C"), QString::fromUtf8(code)}});
    const SqlStatement statement =
        exact ? StockTaking::RecordsWithCode(keyword) : StockTaking::RecordsWithCodeContaining(keyword);
    QStringList found;
    for (const QVariantMap &row : rows(statement))
        found << row.value(QStringLiteral("BianHao")).toString();
    QCOMPARE(found, codes);
    // A blank keyword yields a statement with empty SQL, so callers must check for it before
    // running it.
    QVERIFY(StockTaking::RecordsWithCodeContaining(QStringLiteral("  ")).sql.isEmpty());
}

// The logic is tested without widgets, so no QApplication is needed.
QTEST_GUILESS_MAIN(tst_StockTaking)
#include "tst_stocktaking.moc"
