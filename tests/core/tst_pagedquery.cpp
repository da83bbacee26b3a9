#include "Database.h"
#include "PagedQuery.h"
#include "TestFixture.h"

#include <QTest>
#include <QThread>

// A list statement read page by page on a shop database file: the key's order
// either way, sorted by each kind of field both ways (empty values first going up,
// last going down), the text filter, the totals over every match, no match at all;
// by key set and by offset, in pages of two and of three.
class tst_PagedQuery : public QObject
{
    Q_OBJECT

private slots:
    void pagesInOrder_data();
    void pagesInOrder();
    void rowsWrittenMeanwhileNeitherRepeatNorDropOut();
    void namesNotInTheResultAreIgnored();
    void keyOrderOfAStatement_data();
    void keyOrderOfAStatement();
    void totalsAside();
};

namespace {

// Seven goods: names in Latin and Chinese letters, equal and missing prices,
// missing and equal dates, a computed field.
void addGoods()
{
    struct Goods
    {
        int id;
        const char *name;
        QVariant price;
        double quantity;
        QVariant until;
    };
    const QVariant none;
    const Goods goods[] = {
        {1, "奶茶B", 12.0, 3, none},
        {2, "Apple", 8.0, 5, QStringLiteral("2026-03-01 00:00:00")},
        {3, "奶茶A", 12.0, 0, none},
        {4, "cake", 30.0, 1, QStringLiteral("2026-01-15 00:00:00")},
        {5, "Apple", 8.0, 2, QStringLiteral("2026-03-01 00:00:00")},
        {6, "布丁", 5.5, 10, QStringLiteral("2025-12-31 00:00:00")},
        {7, "Cake", none, 4, none},
    };
    WriteGuard guard;
    for (const Goods &item : goods) {
        Exec(QStringLiteral("insert into ShangPin(ID, Name, DanJia, ShuLiang, EndCuXiaoDt) "
                            "values(:ID, :Name, :DanJia, :ShuLiang, :Until)"),
             {{QStringLiteral("ID"), item.id},
              {QStringLiteral("Name"), QString::fromUtf8(item.name)},
              {QStringLiteral("DanJia"), item.price},
              {QStringLiteral("ShuLiang"), item.quantity},
              {QStringLiteral("Until"), item.until}});
    }
    guard.commit();
}

SqlStatement goodsStatement()
{
    return {QStringLiteral("select ID, Name, DanJia, EndCuXiaoDt, DanJia*ShuLiang as JiaZhi from ShangPin "
                           "where ID > :Above"),
            {{QStringLiteral("Above"), 0}}};
}

// Every row's ID, read a page at a time.
QList<int> readAll(const PagedQuery &query, int pageRows)
{
    QList<int> ids;
    PagedQuery::Page page = query.first(Db::connection(), pageRows);
    for (int pages = 0; pages < 20; ++pages) {
        const int key = int(page.fields.indexOf(QStringLiteral("ID")));
        for (int row = 0; row < page.rows; ++row)
            ids << page.value(row, key).toInt();
        if (page.last)
            return ids;
        page = query.next(Db::connection(), page.end, pageRows);
    }
    return ids;   // never ends: the caller's comparison fails
}

QList<int> idList(const QString &text)
{
    QList<int> ids;
    for (const QString &id : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        ids << id.toInt();
    return ids;
}

} // namespace

void tst_PagedQuery::pagesInOrder_data()
{
    QTest::addColumn<QString>("sortField");   // empty: the key
    QTest::addColumn<Qt::SortOrder>("order");  // of the sort field (the key going up), else of the key
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<int>("total");
    QTest::addColumn<QVariant>("priceSum");
    const auto up = Qt::AscendingOrder;
    const auto down = Qt::DescendingOrder;
    QTest::newRow("key up") << QString() << up << QString() << "1 2 3 4 5 6 7" << 7 << QVariant(75.5);
    QTest::newRow("key down") << QString() << down << QString() << "7 6 5 4 3 2 1" << 7 << QVariant(75.5);
    QTest::newRow("text up") << "Name" << up << QString() << "2 5 7 4 3 1 6" << 7 << QVariant(75.5);
    QTest::newRow("text down") << "name" << down << QString() << "6 1 3 4 7 2 5" << 7 << QVariant(75.5);
    QTest::newRow("number up") << "DanJia" << up << QString() << "7 6 2 5 1 3 4" << 7 << QVariant(75.5);
    QTest::newRow("number down") << "DanJia" << down << QString() << "4 1 3 2 5 6 7" << 7 << QVariant(75.5);
    QTest::newRow("date up") << "EndCuXiaoDt" << up << QString() << "1 3 7 6 4 2 5" << 7 << QVariant(75.5);
    QTest::newRow("date down") << "EndCuXiaoDt" << down << QString() << "2 5 4 6 1 3 7" << 7 << QVariant(75.5);
    QTest::newRow("computed up") << "JiaZhi" << up << QString() << "7 3 5 4 1 2 6" << 7 << QVariant(75.5);
    QTest::newRow("computed down") << "JiaZhi" << down << QString() << "6 2 1 4 5 3 7" << 7 << QVariant(75.5);
    QTest::newRow("filter") << QString() << up << "a" << "2 3 4 5 7" << 5 << QVariant(58.0);
    QTest::newRow("filter, sorted") << "DanJia" << down << "A" << "4 3 2 5 7" << 5 << QVariant(58.0);
    QTest::newRow("filter with a wildcard") << QString() << up << "%" << "" << 0 << QVariant();
    QTest::newRow("no match") << "Name" << up << QStringLiteral("不存在") << "" << 0 << QVariant();
}

void tst_PagedQuery::pagesInOrder()
{
    QFETCH(QString, sortField);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, filter);
    QFETCH(QString, ids);
    QFETCH(int, total);
    QFETCH(QVariant, priceSum);
    TestShop shop;
    addGoods();
    PagedQuery query(goodsStatement(), QStringLiteral("ID"), sortField.isEmpty() ? order : Qt::AscendingOrder);
    query.setSort(sortField, order);
    query.setTextFilter(filter, {QStringLiteral("Name"), QStringLiteral("EndCuXiaoDt")});
    query.setSummedFields({QStringLiteral("DanJia")});
    for (const PagedQuery::Paging paging : {PagedQuery::Paging::Keyset, PagedQuery::Paging::Offset}) {
        query.setPaging(paging);
        for (const int pageRows : {2, 3, 100}) {
            QCOMPARE(readAll(query, pageRows), idList(ids));
            // The rest in one read after the first page.
            const PagedQuery::Page first = query.first(Db::connection(), pageRows);
            const PagedQuery::Page rest = query.next(Db::connection(), first.end, -1);
            QVERIFY(rest.last);
            QCOMPARE(first.rows + rest.rows, int(idList(ids).size()));
        }
    }
    const PagedQuery::Totals totals = query.totals(Db::connection());
    QCOMPARE(totals.rows, qint64(total));
    QCOMPARE(totals.sum(QStringLiteral("danjia")).isNull(), priceSum.isNull());
    if (!priceSum.isNull())
        QCOMPARE(totals.sum(QStringLiteral("DanJia")).toDouble(), priceSum.toDouble());
}

