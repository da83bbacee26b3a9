// The core operations that the head office will also see, run on a real PostgreSQL
// database made from headoffice/schema.sql and, case for case, on the shop's SQLite
// database: a statement that only one of the two understands fails here.

#include "AppGlobals.h"
#include "Builders.h"
#include "CategoryTree.h"
#include "Clock.h"
#include "Database.h"
#include "MyDataModule.h"
#include "PgServer.h"
#include "TestFixture.h"

#include <QTest>

namespace {

// Depth-first search of the loaded tree for the node whose string ID equals the number. It returns
// a pointer into nodes, which stays valid only while that list lives, and nullptr when no node at
// any depth matches.
const CategoryNode *findNode(const QList<CategoryNode> &nodes, qint64 id)
{
    for (const CategoryNode &node : nodes) {
        if (node.ID == QString::number(id))
            return &node;
        // A match inside a subtree is returned at once, before any later sibling is looked at.
        if (const CategoryNode *found = findNode(node.children, id))
            return found;
    }
    return nullptr;
}

// Puts the head-office provider back when a test ends.
struct ProviderReset
{
    // An empty provider clears the registration. Because this is a stack object, that also happens
    // when a failed QCOMPARE or QVERIFY returns early, so later tests see the shop connection
    // again.
    ~ProviderReset() { SetHeadOfficeConnectionProvider({}); }
};

} // namespace

// Each name_data slot fills its rows with AddDialectRows, so the matching test runs once for each
// database dialect the fixture supplies.
class TestHeadOffice : public QObject
{
    Q_OBJECT

private slots:
    void schemaHasEveryShopTable();
    void settingsStore_data() { AddDialectRows(); }
    void settingsStore();
    void settingRowWithoutValueTakesTheDefault_data() { AddDialectRows(); }
    void settingRowWithoutValueTakesTheDefault();
    void nextId_data() { AddDialectRows(); }
    void nextId();
    void writeLog_data() { AddDialectRows(); }
    void writeLog();
    void accountEntry_data() { AddDialectRows(); }
    void accountEntry();
    void recordDeletion_data() { AddDialectRows(); }
    void recordDeletion();
    void memberCategoryTree_data() { AddDialectRows(); }
    void memberCategoryTree();
    void goodsCategoryTree_data() { AddDialectRows(); }
    void goodsCategoryTree();
    void buildersWriteEveryDialect_data() { AddDialectRows(); }
    void buildersWriteEveryDialect();
    // Has no data rows and runs once, since it needs the shop and the PostgreSQL connection at the
    // same time.
    void memberConnectionFollowsTheEdition();
};

// The head office carries every table the shop has, with the columns the shop has.
void TestHeadOffice::schemaHasEveryShopTable()
{
    // Needs both the shop fixture, whose connection is SQLite (it is queried through
    // sqlite_master), and a PostgreSQL database made from the schema.
    TestShop shop;
    PG_DATABASE(pg);
    SqlQuery tables(Db::connection());
    // Skips SQLite's internal tables and any table whose name starts with ShangPinSearch.
    tables.exec(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite%' "
                               "and name not like 'ShangPinSearch%' order by name"));
    QStringList checked;
    while (tables.next()) {
        const QString table = tables.value(0).toString();
        // Shop tables that Db::isKnownTable rejects are left out of the comparison.
        if (!Db::isKnownTable(table))
            continue;
        QStringList shopColumns;
        SqlQuery columns(Db::connection());
        columns.exec(QStringLiteral("select name from pragma_table_info('") + table + QStringLiteral("')"));
        while (columns.next())
            shopColumns << columns.value(0).toString().toLower();
        QStringList officeColumns;
        // The table name is lowercased to match how it is stored in information_schema. The office
        // column names are not lowercased, so the comparison passes only if the schema stores them
        // in lower case.
        SqlQuery office = Exec(QStringLiteral("select column_name from information_schema.columns "
                                              "where table_schema = 'public' and table_name = :Table"),
                               {{QStringLiteral("Table"), table.toLower()}}, pg.db());
        while (office.next())
            officeColumns << office.value(0).toString();
        // Sorting makes the comparison ignore column order; only the set of names and any
        // duplicates matter.
        shopColumns.sort();
        officeColumns.sort();
        QVERIFY2(shopColumns == officeColumns, qPrintable(table + QStringLiteral(": shop ") + shopColumns.join(QLatin1Char(','))
                                                          + QStringLiteral(" / head office ")
                                                          + officeColumns.join(QLatin1Char(','))));
        checked << table;
    }
    // A floor on the number of tables compared, so the test cannot pass by comparing almost
    // nothing, for example if the listing or isKnownTable matched few tables.
    QVERIFY(checked.size() >= 30);
}

