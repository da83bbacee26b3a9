/*
 * Tests GoodsCatalogue: field checks and saving ShangPin rows through GoodsSaveResult, suggested
 * codes, row highlighting, category rules and the FenLei tree, deleting with a RiZhi log entry,
 * moving goods, promotions and text-length limits. init builds a fresh TestShop before every test
 * function and data row and pins the clock, and cleanup destroys it, so each case starts with its
 * own tables. validFields returns a set that passes every check, and each test changes only the
 * fields it exercises. Rows are seeded with the AddGoods and AddCategory builders, and results are
 * read back with FirstRow, ScalarValue and RowCount.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "GoodsCatalogue.h"
#include "TestFixture.h"

#include <QTest>

#include <memory>

// Registering the enums lets QTest::addColumn and QFETCH carry GoodsField and GoodsHighlight
// values in the data tables.
Q_DECLARE_METATYPE(GoodsField)
Q_DECLARE_METATYPE(GoodsHighlight)

// Goods rows and categories: the dialog's checks, adding, editing, deleting,
// moving, promotions, row colours and the category tree.
class tst_GoodsCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void checks_data();
    void checks();
    void addWritesTheRow();
    void duplicateCodeIsRefused();
    void notANumberFailsWithoutWriting_data();
    void notANumberFailsWithoutWriting();
    void suggestedCodeFollowsLargestId_data();
    void suggestedCodeFollowsLargestId();
    void editKeepsCodeStockAndPrices();
    void highlight_data();
    void highlight();
    void addingNeedsALeafCategory();
    void categoryListIncludesSubcategories();
    void deleteRemovesOneRowAndLogs();
    void categoryTree();
    void moveKeepsFlag();
    void promotion_data();
    void promotion();
    void textsLongerThanTheirColumnsAreRefused_data();
    void textsLongerThanTheirColumnsAreRefused();
    void categoryNameLongerThanItsColumnIsRefused();

private:
    static GoodsFields validFields();
    // Held by pointer so init and cleanup can create and destroy the shop around each case.
    std::unique_ptr<TestShop> m_shop;
};

void tst_GoodsCatalogue::init()
{
    m_shop = std::make_unique<TestShop>();
    // The log text in deleteRemovesOneRowAndLogs and the promotion end date both follow from this
    // pinned 09:30 clock.
    Clock::set(QDateTime(QDate(2026, 3, 10), QTime(9, 30)));
}

void tst_GoodsCatalogue::cleanup()
{
    m_shop.reset();
}

// The success rows of checks and the length tests rely on these values passing every check, and
// the expected PinYin "ZZNC" in the edit test comes from this Name.
GoodsFields tst_GoodsCatalogue::validFields()
{
    GoodsFields fields;
    fields.Name = QStringLiteral("珍珠奶茶");
    fields.DanJia = QStringLiteral("12");
    fields.ChengBenJia = QStringLiteral("4.5");
    fields.ShuLiang = QStringLiteral("30");
    fields.BianHao = QStringLiteral("6901");
    fields.DanWei = QStringLiteral("杯");
    fields.BaoZhiQi = QStringLiteral("2");
    return fields;
}

void tst_GoodsCatalogue::checks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<GoodsField>("focus");
    const QString twentyFive = QString(25, QChar(0x8336));   // 茶 × 25
    // The limit is 25 characters: 25 pass, and 26 are refused with focus on Name.
    QTest::newRow("name of 25 characters") << "Name" << twentyFive << QString() << GoodsField::None;
    QTest::newRow("name of 26 characters") << "Name" << twentyFive + QStringLiteral("茶")
                                           << "商品名称不能超过25个汉字，7个汉字以内显示最好。" << GoodsField::Name;
    // The name is trimmed before it is counted, so padding around 25 characters still passes.
    QTest::newRow("25 after trimming") << "Name" << QStringLiteral("  ") + twentyFive + QStringLiteral("  ")
                                       << QString() << GoodsField::None;
    // A name made only of spaces counts as empty.
    QTest::newRow("name blank") << "Name" << "   " << "商品名称不能为空！" << GoodsField::Name;
    QTest::newRow("price") << "DanJia" << "" << "单价不能为空！" << GoodsField::DanJia;
    QTest::newRow("cost") << "ChengBenJia" << " " << "成本价不能为空！" << GoodsField::ChengBenJia;
    QTest::newRow("stock") << "ShuLiang" << "" << "数量不能为空！" << GoodsField::ShuLiang;
    QTest::newRow("shelf life") << "BaoZhiQi" << "" << "保质期不能为空！" << GoodsField::BaoZhiQi;
    QTest::newRow("code") << "BianHao" << "" << "商品编号不能为空！" << GoodsField::BianHao;
    QTest::newRow("unit") << "DanWei" << "" << "商品单位不能为空！" << GoodsField::DanWei;
}

void tst_GoodsCatalogue::checks()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(GoodsField, focus);
    GoodsFields fields = validFields();
    // Any field name not matched earlier falls through to DanWei, which is why the "unit" row
    // needs no branch of its own.
    QString *target = field == QLatin1String("Name")          ? &fields.Name
                      : field == QLatin1String("DanJia")      ? &fields.DanJia
                      : field == QLatin1String("ChengBenJia") ? &fields.ChengBenJia
                      : field == QLatin1String("ShuLiang")    ? &fields.ShuLiang
                      : field == QLatin1String("BaoZhiQi")    ? &fields.BaoZhiQi
                      : field == QLatin1String("BianHao")     ? &fields.BianHao
                                                              : &fields.DanWei;
    *target = value;
    // ",1," is a category path holding only the top-level category.
    const GoodsSaveResult result = GoodsCatalogue::addGoods(fields, QStringLiteral(",1,"));
    QCOMPARE(result.message, message);
    QCOMPARE(result.field, focus);
    // In these rows, saved() is true exactly when no message came back, and then one row is
    // written.
    QCOMPARE(result.saved(), message.isEmpty());
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), message.isEmpty() ? 1 : 0);

    // The checks run in the dialog's order: a later empty field does not hide this one.
    if (!message.isEmpty()) {
        // For the "unit" row DanWei is already empty, so the same message is expected again.
        fields.DanWei.clear();
        QCOMPARE(GoodsCatalogue::checkFields(fields).message, message);
    }
}

void tst_GoodsCatalogue::addWritesTheRow()
{
    // Forcing the only existing row to ID 41 sets up the expectation that the new row gets ID 42.
    AddGoods({.Name = QStringLiteral("旧商品"), .BianHao = QStringLiteral("0001")});
    Exec(QStringLiteral("update ShangPin set ID = 41"));
    GoodsFields fields = validFields();
    // The surrounding spaces in Name, BianHao and BeiZhu are expected to be gone from the stored
    // row.
    fields.Name = QStringLiteral("  芒果慕斯 ");
    fields.BianHao = QStringLiteral(" 0042 ");
    fields.BeiZhu = QStringLiteral(" 冷藏 ");
    fields.YuDing = true;
    const GoodsSaveResult result = GoodsCatalogue::addGoods(fields, QStringLiteral(",7,3,1,"));
    QVERIFY(result.saved());
    QCOMPARE(result.id, 42);
    const QVariantMap row = FirstRow(QStringLiteral("select * from ShangPin where ID = 42"));
    QCOMPARE(row.value(QStringLiteral("PIDs")).toString(), QStringLiteral(",7,3,1,"));
    QCOMPARE(row.value(QStringLiteral("Name")).toString(), QStringLiteral("芒果慕斯"));
    QCOMPARE(row.value(QStringLiteral("PinYin")).toString(), QStringLiteral("MGMS"));
    QCOMPARE(row.value(QStringLiteral("BianHao")).toString(), QStringLiteral("0042"));
    QCOMPARE(row.value(QStringLiteral("DanJia")).toDouble(), 12.0);
    // On add, HuiYuanJia and CuXiaoJia both start at DanJia.
    QCOMPARE(row.value(QStringLiteral("HuiYuanJia")).toDouble(), 12.0);
    QCOMPARE(row.value(QStringLiteral("CuXiaoJia")).toDouble(), 12.0);
    QCOMPARE(row.value(QStringLiteral("ChengBenJia")).toDouble(), 4.5);
    QCOMPARE(row.value(QStringLiteral("ShuLiang")).toDouble(), 30.0);
    QCOMPARE(row.value(QStringLiteral("BaoZhiQi")).toString(), QStringLiteral("2"));
    QCOMPARE(row.value(QStringLiteral("BeiZhu")).toString(), QStringLiteral("冷藏"));
    QCOMPARE(row.value(QStringLiteral("UID")).toString(), QStringLiteral("管理员"));
    // The boolean YuDing is stored as the text "是".
    QCOMPARE(row.value(QStringLiteral("YuDing")).toString(), QStringLiteral("是"));
    QCOMPARE(row.value(QStringLiteral("ChiCun")).toString(), QString());
    // A new row has Flag 0 and no promotion end. After an edit, Flag is -1 (see
    // editKeepsCodeStockAndPrices).
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);
    QVERIFY(row.value(QStringLiteral("EndCuXiaoDt")).isNull());
}

void tst_GoodsCatalogue::duplicateCodeIsRefused()
{
    AddGoods({.BianHao = QStringLiteral("6901")});
    GoodsFields fields = validFields();
    // The duplicate is found after trimming, and the refusal writes nothing, so the table still
    // holds one row.
    fields.BianHao = QStringLiteral(" 6901 ");
    const GoodsSaveResult result = GoodsCatalogue::addGoods(fields, QStringLiteral(",1,"));
    QCOMPARE(result.outcome, GoodsSaveResult::Outcome::Refused);
    QCOMPARE(result.message, QStringLiteral("商品编号重复，请修改编号！"));
    QCOMPARE(result.field, GoodsField::BianHao);
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 1);
}

void tst_GoodsCatalogue::notANumberFailsWithoutWriting_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("price") << "DanJia";
    QTest::newRow("cost") << "ChengBenJia";
    QTest::newRow("shelf life") << "BaoZhiQi";
    QTest::newRow("stock") << "ShuLiang";
}

void tst_GoodsCatalogue::notANumberFailsWithoutWriting()
{
    QFETCH(QString, field);
    GoodsFields fields = validFields();
    (field == QLatin1String("DanJia")        ? fields.DanJia
     : field == QLatin1String("ChengBenJia") ? fields.ChengBenJia
     : field == QLatin1String("BaoZhiQi")    ? fields.BaoZhiQi
                                             : fields.ShuLiang) = QStringLiteral("1.2.3");
    const GoodsSaveResult result = GoodsCatalogue::addGoods(fields, QStringLiteral(",1,"));
    QCOMPARE(result.outcome, GoodsSaveResult::Outcome::Failed);
    QVERIFY(result.message.isEmpty());
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 0);
}

void tst_GoodsCatalogue::suggestedCodeFollowsLargestId_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QString>("code");
    // With no rows the code is "0001". IDs 1 and 11 give "0012", so the suggestion is the largest
    // ID plus one, zero-padded to four digits. 12345 gives "12346", so longer numbers are kept
    // whole.
    QTest::newRow("empty table") << QList<qint64>{} << "0001";
    QTest::newRow("largest ID, not largest code") << QList<qint64>{1, 11} << "0012";
    QTest::newRow("more than four digits") << QList<qint64>{12345} << "12346";
}

void tst_GoodsCatalogue::suggestedCodeFollowsLargestId()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, code);
    for (const qint64 id : ids) {
        // Every row gets BianHao '9999', so the existing codes cannot be what drives the
        // suggestion.
        Exec(QStringLiteral("insert into ShangPin(ID, Name, BianHao) values(:ID, 'x', '9999')"),
             {{QStringLiteral("ID"), id}});
    }
    QCOMPARE(GoodsCatalogue::suggestedCode(), code);
}

void tst_GoodsCatalogue::editKeepsCodeStockAndPrices()
{
    const qint64 id = AddGoods({.Name = QStringLiteral("旧名"), .BianHao = QStringLiteral("0001"), .DanJia = 10,
                                .HuiYuanJia = 9, .CuXiaoJia = 8, .ShuLiang = 50});
    GoodsFields fields = validFields();
    fields.BianHao = QStringLiteral("9999");
    fields.ShuLiang = QStringLiteral("1");
    // An edit rewrites Name, PinYin, DanJia and UID and sets Flag to -1. It leaves BianHao,
    // ShuLiang, HuiYuanJia and CuXiaoJia as they were, even though new values were given for the
    // code and the stock.
    const GoodsSaveResult result = GoodsCatalogue::updateGoods(id, fields);
    QVERIFY(result.saved());
    const QVariantMap row = FirstRow(QStringLiteral("select * from ShangPin where ID = :ID"), {{QStringLiteral("ID"), id}});
    QCOMPARE(row.value(QStringLiteral("Name")).toString(), QStringLiteral("珍珠奶茶"));
    QCOMPARE(row.value(QStringLiteral("PinYin")).toString(), QStringLiteral("ZZNC"));
    QCOMPARE(row.value(QStringLiteral("DanJia")).toDouble(), 12.0);
    QCOMPARE(row.value(QStringLiteral("UID")).toString(), QStringLiteral("管理员"));
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), -1);
    QCOMPARE(row.value(QStringLiteral("BianHao")).toString(), QStringLiteral("0001"));
    QCOMPARE(row.value(QStringLiteral("ShuLiang")).toDouble(), 50.0);
    QCOMPARE(row.value(QStringLiteral("HuiYuanJia")).toDouble(), 9.0);
    QCOMPARE(row.value(QStringLiteral("CuXiaoJia")).toDouble(), 8.0);

    // An ID with no row gives Failed rather than a silent success.
    QCOMPARE(GoodsCatalogue::updateGoods(id + 1, fields).outcome, GoodsSaveResult::Outcome::Failed);
}

void tst_GoodsCatalogue::highlight_data()
{
    QTest::addColumn<double>("stock");
    QTest::addColumn<QString>("madeToOrder");
    QTest::addColumn<int>("endOffsetSeconds");   // promotion end relative to now; 0 = none
    QTest::addColumn<GoodsHighlight>("expected");
    QTest::newRow("in stock") << 5.0 << "否" << 0 << GoodsHighlight::None;
    QTest::newRow("zero stock") << 0.0 << "否" << 0 << GoodsHighlight::OutOfStock;
    QTest::newRow("negative stock") << -2.0 << "" << 0 << GoodsHighlight::OutOfStock;
    // Made-to-order goods ("是") are not marked out of stock at zero, but an empty madeToOrder with
    // negative stock is.
    QTest::newRow("made to order without stock") << 0.0 << "是" << 0 << GoodsHighlight::None;
    // A running promotion outranks out of stock. An end equal to now still counts as running, and
    // an end already passed falls back to the stock rule.
    QTest::newRow("promotion running") << 5.0 << "否" << 3600 << GoodsHighlight::Promotion;
    QTest::newRow("promotion beats out of stock") << 0.0 << "否" << 3600 << GoodsHighlight::Promotion;
    QTest::newRow("promotion ends now") << 5.0 << "否" << 1 << GoodsHighlight::Promotion;
    QTest::newRow("promotion over") << 0.0 << "否" << -1 << GoodsHighlight::OutOfStock;
}

void tst_GoodsCatalogue::highlight()
{
    QFETCH(double, stock);
    QFETCH(QString, madeToOrder);
    QFETCH(int, endOffsetSeconds);
    QFETCH(GoodsHighlight, expected);
    const QDateTime now = Clock::now();
    // "ends now": the end equals now (offset 1 stands for 0, which means no promotion).
    const QVariant end = endOffsetSeconds == 0
                             ? QVariant()
                             : QVariant(Db::dateTimeText(now.addSecs(endOffsetSeconds == 1 ? 0 : endOffsetSeconds)));
    QCOMPARE(GoodsCatalogue::highlight(stock, madeToOrder, end, now), expected);
}

void tst_GoodsCatalogue::addingNeedsALeafCategory()
{
    const qint64 drinks = AddCategory({.Name = QStringLiteral("饮品"), .PID = 1});
    const qint64 tea = AddCategory({.Name = QStringLiteral("奶茶"), .PID = drinks});
    // An empty ID asks for a category. A category with children, including the top level 1, is
    // refused. A leaf gives an empty refusal.
    QCOMPARE(GoodsCatalogue::addRefusal(QString()), QStringLiteral("请选择该产品的所属分类！"));
    QCOMPARE(GoodsCatalogue::addRefusal(QString::number(drinks)),
             QStringLiteral("该分类已经有下属分类，无法添加详细产品信息！"));
    QCOMPARE(GoodsCatalogue::addRefusal(QStringLiteral("1")),
             QStringLiteral("该分类已经有下属分类，无法添加详细产品信息！"));
    QCOMPARE(GoodsCatalogue::addRefusal(QString::number(tea)), QString());
    // The path runs from the leaf up to the root, wrapped in commas. An unknown ID gives an empty
    // path.
    QCOMPARE(GoodsCatalogue::categoryPath(QString::number(tea)),
             QStringLiteral(",%1,%2,1,").arg(tea).arg(drinks));
    QCOMPARE(GoodsCatalogue::categoryPath(QStringLiteral("999")), QString());
}

void tst_GoodsCatalogue::categoryListIncludesSubcategories()
{
    // Categories 1 → 2 → 11; a goods item directly in 11 must not count for 1 by text accident.
    for (int i = 2; i <= 11; ++i)
        AddCategory({.Name = QStringLiteral("分类%1").arg(i), .PID = i == 11 ? 2 : 1});
    const qint64 inTwo = AddGoods({.BianHao = QStringLiteral("a"), .CategoryID = 2});
    const qint64 inEleven = AddGoods({.BianHao = QStringLiteral("b"), .CategoryID = 11});
    const qint64 inThree = AddGoods({.BianHao = QStringLiteral("c"), .CategoryID = 3});
    auto ids = [](const SqlStatement &statement) {
        SqlQuery query = Exec(statement.sql, statement.params);
        QList<qint64> result;
        while (query.next())
            result << query.value(QStringLiteral("ID")).toLongLong();
        return result;
    };
    // Goods are listed in ID order and include those in descendant categories. Category 1
    // therefore lists all three, and category 11 lists only its own.
    QCOMPARE(ids(GoodsCatalogue::goodsOfCategory(QStringLiteral("2"))), (QList<qint64>{inTwo, inEleven}));
    QCOMPARE(ids(GoodsCatalogue::goodsOfCategory(QStringLiteral("11"))), (QList<qint64>{inEleven}));
    QCOMPARE(ids(GoodsCatalogue::goodsOfCategory(QStringLiteral("1"))), (QList<qint64>{inTwo, inEleven, inThree}));
    QCOMPARE(ids(GoodsCatalogue::allGoods()).size(), 3);
    // Run without params, because allGoods needs none. The JiaZhi and ChengBenJiaZhi of the first
    // row follow from the AddGoods defaults.
    SqlQuery values = Exec(GoodsCatalogue::allGoods().sql);
    QVERIFY(values.next());
    QCOMPARE(values.value(QStringLiteral("JiaZhi")).toDouble(), 1000.0);
    QCOMPARE(values.value(QStringLiteral("ChengBenJiaZhi")).toDouble(), 400.0);
}

void tst_GoodsCatalogue::deleteRemovesOneRowAndLogs()
{
    const qint64 first = AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("1")});
    AddGoods({.Name = QStringLiteral("抹茶"), .BianHao = QStringLiteral("2")});
    // Only the given ID is deleted. The RiZhi text holds the name, the operator and the pinned
    // clock time, with month, day and hour unpadded. No DeleteRecord row is written.
    GoodsCatalogue::deleteGoods(first);
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi order by ID desc limit 1")).toString(),
             QStringLiteral("删除商品，商品名称：珍珠奶茶 操作人：管理员 操作时间：2026-3-10 9:30:00"));
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord")), 0);
}

void tst_GoodsCatalogue::categoryTree()
{
    const qint64 cakes = GoodsCatalogue::addCategory(QStringLiteral("1"), QStringLiteral("蛋糕"));
    // In a fresh shop, the first category under 1 gets ID 2.
    QCOMPARE(cakes, 2);
    const qint64 mousse = GoodsCatalogue::addCategory(QString::number(cakes), QStringLiteral("新分类"));
    // Two categories named "新分类" are accepted because they sit under different parents.
    const qint64 deeper = GoodsCatalogue::addCategory(QString::number(mousse), QStringLiteral("新分类"));
    QVERIFY(GoodsCatalogue::renameCategory(QString::number(mousse), QStringLiteral("慕斯")));
    QCOMPARE(ScalarValue(QStringLiteral("select Name from FenLei where ID = :ID"), {{QStringLiteral("ID"), mousse}})
                 .toString(),
             QStringLiteral("慕斯"));
    // The top level keeps its name.
    QVERIFY(!GoodsCatalogue::renameCategory(QStringLiteral("1"), QStringLiteral("x")));
    QVERIFY(GoodsCatalogue::isTopLevelCategory(QStringLiteral("1")));

    const qint64 goods = AddGoods({.CategoryID = deeper});
    // Deleting a category removes its whole subtree, leaving only category 1, but goods in the
    // deleted categories remain.
    GoodsCatalogue::deleteCategory(QString::number(cakes));
    QCOMPARE(RowCount(QStringLiteral("FenLei")), 1);
    QCOMPARE(RowCount(QStringLiteral("ShangPin"), QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), goods}}), 1);
    // The top-level category is never deleted.
    GoodsCatalogue::deleteCategory(QStringLiteral("1"));
    QCOMPARE(RowCount(QStringLiteral("FenLei"), QStringLiteral("ID = 1")), 1);
}

void tst_GoodsCatalogue::moveKeepsFlag()
{
    const qint64 id = AddGoods({});
    Exec(QStringLiteral("update ShangPin set Flag = 1"));
    // A move rewrites only PIDs, so the Flag of 1 set above survives. An empty path is refused
    // with false.
    QVERIFY(GoodsCatalogue::moveGoods(id, QStringLiteral(",5,1,")));
    QCOMPARE(ScalarValue(QStringLiteral("select PIDs from ShangPin")).toString(), QStringLiteral(",5,1,"));
    QCOMPARE(ScalarValue(QStringLiteral("select Flag from ShangPin")).toInt(), 1);
    QVERIFY(!GoodsCatalogue::moveGoods(id, QString()));
}

void tst_GoodsCatalogue::promotion_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    // The default end is midnight seven days after the clock's day. The message shows that date
    // unpadded, while the column stores it as yyyy-MM-dd HH:mm:ss.
    QTest::newRow("set") << "8.8" << true << true << "促销信息设置成功！本次促销将于2026-3-17结束";
    QTest::newRow("no such goods") << "8.8" << false << false << "促销信息设置失败！";
    // A comma is not accepted as the decimal point, so "8,8" is refused.
    QTest::newRow("not a number") << "8,8" << true << false << "请输入数字！";
}

void tst_GoodsCatalogue::promotion()
{
    QFETCH(QString, price);
    QFETCH(bool, known);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    const qint64 id = AddGoods({.CuXiaoJia = 10});
    Exec(QStringLiteral("update ShangPin set Flag = 1"));
    const QDateTime end = GoodsCatalogue::defaultPromotionEnd();
    QCOMPARE(end, QDateTime(QDate(2026, 3, 17), QTime(0, 0)));
    const PromotionResult result = GoodsCatalogue::setPromotion(known ? id : id + 1, price, end);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.message, message);
    const QVariantMap row = FirstRow(QStringLiteral("select * from ShangPin"));
    // A failed promotion leaves the old CuXiaoJia of 10 and no end time. In every case Flag stays
    // 1.
    QCOMPARE(row.value(QStringLiteral("CuXiaoJia")).toDouble(), ok ? 8.8 : 10.0);
    QCOMPARE(row.value(QStringLiteral("EndCuXiaoDt")).toString(), ok ? QStringLiteral("2026-03-17 00:00:00") : QString());
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 1);
}

void tst_GoodsCatalogue::textsLongerThanTheirColumnsAreRefused_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("message");
    QTest::addColumn<GoodsField>("field");
    const QString fits = QStringLiteral("杯");
    QTest::newRow("add: code of 100,000") << true << QString(100000, QLatin1Char('7')) << fits << QString()
                                          << QStringLiteral("编号不能超过50个字符（现有100000个）！") << GoodsField::BianHao;
    // 50 emoji are 100 UTF-16 units yet fit, so lengths are counted in characters rather than
    // QString units.
    QTest::newRow("add: code of 50 emoji fits") << true << QStringLiteral("🍓").repeated(50) << fits << QString()
                                                << QString() << GoodsField::None;
    QTest::newRow("add: unit of 21") << true << QStringLiteral("0042") << QString(21, QLatin1Char('u')) << QString()
                                     << QStringLiteral("单位不能超过20个字符（现有21个）！") << GoodsField::DanWei;
    QTest::newRow("add: remark of 256") << true << QStringLiteral("0042") << fits << QString(256, QChar(0x51B7))
                                        << QStringLiteral("备注不能超过255个字符（现有256个）！") << GoodsField::None;
    QTest::newRow("add: remark of 255 fits") << true << QStringLiteral("0042") << fits << QString(255, QChar(0x51B7))
                                             << QString() << GoodsField::None;
    // Editing applies the same limits as adding.
    QTest::newRow("edit: remark of 100,000") << false << QStringLiteral("0042") << fits << QString(100000, QLatin1Char('r'))
                                             << QStringLiteral("备注不能超过255个字符（现有100000个）！") << GoodsField::None;
}

void tst_GoodsCatalogue::textsLongerThanTheirColumnsAreRefused()
{
    QFETCH(bool, adding);
    QFETCH(QString, code);
    QFETCH(QString, unit);
    QFETCH(QString, remark);
    QFETCH(QString, message);
    QFETCH(GoodsField, field);
    const qint64 existing = AddGoods({.Name = QStringLiteral("旧名"), .BianHao = QStringLiteral("0001")});
    GoodsFields fields = validFields();
    fields.BianHao = code;
    fields.DanWei = unit;
    fields.BeiZhu = remark;
    const GoodsSaveResult result = adding ? GoodsCatalogue::addGoods(fields, QStringLiteral(",1,"))
                                          : GoodsCatalogue::updateGoods(existing, fields);
    if (message.isEmpty()) {
        QVERIFY2(result.saved(), qPrintable(result.message + result.error));
        // A remark that fits is stored unchanged, including the full 255 characters.
        QCOMPARE(ScalarValue(QStringLiteral("select BeiZhu from ShangPin where ID = :ID"), {{QStringLiteral("ID"), result.id}})
                     .toString(),
                 remark);
        return;
    }
    QCOMPARE(result.outcome, GoodsSaveResult::Outcome::Refused);
    QCOMPARE(result.message, message);
    QCOMPARE(result.field, field);
    // A refusal writes nothing: there is still one row, and an edit leaves even its Name
    // untouched.
    QCOMPARE(RowCount(QStringLiteral("ShangPin")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select Name from ShangPin")).toString(), QStringLiteral("旧名"));
}

void tst_GoodsCatalogue::categoryNameLongerThanItsColumnIsRefused()
{
    // Category names are limited to 50 characters. Unlike the goods functions, addCategory and
    // renameCategory signal the limit by throwing DbError, and the failed call adds no row and
    // changes no name.
    const qint64 id = GoodsCatalogue::addCategory(QStringLiteral("1"), QString(50, QChar(0x8336)));
    QCOMPARE(ScalarValue(QStringLiteral("select Name from FenLei where ID = :ID"), {{QStringLiteral("ID"), id}}).toString(),
             QString(50, QChar(0x8336)));
    const int categories = RowCount(QStringLiteral("FenLei"));
    try {
        GoodsCatalogue::addCategory(QStringLiteral("1"), QString(51, QChar(0x8336)));
        QFAIL("a name of 51 characters was written");
    } catch (const DbError &error) {
        QCOMPARE(error.text(), QStringLiteral("名称不能超过50个字符（现有51个）！"));
    }
    QCOMPARE(RowCount(QStringLiteral("FenLei")), categories);
    // Renaming to an over-long name throws as well, and the stored name stays the 50-character
    // one.
    QVERIFY_THROWS_EXCEPTION(DbError, GoodsCatalogue::renameCategory(QString::number(id), QString(100000, QLatin1Char('x'))));
    QCOMPARE(ScalarValue(QStringLiteral("select Name from FenLei where ID = :ID"), {{QStringLiteral("ID"), id}}).toString(),
             QString(50, QChar(0x8336)));
}

QTEST_GUILESS_MAIN(tst_GoodsCatalogue)
#include "tst_goodscatalogue.moc"