// Key-set pages start after the last row read: a row written before it meanwhile is
// not read and does not push a row read already into the next page.
void tst_PagedQuery::rowsWrittenMeanwhileNeitherRepeatNorDropOut()
{
    TestShop shop;
    addGoods();
    PagedQuery query(goodsStatement(), QStringLiteral("ID"));
    query.setSort(QStringLiteral("DanJia"), Qt::AscendingOrder);
    const PagedQuery::Page first = query.first(Db::connection(), 3);
    Exec(QStringLiteral("insert into ShangPin(ID, Name, DanJia) values(8, '新品', 1)"));
    const PagedQuery::Page rest = query.next(Db::connection(), first.end, -1);
    QList<int> ids;
    for (const PagedQuery::Page *page : {&first, &rest}) {
        for (int row = 0; row < page->rows; ++row)
            ids << page->value(row, 0).toInt();
    }
    QCOMPARE(ids, idList(QStringLiteral("7 6 2 5 1 3 4")));
}

// Field names go into the statement only as the result spells them.
void tst_PagedQuery::namesNotInTheResultAreIgnored()
{
    TestShop shop;
    addGoods();
    PagedQuery query(goodsStatement(), QStringLiteral("ID"));
    query.setSort(QStringLiteral("DanJia; drop table ShangPin"), Qt::DescendingOrder);
    query.setTextFilter(QStringLiteral("Apple"), {QStringLiteral("BianHao"), QStringLiteral("Name")});
    query.setSummedFields({QStringLiteral("1) from ShangPin --"), QStringLiteral("DanJia")});
    QCOMPARE(readAll(query, 1), idList(QStringLiteral("2 5")));
    QCOMPARE(query.totals(Db::connection()).rows, qint64(2));
    QCOMPARE(query.totals(Db::connection()).sums.size(), qsizetype(1));
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from ShangPin")).toInt(), 7);
    QCOMPARE(query.fields(Db::connection()),
             QStringLiteral("ID Name DanJia EndCuXiaoDt JiaZhi").split(QLatin1Char(' ')));
}

