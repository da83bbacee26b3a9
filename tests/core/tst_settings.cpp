/*
 * Tests the data module's Config settings. A read of a name with no row inserts the default and
 * returns it; later reads return the stored value. Scope 1 uses shop-wide rows with UID -1, while
 * scopes 0 and 2 use the logged-in user's row and throw DbError without a login. A NULL value
 * takes the default, and the first matching row wins. SetConfigInt skips some window-geometry
 * values. Booleans read -1, 1 and True as true and are stored as -1 or 0. A non-numeric value
 * makes number reads throw. SetConfigStr updates an existing row rather than adding one.
 */
#include "AppGlobals.h"
#include "Database.h"
#include "MyDataModule.h"
#include "TestFixture.h"

#include <QTest>

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void firstReadStoresDefault();
    void userScopeIsSeparate();
    void userScopeWithoutLoginFails();
    void nullValueTakesDefault();
    void firstMatchingRowWins();
    void setConfigIntGeometryGuard_data();
    void setConfigIntGeometryGuard();
    void booleans_data();
    void booleans();
    void setBoolStoresMinusOneAndZero();
    void nonNumericIntegerRaises();
    void setConfigStrUpdatesThenInserts();
};

void tst_Settings::firstReadStoresDefault()
{
    TestShop shop;
    // The first read returns the default and also stores it in a shop-wide row.
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("LabeledEdit_Title"), QStringLiteral("店"), 1), QStringLiteral("店"));
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'LabeledEdit_Title' and UID = -1")), 1);
    // The stored value wins over another default on the next read.
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("LabeledEdit_Title"), QStringLiteral("别的"), 1), QStringLiteral("店"));
    QCOMPARE(shop.dm().GetConfigInt(QStringLiteral("ComboBox_JingDu"), 1, 1), 1);
    // The stored 1 wins over the new default 0; the same holds for the float below.
    QCOMPARE(shop.dm().GetConfigInt(QStringLiteral("ComboBox_JingDu"), 0, 1), 1);
    QCOMPARE(shop.dm().GetConfigFloat(QStringLiteral("LabeledEdit_JiFen"), 0.5, 1), 0.5);
    QCOMPARE(shop.dm().GetConfigFloat(QStringLiteral("LabeledEdit_JiFen"), 2, 1), 0.5);
}

void tst_Settings::userScopeIsSeparate()
{
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("K"), QStringLiteral("shop"), 1);
    shop.dm().SetConfigStr(QStringLiteral("K"), QStringLiteral("user"), 0);
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("K"), QString(), 1), QStringLiteral("shop"));
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("K"), QString(), 0), QStringLiteral("user"));
    // Scope 2 reads the user's row just as scope 0 does.
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("K"), QString(), 2), QStringLiteral("user"));
    // The user row is stored under UID 1, the fixture's logged-in user.
    QCOMPARE(FirstRow(QStringLiteral("select UID from Config where CValue = 'user'")).value(QStringLiteral("UID")).toInt(), 1);
}

void tst_Settings::userScopeWithoutLoginFails()
{
    TestShop shop;
    App().CurrentUser = {};
    // Without a current user, a per-user read throws rather than using some other UID.
    QVERIFY_THROWS_EXCEPTION(DbError, shop.dm().GetConfigStr(QStringLiteral("K"), QString(), 0));
    // Shop-wide settings work before any login.
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("K"), QStringLiteral("d"), 1), QStringLiteral("d"));
}

void tst_Settings::nullValueTakesDefault()
{
    TestShop shop;
    Exec(QStringLiteral("insert into Config(CName, CValue, UID) values('N', NULL, -1)"));
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("N"), QStringLiteral("def"), 1), QStringLiteral("def"));
    // The first read filled the NULL row with its default instead of adding a row. The second
    // default is therefore ignored, and the count stays at one.
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("N"), QStringLiteral("other"), 1), QStringLiteral("def"));
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'N'")), 1);
}

void tst_Settings::firstMatchingRowWins()
{
    TestShop shop;
    // Two rows carry the same name; the one inserted first is expected back.
    Exec(QStringLiteral("insert into Config(CName, CValue, UID) values('D', 'first', -1), ('D', 'second', -1)"));
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("D"), QString(), 1), QStringLiteral("first"));
}

