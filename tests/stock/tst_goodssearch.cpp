/*
 * Checks GoodsSearch against a plain LIKE query over six text columns of ShangPin. Each test gets
 * a new TestShop in init, which cleanup drops. Most tests then seed ten goods through
 * addCatalogue, whose texts hold wildcards, quotes, backslashes, control characters, emoji and
 * strings that meet at a column boundary. The tests compare GoodsSearch::ids with literal() row
 * for row, including under limits. They also check that the index follows inserts, updates and
 * deletes, that missing or stale search objects are rebuilt, and that select() builds SQL that
 * binds the keyword instead of embedding it.
 */
#include "Builders.h"
#include "Database.h"
#include "GoodsSearch.h"
#include "TestFixture.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

// The indexed goods search answers exactly like the plain LIKE statement over the
// six columns, keeps in step with the goods table, and builds itself in older files.
class tst_GoodsSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameRowsAsLike_data();
    void sameRowsAsLike();
    void emptyKeywordListsEverything();
    void indexFollowsChanges();
    void olderDatabaseGetsIndex();
    void commonShortKeywordWithLimit();
    void rowsCarryTheGoods();
    void answersFromTheIndex_data();
    void answersFromTheIndex();
    void keywordIsCleanedAndCapped_data();
    void keywordIsCleanedAndCapped();

private:
    // A negative limit adds no limit clause, and a limit of 0 adds "limit 0", which returns an
    // empty list.
    static QList<qint64> literal(const QString &keyword, int limit = -1);
    void addCatalogue();

    std::unique_ptr<TestShop> m_shop;
};

void tst_GoodsSearch::init()
{
    m_shop = std::make_unique<TestShop>();
}

void tst_GoodsSearch::cleanup()
{
    m_shop.reset();
}

// The statement the index stands in for, written out here on its own.
QList<qint64> tst_GoodsSearch::literal(const QString &keyword, int limit)
{
    // The keyword as searched: without control characters, at most 255 characters.
    QString pattern = keyword;
    // Removes every Unicode control character before trimming, so tab, CR, LF, NUL and \x01 vanish
    // even inside words: "Cho\tcol\nate" becomes "Chocolate" and finds goods 3.
    pattern.remove(QRegularExpression(QStringLiteral("\\p{Cc}")));
    // Trims, caps at MaxKeywordLength, then trims again, because the cut can leave blanks at the
    // end: "抹茶拿铁" followed by 100,000 spaces ends as the four-character name.
    pattern = pattern.trimmed().left(GoodsSearch::MaxKeywordLength).trimmed();
    // Backslashes are doubled first; done after the next two replacements, it would also double
    // the escapes they add.
    pattern.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    pattern.replace(QStringLiteral("%"), QStringLiteral("\\%"));
    pattern.replace(QStringLiteral("_"), QStringLiteral("\\_"));
    // An empty keyword becomes "%%", which matches any non-null text, so a blank search lists the
    // catalogue.
    pattern = QStringLiteral("%") + pattern + QStringLiteral("%");
    QString sql = QStringLiteral("select ID from ShangPin where Name like :p escape '\\' or DanWei like :p escape '\\' "
                                 "or BianHao like :p escape '\\' or BeiZhu like :p escape '\\' "
                                 "or PinYin like :p escape '\\' or UID like :p escape '\\'");
    if (limit >= 0)
        sql += QStringLiteral(" limit ") + QString::number(limit);
    // One bound parameter :p serves all six comparisons, so quotes and SQL in the keyword stay
    // plain text.
    SqlQuery query = Exec(sql, {{QStringLiteral("p"), pattern}});
    QList<qint64> ids;
    while (query.next())
        ids << query.value(0).toLongLong();
    return ids;
}

