/*
 * Tests AccountBook against a fresh TestShop database. Rows go straight into ZhangWu through
 * addEntry, and list() runs the SQL that AccountBook::List builds to check which names come back,
 * in what order, and with what signed total. Add and Update are checked for rounding, Flag and
 * timestamps, and refusals for their messages and for writing no row. Delete and Clear are checked
 * for their DeleteRecord rows, their logging and their behaviour when that insert fails. Each test
 * pins the clock to Now with Clock::set, and cleanup resets it, so ranges and CreateDt values stay
 * fixed.
 */
#include "AccountBook.h"
#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "TestFixture.h"

#include <QTest>

namespace {

// Shorthand so that data rows can hold UTF-8 literals.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// SkipEmptyParts makes names("") an empty list, which is what rows expecting no match compare
// against.
QStringList names(const char *csv)
{
    return QString::fromUtf8(csv).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The fixed moment every test sets; AccountBook::List reads the default range bounds through
// DefaultRangeStart and DefaultRangeEnd.
const QDateTime Now(QDate(2026, 3, 18), QTime(15, 30));

// Bypasses AccountBook validation and rounding, always with Flag 0 and UName '管理员'. FaShengDt
// falls back to createDt when none is given, so only an explicit faShengDt makes the two times
// differ. Returns the new ID for the Delete and Clear tests.
qint64 addEntry(const QString &name, double jinE, const QString &leiBie, const QDateTime &createDt,
                const QDateTime &faShengDt = QDateTime(), const QString &beiZhu = QString())
{
    return Db::InsertReturningId(Db::connection(),
                             QStringLiteral("insert into ZhangWu(Name, JinE, LeiBie, FaShengDt, CreateDt, UName, BeiZhu, "
                                            "Flag) values(:Name, :JinE, :LeiBie, :FaShengDt, :CreateDt, '管理员', "
                                            ":BeiZhu, 0)"),
                             {{QStringLiteral("Name"), name},
                              {QStringLiteral("JinE"), jinE},
                              {QStringLiteral("LeiBie"), leiBie},
                              {QStringLiteral("FaShengDt"),
                               Db::dateTimeText(faShengDt.isValid() ? faShengDt : createDt)},
                              {QStringLiteral("CreateDt"), Db::dateTimeText(createDt)},
                              {QStringLiteral("BeiZhu"), beiZhu}});
}

struct Listed
{
    QStringList names;
    // Sum of the ShiJiJinE column as the query returns it, so expenses come in already negative.
    double total = 0;
};

// Collects names in query order, because the tests compare the lists exactly and order is part of
// what List guarantees.
Listed list(TimeRange range, const QString &keyword = QString())
{
    const SqlStatement statement = AccountBook::List(range, DefaultRangeStart(), DefaultRangeEnd(), keyword);
    SqlQuery query = Exec(statement.sql, statement.params);
    Listed listed;
    while (query.next()) {
        listed.names << query.value(QStringLiteral("Name")).toString();
        listed.total += query.value(QStringLiteral("ShiJiJinE")).toDouble();
    }
    return listed;
}

} // namespace

class tst_AccountBook : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and data row, so a pinned or advanced clock never leaks into
    // the next one.
    void cleanup() { Clock::reset(); }

    void signedAmountsAndRangeOnRecordingTime_data();
    void signedAmountsAndRangeOnRecordingTime();
    void keywordIsLiteral_data();
    void keywordIsLiteral();
    void newAmountRoundedEditedAmountAsTyped_data();
    void newAmountRoundedEditedAmountAsTyped();
    void refusals_data();
    void refusals();
    void deleteRecordsBareIdAndLogs();
    void clearRecordsListedIdsOnly();
    void failedClearChangesNothing();
};

// "before" keeps only the oldest row, +7. "between" and "after" select the same three rows here,
// and their total is 100 - 30 - 500 = -430.
void tst_AccountBook::signedAmountsAndRangeOnRecordingTime_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<double>("total");
    // Newest first; expenses count negative.
    QTest::newRow("between") << int(TimeRange::Between) << names("房租,上月发票,销售款") << 100.0 - 30 - 500;
    QTest::newRow("before") << int(TimeRange::Before) << names("旧账") << 7.0;
    QTest::newRow("after") << int(TimeRange::After) << names("房租,上月发票,销售款") << -430.0;
}