void TestHeadOffice::settingsStore()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    TMyDataModule &dm = shop.dm();

    // Scope 1 is shop-wide. Reading a missing key returns the default and, as the next check
    // shows, stores it as a row with UID -1.
    QCOMPARE(dm.GetConfigStr(d.db, QStringLiteral("T_Title"), QStringLiteral("默认标题"), 1), QStringLiteral("默认标题"));
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'T_Title' and UID = -1"), {}, d.db), 1);
    // Writing an existing key updates that row rather than adding a second one, which the row
    // count that follows confirms.
    dm.SetConfigStr(d.db, QStringLiteral("T_Title"), QStringLiteral("新标题"), 1);
    QCOMPARE(dm.GetConfigStr(d.db, QStringLiteral("T_Title"), QStringLiteral("默认标题"), 1), QStringLiteral("新标题"));
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'T_Title'"), {}, d.db), 1);

    // Per user: the current user's ID is the scope.
    QCOMPARE(dm.GetConfigInt(d.db, QStringLiteral("T_Count"), 7, 0), 7);
    // The row lands under UID 1, the fixture's current user, as the count below checks.
    dm.SetConfigInt(d.db, QStringLiteral("T_Count"), 42, 0);
    QCOMPARE(dm.GetConfigInt(d.db, QStringLiteral("T_Count"), 7, 0), 42);
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'T_Count' and UID = 1"), {}, d.db), 1);
    QCOMPARE(dm.GetConfigInt(d.db, QStringLiteral("T_Count"), 7, 1), 7);   // shop-wide is another row

    // The geometry guard writes nothing.
    dm.SetConfigInt(d.db, QStringLiteral("Form_T_Width"), 5, 0);
    // The count does not filter on UID, so zero proves the write was dropped, not stored under
    // another scope.
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'Form_T_Width'"), {}, d.db), 0);

    dm.SetConfigBool(d.db, QStringLiteral("T_Flag"), true, 1);
    QCOMPARE(dm.GetConfigBool(d.db, QStringLiteral("T_Flag"), false, 1), true);
    // True is stored as the text -1, so anything reading the raw column sees -1, not 1 or true.
    QCOMPARE(ScalarValue(QStringLiteral("select CValue from Config where CName = 'T_Flag'"), {}, d.db).toString(),
             QStringLiteral("-1"));
    // The first read stores the default 1.5. The second read, with default 9, returns the stored
    // 1.5, so a default is written once and not applied again.
    QCOMPARE(dm.GetConfigFloat(d.db, QStringLiteral("T_Rate"), 1.5, 1), 1.5);
    QCOMPARE(dm.GetConfigFloat(d.db, QStringLiteral("T_Rate"), 9, 1), 1.5);

    // A junk value reaches the caller as an error.
    dm.SetConfigStr(d.db, QStringLiteral("T_Junk"), QStringLiteral("abc"), 1);
    // GetConfigInt on text that is not a number throws DbError instead of returning the default 0.
    QVERIFY_THROWS_EXCEPTION(DbError, dm.GetConfigInt(d.db, QStringLiteral("T_Junk"), 0, 1));
}