void tst_GoodsSearch::addCatalogue()
{
    struct Goods
    {
        const char *name;
        const char *code;
        const char *unit;
        const char *remark;
        const char *user;
    };
    // The tests below rely on these rows getting IDs 1 to 10 in array order.
    const Goods goods[] = {
        {"珍珠奶茶", "6901234567890", "杯", "", "管理员"},
        {"芒果慕斯蛋糕", "0002", "个", "冷藏保存", "管理员"},
        {"Hot Chocolate", "HC-01", "cup", "needs ICE", "Alice"},
        {"抹茶拿铁", "0004", "杯", "少糖", "bob"},
        {"100% 果汁", "50_50", "瓶", "it's \"fresh\"", "o'brien"},
        {"布丁 ab", "cd01", "盒", "back\\slash", "管理员"},      // "ab" ends the name, "cd" starts the code
        {"Éclair 泡芙", "0007", "份", "é", "Zoë"},
        {"草莓🍓冰淇淋", "0008", "个", "🍓🍓", "管理员"},
        {"蓝莓芝士", "0009", "块", "a\x01" "b", "管理员"},
        {"ABC大杯", "abc", "杯", "", "ABC"},
    };
    for (const Goods &g : goods) {
        GoodsRow row;
        row.Name = QString::fromUtf8(g.name);
        row.BianHao = QString::fromUtf8(g.code);
        row.DanWei = QString::fromUtf8(g.unit);
        row.BeiZhu = QString::fromUtf8(g.remark);
        // UID is not among the GoodsRow fields set here, so it is written by a separate update
        // after the insert.
        const qint64 id = AddGoods(row);
        Exec(QStringLiteral("update ShangPin set UID = :UID where ID = :ID"),
             {{QStringLiteral("UID"), QString::fromUtf8(g.user)}, {QStringLiteral("ID"), id}});
    }
}

void tst_GoodsSearch::sameRowsAsLike_data()
{
    QTest::addColumn<QString>("keyword");
    const char *keywords[] = {
        // long, Chinese, codes, pinyin initials, units, remarks, users
        "奶茶", "芒果慕斯", "6901234", "90", "zznc", "ZZNC", "mc", "杯", "冷藏", "管理员", "alice", "ICE", "ice",
        // short keywords answered from the term list
        "a", "A", "茶", "1", "é", "É", "🍓", "🍓🍓",
        // across a column boundary: "ab" ends a name and "cd" starts its code
        "abcd", "b c", "ab", "bc",
        // bound text only: quotes, wildcards, escapes, FTS5 syntax
        "'", "it's", "\"fresh\"", "\"", "%", "100%", "_", "50_50", "0_5", "\\", "back\\slash", "a OR b", "NEAR(a b)",
        "ab*", "-", "'); drop table ShangPin; --",
        // the index's own separator character
        "a\x01" "b", "\x01",
        // no hit, surrounding blanks
        "不存在的商品", "zzzzzz", "  奶茶  ", "xyz",
    };
    // Each keyword also names its data row.
    for (const char *keyword : keywords)
        QTest::newRow(keyword) << QString::fromUtf8(keyword);
}

void tst_GoodsSearch::sameRowsAsLike()
{
    QFETCH(QString, keyword);
    addCatalogue();
    // Comparing with limit 2 as a prefix of the unlimited list means the index must return rows in
    // the same order as the LIKE query, not just the same set.
    const QList<qint64> expected = literal(keyword);
    QCOMPARE(GoodsSearch::ids(keyword), expected);
    QCOMPARE(GoodsSearch::ids(keyword, 2), expected.mid(0, 2));
    QCOMPARE(GoodsSearch::ids(keyword, 0), QList<qint64>());
    // The table still holds ten rows, so keywords such as "'); drop table ShangPin; --" never ran
    // as SQL.
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 10);
}

void tst_GoodsSearch::emptyKeywordListsEverything()
{
    addCatalogue();
    // Three blanks trim to an empty keyword, which lists all ten goods.
    QCOMPARE(GoodsSearch::ids(QStringLiteral("   ")).size(), 10);
    QCOMPARE(GoodsSearch::ids(QString(), 3), (QList<qint64>{1, 2, 3}));
}