// The range is judged on CreateDt, not FaShengDt: the row recorded today but dated the previous
// month lands in the current range, not in "before".
void tst_AccountBook::signedAmountsAndRangeOnRecordingTime()
{
    QFETCH(int, range);
    QFETCH(QStringList, names);
    QFETCH(double, total);
    TestShop shop;
    Clock::set(Now);
    addEntry(QStringLiteral("旧账"), 7, AccountBook::Income, QDateTime(QDate(2026, 2, 20), QTime(9, 0)));
    addEntry(QStringLiteral("销售款"), 100, AccountBook::Income, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    // Recorded today, dated last month: listed in this month's range.
    addEntry(QStringLiteral("上月发票"), 30, AccountBook::Expense, QDateTime(QDate(2026, 3, 18), QTime(9, 0)),
             QDateTime(QDate(2026, 2, 10), QTime(9, 0)));
    addEntry(QStringLiteral("房租"), 500, AccountBook::Expense, QDateTime(QDate(2026, 3, 18), QTime(10, 0)));
    // The data column holds the range as int, so it is cast back to TimeRange here.
    const Listed listed = list(TimeRange(range));
    QCOMPARE(listed.names, names);
    // QCOMPARE on doubles is a fuzzy compare, and these totals are small whole numbers anyway.
    QCOMPARE(listed.total, total);
}

// A keyword is matched against Name, BeiZhu and UName. "管理" hits every row through the fixed
// UName. "%" and "_" act as literal characters, not LIKE wildcards, so "%" finds only the name
// containing it and "_" finds nothing. Whitespace-only input counts as no keyword, and a lone
// quote must neither break the SQL nor match.
void tst_AccountBook::keywordIsLiteral_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("name") << S("房") << names("房租");
    QTest::newRow("remark") << S("发票") << names("办公用品");
    QTest::newRow("user") << S("管理") << names("100%返利,办公用品,房租");
    QTest::newRow("percent literal") << S("%") << names("100%返利");
    QTest::newRow("underscore literal") << S("_") << names("");
    QTest::newRow("blank is no keyword") << S("  \t ") << names("100%返利,办公用品,房租");
    QTest::newRow("quote") << S("'") << names("");
}

void tst_AccountBook::keywordIsLiteral()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, names);
    TestShop shop;
    Clock::set(Now);
    // Rows are spaced 100 s apart before Now, so newest-first order is fixed and all of them fall
    // in the current range.
    addEntry(QStringLiteral("房租"), 500, AccountBook::Expense, Now.addSecs(-300));
    addEntry(QStringLiteral("办公用品"), 20, AccountBook::Expense, Now.addSecs(-200), {}, QStringLiteral("有发票"));
    addEntry(QStringLiteral("100%返利"), 20, AccountBook::Income, Now.addSecs(-100));
    QCOMPARE(list(TimeRange::Between, keyword).names, names);
}

void tst_AccountBook::newAmountRoundedEditedAmountAsTyped_data()
{
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::newRow("two places") << S("0.##") << S("12.346") << 12.35;
    QTest::newRow("one place") << S("0.#") << S("12.346") << 12.3;
    QTest::newRow("half away from zero") << S("0.##") << S("2.345") << 2.35;
}

void tst_AccountBook::newAmountRoundedEditedAmountAsTyped()
{
    QFETCH(QString, numberFormat);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    TestShop shop;
    Clock::set(Now);
    // NumberFormat is a global setting that Add reads when it rounds.
    App().NumberFormat = numberFormat;
    AccountBook::Entry entry;
    entry.Name = QStringLiteral("杂费");
    entry.JinE = typed;
    entry.LeiBie = AccountBook::Expense;
    entry.FaShengDt = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    // An empty string means success; anything else is the refusal shown to the user.
    QCOMPARE(AccountBook::Add(entry), QString());
    QVariantMap row = FirstRow(QStringLiteral("select * from ZhangWu"));
    QCOMPARE(row.value(QStringLiteral("JinE")).toDouble(), stored);
    QCOMPARE(row.value(QStringLiteral("LeiBie")).toString(), AccountBook::Expense);
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);
    QCOMPARE(row.value(QStringLiteral("CreateDt")).toString(), Db::dateTimeText(Now));
    QCOMPARE(row.value(QStringLiteral("FaShengDt")).toString(), QStringLiteral("2026-03-01 08:00:00"));

    // Moving the clock an hour ahead makes any rewrite of CreateDt by Update visible.
    Clock::advance(3600);
    // The same entry object is reused, so JinE still holds the typed text when Update runs on this
    // ID.
    entry.ID = row.value(QStringLiteral("ID")).toLongLong();
    entry.LeiBie = AccountBook::Income;
    QCOMPARE(AccountBook::Update(entry), QString());
    row = FirstRow(QStringLiteral("select * from ZhangWu"));
    QCOMPARE(row.value(QStringLiteral("JinE")).toDouble(), typed.toDouble());
    QCOMPARE(row.value(QStringLiteral("LeiBie")).toString(), AccountBook::Income);
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), -1);
    QCOMPARE(row.value(QStringLiteral("CreateDt")).toString(), Db::dateTimeText(Now));   // set once
}

