/*
 * Checks SpecialRequirements against the table TeShuYaoQiu. init opens a new shop and adds "生日快乐"
 * in group "裱花", so every test starts with one row. The tests cover the refusal messages of add
 * and the order of its checks, the trimming of stored texts, and save skipping the duplicate-name
 * check. They also cover remove, groups and namesOf, including a group vanishing once its last
 * requirement leaves it.
 */
#include "Database.h"
#include "SpecialRequirements.h"
#include "TestFixture.h"

#include <QTest>

#include <memory>

// The catalogue of special requirements: adding with its refusals, saving without
// the duplicate check, deleting, and the groups the counter's picker shows.
class tst_SpecialRequirements : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addRefusals_data();
    void addRefusals();
    void addStoresTrimmedTexts();
    void saveAllowsDuplicateNames();
    void removeAndGroups();

private:
    std::unique_ptr<TestShop> m_shop;
};

void tst_SpecialRequirements::init()
{
    m_shop = std::make_unique<TestShop>();
    // This baseline row is why addRefusals expects 2 rows after a success and 1 after a refusal.
    QVERIFY(SpecialRequirements::add(QStringLiteral("裱花"), QStringLiteral("生日快乐")).ok);
}

void tst_SpecialRequirements::cleanup()
{
    m_shop.reset();
}

void tst_SpecialRequirements::addRefusals_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // A blank group is refused after trimming, like an empty one.
    QTest::newRow("no group") << " " << "少糖" << "请填写特殊要求所在分组！";
    // With both texts empty, the group message comes first, so the group is checked before the
    // name.
    QTest::newRow("neither: group first") << "" << "" << "请填写特殊要求所在分组！";
    QTest::newRow("no requirement") << "口味" << "  " << "请填写特殊要求！";
    // The duplicate check spans groups: the name exists only in "裱花", yet adding it to "口味" is
    // refused.
    QTest::newRow("same name, other group") << "口味" << "生日快乐" << "已有重名要求不能继续添加！";
    QTest::newRow("same name after trimming") << "裱花" << " 生日快乐 " << "已有重名要求不能继续添加！";
    QTest::newRow("50 characters") << "口味" << QString(50, QLatin1Char('x')) << "";
    // 50 characters pass and 51 are refused, for the name here and for the group in the next row.
    QTest::newRow("51 characters") << "口味" << QString(51, QLatin1Char('x')) << "特殊要求不能超过50个字！";
    QTest::newRow("group of 51") << QString(51, QLatin1Char('g')) << "少糖" << "特殊要求所在分组不能超过50个字！";
    // A single quote is stored as text and does not break the insert.
    QTest::newRow("quote is text") << "口味" << "it's" << "";
}

void tst_SpecialRequirements::addRefusals()
{
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QString, message);
    const RequirementResult result = SpecialRequirements::add(group, name);
    QCOMPARE(result.ok, message.isEmpty());
    QCOMPARE(result.message, message);
    QCOMPARE(RowCount(QStringLiteral("TeShuYaoQiu")), message.isEmpty() ? 2 : 1);
}

void tst_SpecialRequirements::addStoresTrimmedTexts()
{
    QVERIFY(SpecialRequirements::add(QStringLiteral(" 口味 "), QStringLiteral(" 少糖 ")).ok);
    const QVariantMap row = FirstRow(QStringLiteral("select * from TeShuYaoQiu order by ID desc"));
    QCOMPARE(row.value(QStringLiteral("Name")).toString(), QStringLiteral("少糖"));
    QCOMPARE(row.value(QStringLiteral("GroupName")).toString(), QStringLiteral("口味"));
    // A new requirement is stored with Flag 0.
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);
}

void tst_SpecialRequirements::saveAllowsDuplicateNames()
{
    QVERIFY(SpecialRequirements::add(QStringLiteral("口味"), QStringLiteral("少糖")).ok);
    const qint64 id = ScalarValue(QStringLiteral("select ID from TeShuYaoQiu where Name = '少糖'")).toLongLong();
    // Save renames "少糖" to the baseline's name without the duplicate check add applies, leaving
    // two rows named "生日快乐".
    QVERIFY(SpecialRequirements::save(id, QStringLiteral("裱花"), QStringLiteral("生日快乐")).ok);
    QCOMPARE(RowCount(QStringLiteral("TeShuYaoQiu"), QStringLiteral("Name = '生日快乐'")), 2);
    QCOMPARE(SpecialRequirements::save(id, QString(), QStringLiteral("x")).message,
             QStringLiteral("请填写特殊要求所在分组！"));
    // An ID of -1 means no record to save and is refused with its own message.
    QCOMPARE(SpecialRequirements::save(-1, QStringLiteral("裱花"), QStringLiteral("x")).message,
             QStringLiteral("没有需要保存的记录，请先添加！"));
}

void tst_SpecialRequirements::removeAndGroups()
{
    QVERIFY(SpecialRequirements::add(QStringLiteral("口味"), QStringLiteral("少糖")).ok);
    QVERIFY(SpecialRequirements::add(QStringLiteral("裱花"), QStringLiteral("一帆风顺")).ok);
    // Each group appears once, in the order groups() returns them.
    QCOMPARE(SpecialRequirements::groups(), (QStringList{QStringLiteral("裱花"), QStringLiteral("口味")}));
    QCOMPARE(SpecialRequirements::namesOf(QStringLiteral("裱花")),
             (QStringList{QStringLiteral("生日快乐"), QStringLiteral("一帆风顺")}));

    const qint64 lessSugar = ScalarValue(QStringLiteral("select ID from TeShuYaoQiu where Name = '少糖'")).toLongLong();
    // Deleting the only requirement in "口味" removes that group from the list.
    SpecialRequirements::remove(lessSugar);
    QCOMPARE(RowCount(QStringLiteral("TeShuYaoQiu")), 2);
    QCOMPARE(SpecialRequirements::groups(), QStringList{QStringLiteral("裱花")});
    // Moving the last requirement of a group to another group ends the old group.
    const qint64 last = ScalarValue(QStringLiteral("select ID from TeShuYaoQiu where Name = '一帆风顺'")).toLongLong();
    QVERIFY(SpecialRequirements::save(last, QStringLiteral("写字"), QStringLiteral("一帆风顺")).ok);
    QCOMPARE(SpecialRequirements::groups(), (QStringList{QStringLiteral("裱花"), QStringLiteral("写字")}));
}

QTEST_GUILESS_MAIN(tst_SpecialRequirements)
#include "tst_specialrequirements.moc"