// Config has no key column; a row without a value is given the default (no second
// row), and a row with a value wins over one without.
void TestHeadOffice::settingRowWithoutValueTakesTheDefault()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    TMyDataModule &dm = shop.dm();
    // A raw insert bypasses SetConfigStr to create a shop-wide row whose CValue is null.
    Exec(QStringLiteral("insert into Config(CName, CValue, UID) values('T_Null', null, -1)"), {}, d.db);
    // The null row is filled with the default in place: the count stays at one and the stored
    // value becomes the default.
    QCOMPARE(dm.GetConfigStr(d.db, QStringLiteral("T_Null"), QStringLiteral("甲"), 1), QStringLiteral("甲"));
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'T_Null'"), {}, d.db), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select CValue from Config where CName = 'T_Null'"), {}, d.db).toString(),
             QStringLiteral("甲"));

    // The null row is inserted first, so the valued row is not chosen merely by being the first
    // one found.
    Exec(QStringLiteral("insert into Config(CName, CValue, UID) values('T_Both', null, -1)"), {}, d.db);
    Exec(QStringLiteral("insert into Config(CName, CValue, UID) values('T_Both', '乙', -1)"), {}, d.db);
    QCOMPARE(dm.GetConfigStr(d.db, QStringLiteral("T_Both"), QStringLiteral("甲"), 1), QStringLiteral("乙"));
}

void TestHeadOffice::nextId()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    // Emptying the table gives the empty case, where NextID returns 1.
    Exec(QStringLiteral("delete from PeiHuo"), {}, d.db);
    QCOMPARE(shop.dm().NextID(d.db, QStringLiteral("PeiHuo")), QStringLiteral("1"));
    // With the highest ID at 41, NextID returns the string 42. It is one above the maximum, not
    // the row count, which would give 2.
    Exec(QStringLiteral("insert into PeiHuo(ID, Name) values(41, 'x')"), {}, d.db);
    QCOMPARE(shop.dm().NextID(d.db, QStringLiteral("PeiHuo")), QStringLiteral("42"));
    // A table name carrying extra SQL is refused with DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, shop.dm().NextID(d.db, QStringLiteral("PeiHuo; drop table Sell")));
}

void TestHeadOffice::writeLog()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    // Clock::set fixes the time the code reads, so the stored CreateDt can be compared exactly, to
    // the second.
    const QDateTime now(QDate(2026, 5, 4), QTime(9, 30, 15));
    Clock::set(now);
    shop.dm().WriteLog(d.db, QStringLiteral("删除用户，用户姓名：甲"));
    SqlQuery row = Exec(QStringLiteral("select CreateDt, Flag from RiZhi where MiaoShu = :MiaoShu"),
                        {{QStringLiteral("MiaoShu"), QStringLiteral("删除用户，用户姓名：甲")}}, d.db);
    QVERIFY(row.next());
    // Comparing through Db::parseDateTime lets one check cover the stored form of both dialects.
    QCOMPARE(Db::parseDateTime(row.value(0)), now);
    // New log rows start with Flag 0.
    QCOMPARE(row.value(1).toInt(), 0);
}

void TestHeadOffice::accountEntry()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    const QDateTime when(QDate(2026, 5, 4), QTime(18, 0));
    // With format 0.# the amount is kept to one decimal, so -12.36 is stored as 12.4: rounded to
    // the format and without its sign.
    App().NumberFormat = QStringLiteral("0.#");
    // AddAccountEntry returns 1 for the single entry written; an empty note (QString()) is
    // accepted in the second call.
    QCOMPARE(shop.dm().AddAccountEntry(d.db, QStringLiteral("房租"), *Money::parse(QStringLiteral("-12.36")), QStringLiteral("五月"),
                                       QStringLiteral("支出"), when),
             1);
    App().NumberFormat = QStringLiteral("0.##");
    QCOMPARE(shop.dm().AddAccountEntry(d.db, QStringLiteral("销售款"), *Money::parse(QStringLiteral("-12.36")), QString(),
                                       QStringLiteral("收入"), when),
             1);
    // Ordering by ID reads the entries back in the order they were added.
    SqlQuery rows = Exec(QStringLiteral("select JinE, UName, LeiBie, FaShengDt, Flag from ZhangWu "
                                        "where Name in ('房租', '销售款') order by ID"),
                         {}, d.db);
    QVERIFY(rows.next());
    QCOMPARE(rows.value(0).toDouble(), 12.4);
    // UName comes from the current user, not from the caller.
    QCOMPARE(rows.value(1).toString(), App().CurrentUser.UserName);
    QCOMPARE(rows.value(2).toString(), QStringLiteral("支出"));
    QCOMPARE(Db::parseDateTime(rows.value(3)), when);
    QCOMPARE(rows.value(4).toInt(), 0);
    QVERIFY(rows.next());
    // Under format 0.## the same -12.36 keeps both decimals and is stored as 12.36.
    QCOMPARE(rows.value(0).toDouble(), 12.36);
}

