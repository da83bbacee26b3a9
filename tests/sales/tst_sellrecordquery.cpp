/*
 * Checks the SQL statements that SalesRecordQuery builds for the sales record lists. Each
 * statement runs against a fresh TestShop database, and the test reads back the SellNum or Name
 * column in row order. Sales are seeded with addSale, which adds a one-line ticket and then sets
 * its card, delivery number, seller and a cost of 4. The keyword cases share the shop built by
 * addKeywordShop.
 */
#include "Builders.h"
#include "Database.h"
#include "SalesRecordQuery.h"
#include "TestFixture.h"

#include <QTest>

// Lets TimeRange values travel through QTest data columns.
Q_DECLARE_METATYPE(TimeRange)

namespace {

// State defaults to 100, the completed state; other states add sales that the queries must skip.
void addSale(const QString &sellNum, const QDateTime &at, int state = 100, const QString &card = QString(),
             const QString &peiSongNum = QString(), const QString &seller = QStringLiteral("管理员"))
{
    AddTicket({.SellNum = sellNum, .SellState = state, .CreateDt = at, .lines = {{}}});
    Exec(QStringLiteral("update Sell set HuiYuanKaHao = :Card, PeiSongNum = :PeiSongNum, Seller = :Seller, "
                        "ChengBenJinE = 4 where SellNum = :SellNum"),
         {{QStringLiteral("Card"), card},
          {QStringLiteral("PeiSongNum"), peiSongNum},
          {QStringLiteral("Seller"), seller},
          {QStringLiteral("SellNum"), sellNum}});
}

// Runs the statement with its bound parameters and collects SellNum row by row, so comparisons
// also check the order.
QStringList sellNums(const SqlStatement &statement)
{
    QStringList nums;
    SqlQuery query = Exec(statement.sql, statement.params);
    while (query.next())
        nums << query.value(QStringLiteral("SellNum")).toString();
    return nums;
}

// The shop of the keyword cases: completed sales with wildcard and quote
// characters in their texts, and one held sale that matches everything.
void addKeywordShop()
{
    // All keyword sales share one time, so only the keyword decides which rows match.
    const QDateTime at(QDate(2026, 3, 5), QTime(12, 0));
    addSale(QStringLiteral("20260305120000"), at, 100, QStringLiteral("8001"));
    addSale(QStringLiteral("20090101080000"), at, 100, QStringLiteral("9%9"));
    addSale(QStringLiteral("S_1"), at, 100, QString(), QStringLiteral("PS2009"));
    addSale(QStringLiteral("S-quote"), at, 100, QStringLiteral("a'b"), QString(), QStringLiteral("王\\五"));
    // State -1 keeps this sale out, although its card would match the 2009 and % keywords.
    addSale(QStringLiteral("2009held"), at, -1, QStringLiteral("9%9"));
}

} // namespace

class tst_SellRecordQuery : public QObject
{
    Q_OBJECT

private slots:
    void salesInRange_data();
    void salesInRange();
    void keyword_data();
    void keyword();
    void keywordIsCleanedAndCapped();
    void linesOfOneSale();
};

void tst_SellRecordQuery::salesInRange_data()
{
    QTest::addColumn<TimeRange>("range");
    QTest::addColumn<QStringList>("expected");
    // Before and After both compare against the first bound: mar, after the start, is in After but
    // not in Before.
    QTest::newRow("before") << TimeRange::Before << QStringList{QStringLiteral("feb")};
    QTest::newRow("after") << TimeRange::After << QStringList{QStringLiteral("apr"), QStringLiteral("mar")};
    QTest::newRow("between") << TimeRange::Between << QStringList{QStringLiteral("mar")};
}