void tst_GoodsSearch::indexFollowsChanges()
{
    addCatalogue();
    QCOMPARE(GoodsSearch::ids(QStringLiteral("奶茶")), (QList<qint64>{1}));   // builds the index

    // This goods is added after the first search built the index, so the insert must reach the
    // index on its own.
    const qint64 added = AddGoods({.Name = QStringLiteral("奶茶冻"), .BianHao = QStringLiteral("0011")});
    QCOMPARE(GoodsSearch::ids(QStringLiteral("奶茶")), (QList<qint64>{1, added}));

    // Changing Name and PinYin must drop the old terms and add the new ones, as the next three
    // searches check.
    Exec(QStringLiteral("update ShangPin set Name = '烤奶', PinYin = 'kn' where ID = 1"));
    QCOMPARE(GoodsSearch::ids(QStringLiteral("奶茶")), (QList<qint64>{added}));
    QCOMPARE(GoodsSearch::ids(QStringLiteral("烤奶")), (QList<qint64>{1}));
    QCOMPARE(GoodsSearch::ids(QStringLiteral("kn")), (QList<qint64>{1}));

    // Stock moves do not touch the searched columns.
    Exec(QStringLiteral("update ShangPin set ShuLiang = ShuLiang - 1, Flag = -1 where ID = 1"));
    QCOMPARE(GoodsSearch::ids(QStringLiteral("烤奶")), (QList<qint64>{1}));

    // Changing the key moves the index entry, so the result reports the new ID 500.
    Exec(QStringLiteral("update ShangPin set ID = 500 where ID = 1"));
    QCOMPARE(GoodsSearch::ids(QStringLiteral("烤奶")), (QList<qint64>{500}));

    // After the delete, neither the whole name nor its last character "冻" may still match.
    Exec(QStringLiteral("delete from ShangPin where ID = :ID"), {{QStringLiteral("ID"), added}});
    QCOMPARE(GoodsSearch::ids(QStringLiteral("奶茶")), QList<qint64>());
    QCOMPARE(GoodsSearch::ids(QStringLiteral("冻")), QList<qint64>());
    // Short keywords are checked against the literal query after all these changes, so the term
    // list must have followed them too.
    for (const QString &keyword : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("杯")})
        QCOMPARE(GoodsSearch::ids(keyword), literal(keyword));
}

void tst_GoodsSearch::olderDatabaseGetsIndex()
{
    // A file written before the index existed: goods but no search objects.
    addCatalogue();
    // Counts the non-table objects named with the ShangPinSearch prefix plus the two search
    // tables. The count is 0 before the first search and 5 after it.
    auto objects = [] {
        return RowCount(QStringLiteral("sqlite_master"), QStringLiteral("name like 'ShangPinSearch%' and type <> 'table'"))
               + RowCount(QStringLiteral("sqlite_master"),
                          QStringLiteral("name in ('ShangPinSearch', 'ShangPinSearchTerms')"));
    };
    QCOMPARE(objects(), 0);
    QCOMPARE(GoodsSearch::ids(QStringLiteral("慕斯")), (QList<qint64>{2}));
    QCOMPARE(objects(), 5);

    // A file whose index is from another release (a trigger that no longer fits) is rebuilt.
    Exec(QStringLiteral("drop trigger ShangPinSearch_Update"));
    Exec(QStringLiteral("create trigger ShangPinSearch_Update after update of Name on ShangPin begin select 1; end"));
    m_shop->reopen();
    Exec(QStringLiteral("update ShangPin set Name = '提拉米苏' where ID = 2"));
    // The new name matches and the old one no longer does, so the rebuilt index reflects the
    // update made while the stale trigger was in place.
    QCOMPARE(GoodsSearch::ids(QStringLiteral("提拉米苏")), (QList<qint64>{2}));
    QCOMPARE(GoodsSearch::ids(QStringLiteral("慕斯")), QList<qint64>());
    QCOMPARE(objects(), 5);
    // ensureIndex also reports success once the index is already in place.
    QVERIFY(GoodsSearch::ensureIndex());
}

void tst_GoodsSearch::commonShortKeywordWithLimit()
{
    // Enough rows holding "q" that the term list is not read to its end.
    {
        // Inserts all rows in one transaction, which commits at tx.commit().
        WriteGuard tx;
        // Rows whose ID is not a multiple of 3 hold "q": 1,667 of the 2,500. With a limit of 20,
        // the search can stop long before the end of the term list.
        for (int i = 1; i <= 2500; ++i) {
            Exec(QStringLiteral("insert into ShangPin(ID, Name, PinYin, BianHao, DanWei) values(:ID, :Name, :PinYin, "
                                ":BianHao, '杯')"),
                 {{QStringLiteral("ID"), i},
                  {QStringLiteral("Name"), i % 3 ? QStringLiteral("奶茶q") : QStringLiteral("红茶")},
                  {QStringLiteral("PinYin"), i % 3 ? QStringLiteral("ncq") : QStringLiteral("hc")},
                  {QStringLiteral("BianHao"), QString::number(i)}});
        }
        tx.commit();
    }
    // "Q" tests case folding, "cq" spans the letters inside "ncq", and "茶" matches all 2,500
    // names.
    for (const QString &keyword : {QStringLiteral("q"), QStringLiteral("Q"), QStringLiteral("cq"), QStringLiteral("茶")}) {
        QCOMPARE(GoodsSearch::ids(keyword, 20), literal(keyword, 20));
        QCOMPARE(GoodsSearch::ids(keyword).size(), literal(keyword).size());
    }
}