void TestHeadOffice::recordDeletion()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    // The ID list, trailing comma included, is stored as given and read back unchanged from
    // DeleteRecord.
    QCOMPARE(shop.dm().RecordDeletion(d.db, QStringLiteral("HuiYuan"), QStringLiteral("3,5,")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select IDs from DeleteRecord where TabName = 'HuiYuan'"), {}, d.db).toString(),
             QStringLiteral("3,5,"));
}

void TestHeadOffice::memberCategoryTree()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    // Builds a three-level chain: top under root 0, gold under top, black under gold.
    const qint64 top = AddMemberCategory({QStringLiteral("会员卡"), 0, 10}, d.db);
    const qint64 gold = AddMemberCategory({QStringLiteral("金卡"), top, 9}, d.db);
    const qint64 black = AddMemberCategory({QStringLiteral("黑卡"), gold, 8}, d.db);
    // Two members go under gold and one under black.
    MemberRow member;
    member.PID = gold;
    member.CID = QStringLiteral("9001");
    AddMember(member, d.db);
    member.CID = QStringLiteral("9002");
    AddMember(member, d.db);
    member.PID = black;
    member.CID = QStringLiteral("9003");
    AddMember(member, d.db);
    // The top node is expected to count every row in HuiYuan, not only the three added here.
    const int allMembers = RowCount(QStringLiteral("HuiYuan"), {}, {}, d.db);

    // ByParent counts only the rows whose PID is the node itself, so gold shows 2 and black 1.
    // Black's member is not added into gold.
    const QList<CategoryNode> tree = LoadCategoryNodes(QStringLiteral("0"), QStringLiteral("HuiYuanFenLei"),
                                                       QStringLiteral("HuiYuan"), CategoryCounting::ByParent, d.db);
    const CategoryNode *topNode = findNode(tree, top);
    QVERIFY(topNode);
    QCOMPARE(topNode->Count, allMembers);
    QCOMPARE(topNode->Name, QStringLiteral("会员卡"));
    QCOMPARE(topNode->children.size(), 1);
    QCOMPARE(topNode->children.first().Count, 2);
    // caption() appends the count in parentheses to the name.
    QCOMPARE(topNode->children.first().caption(), QStringLiteral("金卡(2)"));
    QCOMPARE(topNode->children.first().children.first().Count, 1);

    // Deleting gold also removes its descendant black, as the count of zero over both IDs shows.
    DeleteCategoryTree(d.db, QString::number(gold), QStringLiteral("HuiYuanFenLei"));
    QCOMPARE(RowCount(QStringLiteral("HuiYuanFenLei"), QStringLiteral("ID in (:A, :B)"),
                      {{QStringLiteral("A"), gold}, {QStringLiteral("B"), black}}, d.db),
             0);
    // A top-level category itself is kept.
    DeleteCategoryTree(d.db, QString::number(top), QStringLiteral("HuiYuanFenLei"));
    QCOMPARE(RowCount(QStringLiteral("HuiYuanFenLei"), QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), top}}, d.db),
             1);
}

void TestHeadOffice::goodsCategoryTree()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    // One item goes under tea and one directly under drinks.
    const qint64 drinks = AddCategory({QStringLiteral("饮品"), 0}, d.db);
    const qint64 tea = AddCategory({QStringLiteral("奶茶"), drinks}, d.db);
    GoodsRow goods;
    goods.CategoryID = tea;
    goods.BianHao = QStringLiteral("T-1");
    AddGoods(goods, d.db);
    goods.CategoryID = drinks;
    goods.BianHao = QStringLiteral("T-2");
    AddGoods(goods, d.db);

    // ByPath counts rows anywhere below a node, so drinks counts 2 (its own item plus tea's) while
    // tea counts 1. Compare ByParent in the member test.
    const QList<CategoryNode> tree = LoadCategoryNodes(QStringLiteral("0"), QStringLiteral("FenLei"),
                                                       QStringLiteral("ShangPin"), CategoryCounting::ByPath, d.db);
    const CategoryNode *drinksNode = findNode(tree, drinks);
    QVERIFY(drinksNode);
    QCOMPARE(drinksNode->Count, 2);
    const CategoryNode *teaNode = findNode(tree, tea);
    QVERIFY(teaNode);
    QCOMPARE(teaNode->Count, 1);
    // PID comes back as the parent's number in string form.
    QCOMPARE(teaNode->PID, QString::number(drinks));
}