// A negative amount gets the same message as junk text.
void tst_AccountBook::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank name") << S("  ") << S("5") << S("费用名称不能为空！");
    QTest::newRow("blank amount") << S("杂费") << S(" ") << S("金额不能为空！");
    QTest::newRow("junk amount") << S("杂费") << S("1.2.3") << S("请输入数字！");
    QTest::newRow("negative amount") << S("杂费") << S("-5") << S("请输入数字！");
    QTest::newRow("amount beyond range") << S("杂费") << S("100000000000000000000") << S("金额超出允许的范围，请重新输入！");
    QTest::newRow("name too long") << QString(101, QLatin1Char('x')) << S("5")
                                   << S("名称不能超过100个字符（现有101个）！");
}

void tst_AccountBook::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    TestShop shop;
    Clock::set(Now);
    AccountBook::Entry entry;
    entry.Name = name;
    entry.JinE = amount;
    const QString refusal = AccountBook::Add(entry);
    // The too-long message embeds the counts, so only the limit of 100 is checked rather than the
    // exact wording.
    if (message.contains(QStringLiteral("字符")))
        QVERIFY2(refusal.contains(QStringLiteral("100")), qPrintable(refusal));
    else
        QCOMPARE(refusal, message);
    // No refusal may leave a partial row behind.
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
}

// Delete removes only the given ID. It writes a DeleteRecord row holding the table name and the
// bare ID, with no trailing comma, and logs to RiZhi with the user name and the unpadded date and
// time of Now.
void tst_AccountBook::deleteRecordsBareIdAndLogs()
{
    TestShop shop;
    Clock::set(Now);
    const qint64 keep = addEntry(QStringLiteral("销售款"), 10, AccountBook::Income, Now);
    const qint64 gone = addEntry(QStringLiteral("房租"), 500, AccountBook::Expense, Now);
    QVERIFY(AccountBook::Delete(gone));
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 1);
    QCOMPARE(FirstRow(QStringLiteral("select ID from ZhangWu")).value(QStringLiteral("ID")).toLongLong(), keep);
    const QVariantMap record = FirstRow(QStringLiteral("select * from DeleteRecord"));
    QCOMPARE(record.value(QStringLiteral("TabName")).toString(), QStringLiteral("ZhangWu"));
    QCOMPARE(record.value(QStringLiteral("IDs")).toString(), QString::number(gone));
    QCOMPARE(FirstRow(QStringLiteral("select MiaoShu from RiZhi order by ID desc")).value(QStringLiteral("MiaoShu")),
             QVariant(App().CurrentUser.UserName + QStringLiteral(" 删除账务记录，操作时间：2026-3-18 15:30:00")));
}

// Only the IDs passed in are removed. DeleteRecord gets them comma-terminated in the order given,
// fee then rent, and unlike Delete nothing is written to RiZhi.
void tst_AccountBook::clearRecordsListedIdsOnly()
{
    TestShop shop;
    Clock::set(Now);
    const qint64 income = addEntry(QStringLiteral("销售款"), 10, AccountBook::Income, Now);
    const qint64 rent = addEntry(QStringLiteral("房租"), 500, AccountBook::Expense, Now);
    const qint64 fee = addEntry(QStringLiteral("杂费"), 5, AccountBook::Expense, Now);
    const int logsBefore = RowCount(QStringLiteral("RiZhi"));
    // The window passes the rows its "支出" filter shows.
    QVERIFY(AccountBook::Clear({fee, rent}));
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 1);
    QCOMPARE(FirstRow(QStringLiteral("select ID from ZhangWu")).value(QStringLiteral("ID")).toLongLong(), income);
    QCOMPARE(FirstRow(QStringLiteral("select IDs from DeleteRecord")).value(QStringLiteral("IDs")).toString(),
             QStringLiteral("%1,%2,").arg(fee).arg(rent));
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), logsBefore);   // clearing is not logged
}

// The trigger aborts any insert into DeleteRecord. Clear then returns false with an error text,
// Delete returns false, and in both cases the ZhangWu row survives.
void tst_AccountBook::failedClearChangesNothing()
{
    TestShop shop;
    Clock::set(Now);
    const qint64 id = addEntry(QStringLiteral("销售款"), 10, AccountBook::Income, Now);
    Exec(QStringLiteral("create trigger no_record before insert on DeleteRecord begin select raise(abort, 'full'); end"));
    QString error;
    QVERIFY(!AccountBook::Clear({id}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!AccountBook::Delete(id));
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 1);
}

// Nothing here needs widgets, so a core application is enough.
QTEST_GUILESS_MAIN(tst_AccountBook)
#include "tst_accountbook.moc"