// Completed sales only, newest first, with the profit computed.
void tst_SellRecordQuery::salesInRange()
{
    QFETCH(TimeRange, range);
    QFETCH(QStringList, expected);
    TestShop shop;
    addSale(QStringLiteral("feb"), QDateTime(QDate(2026, 2, 28), QTime(22, 0)));
    addSale(QStringLiteral("mar"), QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    // These two share mar's time, so only their states keep them out of every range.
    addSale(QStringLiteral("open"), QDateTime(QDate(2026, 3, 9), QTime(9, 0)), 0);
    addSale(QStringLiteral("held"), QDateTime(QDate(2026, 3, 9), QTime(9, 0)), -1);
    addSale(QStringLiteral("apr"), QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
    const SqlStatement statement = SalesRecordQuery::Sales(range, QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
                                                           QDateTime(QDate(2026, 3, 31), QTime(23, 0)));
    QCOMPARE(sellNums(statement), expected);
    const QVariantMap first = FirstRow(statement.sql, statement.params);
    QCOMPARE(first.value(QStringLiteral("LiRun")).toDouble(), 6.0);   // 10 charged, 4 cost
}

void tst_SellRecordQuery::keyword_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("expected");
    // S_1 matches through its delivery number PS2009 and the other through its sell number; the
    // held 2009held is left out.
    QTest::newRow("2009 in number or delivery number")
        << "2009" << QStringList{QStringLiteral("S_1"), QStringLiteral("20090101080000")};
    QTest::newRow("member card") << "8001" << QStringList{QStringLiteral("20260305120000")};
    // % and _ match as plain characters: % finds only the card 9%9, and _ finds only S_1, not
    // every sell number with some character in that place.
    QTest::newRow("percent is text") << "%" << QStringList{QStringLiteral("20090101080000")};
    QTest::newRow("underscore is text") << "_" << QStringList{QStringLiteral("S_1")};
    // A quote and a backslash match as text: a'b finds the card, and a lone backslash finds the
    // seller that contains one.
    QTest::newRow("quote is text") << "a'b" << QStringList{QStringLiteral("S-quote")};
    QTest::newRow("backslash is text") << "\\" << QStringList{QStringLiteral("S-quote")};
    QTest::newRow("cashier") << "王\\五" << QStringList{QStringLiteral("S-quote")};
    // A keyword present on every completed sale lists all four, and still not the held one.
    QTest::newRow("host") << "localhost" << QStringList{QStringLiteral("S-quote"), QStringLiteral("S_1"),
                                                         QStringLiteral("20090101080000"),
                                                         QStringLiteral("20260305120000")};
    // A keyword made of quotes and SQL words matches nothing, and the statement still runs.
    QTest::newRow("injection attempt") << "' or 1=1 --" << QStringList{};
}

void tst_SellRecordQuery::keyword()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, expected);
    TestShop shop;
    addKeywordShop();
    QCOMPARE(sellNums(SalesRecordQuery::Keyword(keyword)), expected);
}

void tst_SellRecordQuery::keywordIsCleanedAndCapped()
{
    // cleanKeyword drops every space, tab and line break, inside the text as well as at its ends.
    QCOMPARE(SalesRecordQuery::cleanKeyword(QStringLiteral(" \t20\n09\r ")), QStringLiteral("2009"));
    const QString longKeyword(200, QLatin1Char('9'));
    // 200 characters are cut down to MaxKeywordLength.
    QCOMPARE(SalesRecordQuery::cleanKeyword(longKeyword).size(), SalesRecordQuery::MaxKeywordLength);
    TestShop shop;
    addKeywordShop();
    // Keyword cleans its argument itself, so the tab and line break around 8001 do not stop the
    // match.
    QCOMPARE(sellNums(SalesRecordQuery::Keyword(QStringLiteral("\t8001\n"))),
             QStringList{QStringLiteral("20260305120000")});
}

void tst_SellRecordQuery::linesOfOneSale()
{
    TestShop shop;
    // Two sales hold lines, so Lines must filter by sell number: A's two lines come back in the
    // order they were added, and B's line is left out.
    AddTicket({.SellNum = QStringLiteral("A"), .SellState = 100, .lines = {{.Name = QStringLiteral("x")}, {.Name = QStringLiteral("y")}}});
    AddTicket({.SellNum = QStringLiteral("B"), .SellState = 100, .lines = {{.Name = QStringLiteral("z")}}});
    QStringList names;
    const SqlStatement statement = SalesRecordQuery::Lines(QStringLiteral("A"));
    SqlQuery query = Exec(statement.sql, statement.params);
    while (query.next())
        names << query.value(QStringLiteral("Name")).toString();
    QCOMPARE(names, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

// No widgets are used, so a GUI-less test main is enough.
QTEST_GUILESS_MAIN(tst_SellRecordQuery)
#include "tst_sellrecordquery.moc"