// Every builder the member, voucher and delivery tests use writes on both dialects.
void TestHeadOffice::buildersWriteEveryDialect()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    // Each builder is called with default values. The checks below pin those defaults: a top-up of
    // 100, voucher number Q0001, a fixed pickup time, and a ticket total of 20 over two lines.
    const qint64 topUp = AddTopUp({}, d.db);
    const qint64 voucher = AddVoucher({}, d.db);
    const qint64 delivery = AddDelivery({}, d.db);
    TicketRow ticket;
    ticket.lines = {TicketLine{}, TicketLine{}};
    // After AddTicket, ticket.SellNum is the key for the SellRecord rows written from
    // ticket.lines.
    const qint64 sell = AddTicket(ticket, d.db);
    const qint64 user = AddUser({}, d.db);
    // A positive return from every builder shows each insert yielded the new row's ID on this
    // dialect.
    QVERIFY(topUp > 0 && voucher > 0 && delivery > 0 && sell > 0 && user > 0);
    QCOMPARE(ScalarValue(QStringLiteral("select ChongZhi from ChongZhiRecord where ID = :ID"),
                         {{QStringLiteral("ID"), topUp}}, d.db)
                 .toDouble(),
             100.0);
    QCOMPARE(ScalarValue(QStringLiteral("select BianHao from DaiJinQuan where ID = :ID"),
                         {{QStringLiteral("ID"), voucher}}, d.db)
                 .toString(),
             QStringLiteral("Q0001"));
    QCOMPARE(Db::parseDateTime(ScalarValue(QStringLiteral("select TiHuoDt from PeiSong where ID = :ID"),
                                           {{QStringLiteral("ID"), delivery}}, d.db)),
             QDateTime(QDate(2026, 1, 2), QTime(10, 0)));
    QCOMPARE(ScalarValue(QStringLiteral("select ZongJinE from Sell where ID = :ID"), {{QStringLiteral("ID"), sell}},
                         d.db)
                 .toDouble(),
             20.0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellNum = :SellNum"),
                      {{QStringLiteral("SellNum"), ticket.SellNum}}, d.db),
             2);
}

void TestHeadOffice::memberConnectionFollowsTheEdition()
{
    TestShop shop;
    PG_DATABASE(pg);
    ProviderReset reset;
    // memberConnection is checked against the shop's main connection by name.
    const QString shopName = Db::mainConnectionName();

    // With no provider registered, members come from the shop.
    QCOMPARE(memberConnection().connectionName(), shopName);
    // The stand-alone edition stays on the shop even with a head office registered.
    SetHeadOfficeConnectionProvider([&pg] { return pg.db(); });
    QCOMPARE(memberConnection().connectionName(), shopName);

    // With no database argument this writes to the shop; scope 1 makes the edition setting
    // shop-wide. With chain edition set and a provider registered, memberConnection returns the
    // head office.
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    QCOMPARE(memberConnection().connectionName(), pg.db().connectionName());
    // The dialect check confirms a PostgreSQL connection, not just a matching name.
    QCOMPARE(Db::Dialect::of(memberConnection()).kind(), Db::Dialect::PostgreSQL);

    // Chain edition, no head office registered yet: the shop's own members.
    SetHeadOfficeConnectionProvider({});
    QCOMPARE(memberConnection().connectionName(), shopName);
    // A per-user value does not switch the edition: it is a shop-wide setting.
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("单机版"), 1);
    // The shop-wide value is now stand-alone and only the user scope says chain. memberConnection
    // stays on the shop even with the provider back, so it reads the shop-wide value.
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 0);
    SetHeadOfficeConnectionProvider([&pg] { return pg.db(); });
    QCOMPARE(memberConnection().connectionName(), shopName);
}

QTEST_GUILESS_MAIN(TestHeadOffice)
#include "tst_headoffice.moc"