void tst_GoodsSearch::rowsCarryTheGoods()
{
    addCatalogue();
    const QList<GoodsItem> rows = GoodsSearch::rows(QStringLiteral("慕斯"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().ID, 2);
    QCOMPARE(rows.first().Name, QStringLiteral("芒果慕斯蛋糕"));
    QCOMPARE(rows.first().BianHao, QStringLiteral("0002"));
    // addCatalogue sets neither price nor pinyin, so both come from how AddGoods stores a row.
    QCOMPARE(rows.first().DanJia.toDouble(), 10.0);
    QCOMPARE(rows.first().PinYin, QStringLiteral("MGMSDG"));

    // The catalogue's statement over the same rows, for a grid.
    const GoodsSearch::Statement statement =
        GoodsSearch::select(QStringLiteral("*, DanJia*ShuLiang as JiaZhi"), QStringLiteral("慕斯"));
    SqlQuery query = Exec(statement.sql, statement.params);
    QVERIFY(query.next());
    QCOMPARE(query.value(QStringLiteral("JiaZhi")).toDouble(), 1000.0);
    // Exactly one row matches "慕斯".
    QVERIFY(!query.next());
}

void tst_GoodsSearch::answersFromTheIndex_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("indexed");
    QTest::newRow("phrase") << QStringLiteral("奶茶冻") << -1 << true;
    QTest::newRow("phrase, limited") << QStringLiteral("abc") << 50 << true;
    QTest::newRow("two characters") << QStringLiteral("奶茶") << -1 << true;
    QTest::newRow("one character, limited, rare") << QStringLiteral("茶") << 50 << true;
    // The index's separator is a control character: it is removed from keywords.
    QTest::newRow("separator") << QStringLiteral("a\x01" "b") << -1 << true;
}

void tst_GoodsSearch::answersFromTheIndex()
{
    QFETCH(QString, keyword);
    QFETCH(int, limit);
    QFETCH(bool, indexed);
    addCatalogue();
    const GoodsSearch::Statement statement = GoodsSearch::select(QStringLiteral("ID"), keyword, limit);
    // An indexed statement names the search tables and has no " like " fallback.
    QCOMPARE(statement.sql.contains(QStringLiteral("ShangPinSearch")), indexed);
    QCOMPARE(statement.sql.contains(QStringLiteral(" like ")), !indexed);
    // The keyword never appears in the SQL text, so it must travel as a bound parameter.
    QVERIFY(!statement.sql.contains(keyword));
}

void tst_GoodsSearch::keywordIsCleanedAndCapped_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<qint64>>("expected");
    const QString nul(QChar(0));
    QTest::newRow("NUL inside") << QStringLiteral("奶") + nul + QStringLiteral("茶") << QList<qint64>{1};
    QTest::newRow("NUL after") << QStringLiteral("芒果慕斯") + nul << QList<qint64>{2};
    // A lone NUL cleans to an empty keyword and lists every goods.
    QTest::newRow("NUL only") << nul << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("tab and line break") << QStringLiteral("\tHot\r\n Chocolate") << QList<qint64>{3};
    QTest::newRow("tab and line break inside a word") << QStringLiteral("Cho\tcol\nate") << QList<qint64>{3};
    // Capped to 255 "a" characters, which no column holds, so nothing matches.
    QTest::newRow("100,000 characters") << QString(100000, QLatin1Char('a')) << QList<qint64>{};
    QTest::newRow("100,000 characters of a name") << QStringLiteral("抹茶拿铁") + QString(100000, QLatin1Char(' '))
                                                  << QList<qint64>{4};
}

void tst_GoodsSearch::keywordIsCleanedAndCapped()
{
    QFETCH(QString, keyword);
    QFETCH(QList<qint64>, expected);
    addCatalogue();
    QCOMPARE(GoodsSearch::ids(keyword), expected);
    QCOMPARE(GoodsSearch::ids(keyword, 5), expected.mid(0, 5));
    // Whatever the input, cleanKeyword's result fits the cap and holds no NUL.
    QVERIFY(GoodsSearch::cleanKeyword(keyword).size() <= GoodsSearch::MaxKeywordLength);
    QVERIFY(!GoodsSearch::cleanKeyword(keyword).contains(QChar(0)));
}

QTEST_GUILESS_MAIN(tst_GoodsSearch)
#include "tst_goodssearch.moc"