void tst_Settings::setConfigIntGeometryGuard_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("written");
    // A width of 15 is dropped and 20 is kept, so the lower bound lies between them.
    QTest::newRow("panel width 15") << "Form_X_Panel_Left_Width" << 15 << false;
    QTest::newRow("panel width 20") << "Form_X_Panel_Left_Width" << 20 << true;
    QTest::newRow("negative height") << "Form_X_DBGridEh_Sell_Height" << -5 << false;
    // The geometry guard also matches the lower-case name, so 3 is dropped.
    QTest::newRow("lower-case word") << "form_pos_top" << 3 << false;
    QTest::newRow("no geometry word") << "ComboBox_JingDu" << 3 << true;
    // Names without a geometry word are written even at 0.
    QTest::newRow("no geometry word, 0") << "ComboBox_Languages" << 0 << true;
}

void tst_Settings::setConfigIntGeometryGuard()
{
    QFETCH(QString, key);
    QFETCH(int, value);
    QFETCH(bool, written);
    TestShop shop;
    shop.dm().SetConfigInt(key, value, 0);
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = :K"), {{QStringLiteral("K"), key}}),
             written ? 1 : 0);
    // The default -99 differs from every written value, so a match proves the row was read.
    if (written)
        QCOMPARE(shop.dm().GetConfigInt(key, -99, 0), value);
}

void tst_Settings::booleans_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    // Plain 1 also reads as true, not only -1.
    QTest::newRow("1") << "1" << true;
}

void tst_Settings::booleans()
{
    QFETCH(QString, stored);
    QFETCH(bool, expected);
    TestShop shop;
    Exec(QStringLiteral("insert into Config(CName, CValue, UID) values('B', :V, -1)"), {{QStringLiteral("V"), stored}});
    // The default is the opposite of the expected value, so the result must come from the stored
    // row.
    QCOMPARE(shop.dm().GetConfigBool(QStringLiteral("B"), !expected, 1), expected);
}

void tst_Settings::setBoolStoresMinusOneAndZero()
{
    TestShop shop;
    shop.dm().SetConfigBool(QStringLiteral("B"), true, 1);
    QCOMPARE(FirstRow(QStringLiteral("select CValue from Config where CName = 'B'")).value(QStringLiteral("CValue")).toString(),
             QStringLiteral("-1"));
    // The second set rewrites the same row, as the count below confirms.
    shop.dm().SetConfigBool(QStringLiteral("B"), false, 1);
    QCOMPARE(FirstRow(QStringLiteral("select CValue from Config where CName = 'B'")).value(QStringLiteral("CValue")).toString(),
             QStringLiteral("0"));
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'B'")), 1);
    // A default inserted by a read is readable too.
    QCOMPARE(shop.dm().GetConfigBool(QStringLiteral("New"), true, 1), true);
    // The default true stored by the first read comes back as true despite the new default false.
    QCOMPARE(shop.dm().GetConfigBool(QStringLiteral("New"), false, 1), true);
}

void tst_Settings::nonNumericIntegerRaises()
{
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("I"), QStringLiteral("abc"), 1);
    // Both the integer read and the float read of a non-numeric value throw instead of returning
    // the default.
    QVERIFY_THROWS_EXCEPTION(DbError, shop.dm().GetConfigInt(QStringLiteral("I"), 0, 1));
    QVERIFY_THROWS_EXCEPTION(DbError, shop.dm().GetConfigFloat(QStringLiteral("I"), 0, 1));
}

void tst_Settings::setConfigStrUpdatesThenInserts()
{
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("S"), QStringLiteral("a"), 1);
    // Setting the same name again updates its row rather than inserting a second one.
    shop.dm().SetConfigStr(QStringLiteral("S"), QStringLiteral("b"), 1);
    QCOMPARE(RowCount(QStringLiteral("Config"), QStringLiteral("CName = 'S'")), 1);
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("S"), QString(), 1), QStringLiteral("b"));
    // A value with quotes is stored as text.
    shop.dm().SetConfigStr(QStringLiteral("S"), QStringLiteral("x' or '1'='1"), 1);
    // The quotes come back unchanged as part of the value.
    QCOMPARE(shop.dm().GetConfigStr(QStringLiteral("S"), QString(), 1), QStringLiteral("x' or '1'='1"));
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