void tst_PagedQuery::keyOrderOfAStatement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("key");   // empty: not ordered by one field at its end
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("ids");
    const QString select = QStringLiteral("select ID, Name, EndCuXiaoDt from ShangPin where ID <> 4");
    QTest::newRow("down") << QString(select + QStringLiteral(" Order By ID Desc")) << "ID" << Qt::DescendingOrder << "7 6 5 3 2 1";
    QTest::newRow("up") << QString(select + QStringLiteral(" order by ID")) << "ID" << Qt::AscendingOrder << "1 2 3 5 6 7";
    QTest::newRow("up, said") << QString(select + QStringLiteral("\n  ORDER BY ID ASC ")) << "ID" << Qt::AscendingOrder << "1 2 3 5 6 7";
    QTest::newRow("after a field") << QString(select + QStringLiteral(" order by EndCuXiaoDt desc, ID")) << "ID" << Qt::AscendingOrder
                                   << "2 5 6 1 3 7";
    QTest::newRow("three fields") << QString(select + QStringLiteral(" order by Name, DanJia, ID")) << QString() << Qt::AscendingOrder << QString();
    QTest::newRow("limited") << QString(select + QStringLiteral(" order by ID limit 3")) << QString() << Qt::AscendingOrder << QString();
    QTest::newRow("none") << select << QString() << Qt::AscendingOrder << QString();
}

// A statement that ends in its key order is read in that order, the key being that field.
void tst_PagedQuery::keyOrderOfAStatement()
{
    QFETCH(QString, sql);
    QFETCH(QString, key);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, ids);
    TestShop shop;
    addGoods();
    const std::optional<PagedQuery> query = PagedQuery::inItsKeyOrder({sql, {}});
    QCOMPARE(query.has_value(), !key.isEmpty());
    if (!query)
        return;
    QCOMPARE(query->keyField(), key);
    QCOMPARE(query->keyOrder(), order);
    QCOMPARE(readAll(*query, 4), idList(ids));
}

// The totals of a long list come from a worker over a connection of its own, back
// on the thread that asked; a failing statement gives the driver's text.
void tst_PagedQuery::totalsAside()
{
    TestShop shop;
    addGoods();
    PagedQuery query(goodsStatement(), QStringLiteral("ID"));
    query.setTextFilter(QStringLiteral("apple"), {QStringLiteral("Name")});
    query.setSummedFields({QStringLiteral("JiaZhi")});
    QObject receiver;
    std::optional<PagedQuery::Totals> got;
    QString error = QStringLiteral("not called");
    Qt::HANDLE calledOn = nullptr;
    ComputePagedTotalsAside(&receiver, query, Db::localDatabaseSpec(),
                            [&](std::optional<PagedQuery::Totals> totals, const QString &text) {
                                got = totals;
                                error = text;
                                calledOn = QThread::currentThreadId();
                            });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(error, QString());
    QCOMPARE(calledOn, QThread::currentThreadId());
    QCOMPARE(got->rows, qint64(2));
    QCOMPARE(got->sum(QStringLiteral("JiaZhi")).toDouble(), 56.0);

    // A statement that fails gives the driver's text.
    got.reset();
    error.clear();
    ComputePagedTotalsAside(&receiver, PagedQuery({QStringLiteral("select * from NoSuchTable"), {}}, QStringLiteral("ID")),
                            Db::localDatabaseSpec(), [&](std::optional<PagedQuery::Totals> totals, const QString &text) {
                                got = totals;
                                error = text;
                            });
    QTRY_VERIFY(!error.isEmpty());
    QVERIFY(!got.has_value());
}

QTEST_GUILESS_MAIN(tst_PagedQuery)
#include "tst_pagedquery.moc"
