/*
 * Exercises the top-up service on a fresh TestShop database for each case. TopUpCard takes the
 * card box, the shown balance, the holder's name and the typed amount. It either refuses with a
 * message and the box to select, or it writes the new balance, a ChongZhiRecord row, a ZhangWu
 * entry and a RiZhi log line. The data rows pin the refusals, rounding by App().NumberFormat and
 * refunds below zero, and a second set breaks one part to show that all the writes succeed or fail
 * together. Further cases repeat the balance change and the card look-up on the member database,
 * filter the history query, and clear records under a right while leaving a DeleteRecord entry.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "MemberCard.h"
#include "PgServer.h"
#include "TestFixture.h"
#include "TopUp.h"
#include "Utils.h"

#include <QTest>

// Top-ups and refunds of stored value, their records, and the history's query and clearing.
class tst_TopUp : public QObject
{
    Q_OBJECT

private slots:
    void topUp_data();
    void topUp();
    void failedPartUndoesTheWholeTopUp_data();
    void failedPartUndoesTheWholeTopUp();
    // Both dialect tests take their rows from AddDialectRows, and each row is opened inside the
    // test through DIALECT_DATABASE.
    void balanceWhereMembersLive_data() { AddDialectRows(); }
    void balanceWhereMembersLive();
    void memberCardWhereMembersLive_data() { AddDialectRows(); }
    void memberCardWhereMembersLive();
    void history_data();
    void history();
    void clearing();
};

void tst_TopUp::topUp_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("shown");      // balance box
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("refusal");
    // The box that the caller should select after a refusal, stored as an int so that it can
    // travel through the data table.
    QTest::addColumn<int>("select");         // TopUpResult::Box
    QTest::addColumn<double>("after");
    QTest::addColumn<QString>("entry");      // account entry "name leibie JinE", empty when none
    // The one text for failures past the blank checks: an amount that does not parse, or a card
    // with no member. Both kinds select the card box.
    const QString failed = QString::fromUtf8(TopUpFailedText);
    const int card = int(TopUpResult::Box::KaHao), shown = int(TopUpResult::Box::YuZhi),
              amount = int(TopUpResult::Box::ChongZhi), none = int(TopUpResult::Box::None);
    // 20 + 100 = 120. A positive amount is booked as 充值 under 收入, with the amount as JinE.
    QTest::newRow("top-up") << "0.##" << 20.0 << "8001" << "20" << "100" << "" << none << 120.0 << "充值 收入 100";
    // The card is trimmed before the look-up, so " 8001 " still finds the member.
    QTest::newRow("card number with blanks") << "0.##" << 0.0 << " 8001 " << "0" << "30" << "" << none << 30.0
                                             << "充值 收入 30";
    // A negative amount is a refund: 100 - 50 = 50, booked as 返还充值 under 支出 with the magnitude 50.
    QTest::newRow("refund") << "0.##" << 100.0 << "8001" << "100" << "-50" << "" << none << 50.0 << "返还充值 支出 50";
    // A refund may take more than the card holds.
    QTest::newRow("refund beyond the balance") << "0.##" << 100.0 << "8001" << "100" << "-150" << "" << none << -50.0
                                               << "返还充值 支出 150";
    // Only the text "0" is refused as no amount. "0.0" gets through and books a zero refund, so
    // the balance stays at 10.
    QTest::newRow("0.0 is a refund of nothing") << "0.##" << 10.0 << "8001" << "10" << "0.0" << "" << none << 10.0
                                                << "返还充值 支出 0";
    // With the format 0.## the amount is rounded to two places before any use: 10.455 becomes
    // 10.46, in the balance and in the entry alike.
    QTest::newRow("two decimals") << "0.##" << 0.0 << "8001" << "0" << "10.455" << "" << none << 10.46
                                  << "充值 收入 10.46";
    // With 0.# the rounding goes to one place: 10.45 becomes 10.5.
    QTest::newRow("one decimal") << "0.#" << 0.0 << "8001" << "0" << "10.45" << "" << none << 10.5 << "充值 收入 10.5";
    // A card box of blanks is refused, and the card box is selected.
    QTest::newRow("no card") << "0.##" << 10.0 << "  " << "10" << "5" << "请刷卡！" << card << 10.0 << "";
    // A blank balance box means that no member has been looked up yet. The message is the same,
    // but the balance box is selected.
    QTest::newRow("no member found yet") << "0.##" << 10.0 << "8001" << " " << "5" << "请刷卡！" << shown << 10.0 << "";
    // A blank amount and the exact text "0" are refused alike, with the amount box selected.
    QTest::newRow("no amount") << "0.##" << 10.0 << "8001" << "10" << " " << "请输入本次要充值的金额数！" << amount
                               << 10.0 << "";
    QTest::newRow("zero") << "0.##" << 10.0 << "8001" << "10" << "0" << "请输入本次要充值的金额数！" << amount << 10.0
                          << "";
    // Text that does not parse as a number gets the generic failure. So does a lone minus sign in
    // the next row.
    QTest::newRow("not a number") << "0.##" << 10.0 << "8001" << "10" << "1.2.3" << failed << card << 10.0 << "";
    QTest::newRow("minus alone") << "0.##" << 10.0 << "8001" << "10" << "-" << failed << card << 10.0 << "";
    // A card with no HuiYuan row also fails generically, and the stored balance stays at 10.
    QTest::newRow("unknown card") << "0.##" << 10.0 << "9999" << "10" << "5" << failed << card << 10.0 << "";
}

void tst_TopUp::topUp()
{
    QFETCH(QString, format);
    QFETCH(double, balance);
    QFETCH(QString, card);
    QFETCH(QString, shown);
    QFETCH(QString, amount);
    QFETCH(QString, refusal);
    QFETCH(int, select);
    QFETCH(double, after);
    QFETCH(QString, entry);
    // Each row runs in its own TestShop, so the row counts below start from the single member
    // added here.
    TestShop shop;
    // The number format drives both the rounding of the amount and FormatNumber in the account
    // check.
    App().NumberFormat = format;
    // The clock is frozen so that CreateDt can be compared with 2026-05-04 09:30:00 exactly.
    Clock::set(QDateTime(QDate(2026, 5, 4), QTime(9, 30)));
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .ChuZhi = balance});

    // The name is passed with blanks around it, and the record is expected to hold it trimmed.
    const TopUpResult result = TopUpCard(Db::connection(), {card, shown, QStringLiteral(" 张三 "), amount});
    QCOMPARE(result.refusal, refusal);
    QCOMPARE(int(result.select), select);
    // The comparison goes through Money, so a balance stored as a double still matches 10.46.
    QCOMPARE(Money::fromDb(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan"))), Money::fromDb(after));
    // On a refusal nothing may be written: no record, no account entry and no log line beginning
    // with 充值.
    if (!refusal.isEmpty()) {
        QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 0);
        QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
        QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '充值%'")), 0);
        return;
    }
    QCOMPARE(result.after, Money::fromDb(after));
    QCOMPARE(result.before, Money::fromDb(balance));
    const QVariantMap record = FirstRow(QStringLiteral("select * from ChongZhiRecord"));
    QCOMPARE(record.value(QStringLiteral("Name")).toString(), QStringLiteral("张三"));
    QCOMPARE(record.value(QStringLiteral("CID")).toString(), QStringLiteral("8001"));
    // ChongZhi is signed and equals after - balance. For the refund row that is -50, while the
    // account's JinE holds 50.
    QCOMPARE(Money::fromDb(record.value(QStringLiteral("ChongZhi"))), result.amount);
    QCOMPARE(Money::fromDb(record.value(QStringLiteral("ChongZhi"))), Money::fromDb(after - balance));
    QCOMPARE(record.value(QStringLiteral("CreateDt")).toString(), QStringLiteral("2026-05-04 09:30:00"));
    QCOMPARE(record.value(QStringLiteral("UserName")).toString(), App().CurrentUser.UserName);
    // The shop's host id in the test setup.
    QCOMPARE(record.value(QStringLiteral("HostID")).toString(), QStringLiteral("LocalHost"));
    QCOMPARE(record.value(QStringLiteral("Flag")).toInt(), 0);
    const QVariantMap account = FirstRow(QStringLiteral("select * from ZhangWu"));
    // Name, LeiBie and JinE joined by blanks, with JinE formatted in the current format, so that
    // the text matches the entry column of the data.
    QCOMPARE(account.value(QStringLiteral("Name")).toString() + QLatin1Char(' ')
                 + account.value(QStringLiteral("LeiBie")).toString() + QLatin1Char(' ')
                 + FormatNumber(account.value(QStringLiteral("JinE")).toDouble()),
             entry);
    // The account note names the card.
    QCOMPARE(account.value(QStringLiteral("BeiZhu")).toString(), QStringLiteral("卡号：8001"));
    // Exactly one log line, built from the amount's text, the card and the current user.
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = :T"),
                      {{QStringLiteral("T"), QString(QStringLiteral("充值:") + result.amount.text()
                                                         + QStringLiteral(" 卡号：8001 操作人：") + App().CurrentUser.UserName)}}),
             1);
}

void tst_TopUp::failedPartUndoesTheWholeTopUp_data()
{
    // SQL run before the top-up. It is empty for the row that fails through its data instead.
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("name");
    QTest::newRow("account book missing") << "drop table ZhangWu" << "张三";
    QTest::newRow("log missing") << "drop table RiZhi" << "张三";
    QTest::newRow("record missing") << "drop table ChongZhiRecord" << "张三";
    // A name of 51 characters, which the test expects to make the write fail with every table in
    // place.
    QTest::newRow("holder's name too long") << "" << QString(51, QChar(0x5F20));
}

// Balance, record, account entry and log line are one write.
void tst_TopUp::failedPartUndoesTheWholeTopUp()
{
    QFETCH(QString, breakage);
    QFETCH(QString, name);
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001"), .ChuZhi = 40});
    if (!breakage.isEmpty())
        Exec(breakage);
    const TopUpResult result = TopUpCard(Db::connection(), {QStringLiteral("8001"), QStringLiteral("40"), name,
                                                            QStringLiteral("60")});
    // The failure comes back as TopUpFailedText; it is not thrown out of TopUpCard.
    QCOMPARE(result.refusal, QString::fromUtf8(TopUpFailedText));
    // The balance is still 40, so an update that had already run was undone with the rest.
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan")).toDouble(), 40.0);
    for (const char *table : {"ChongZhiRecord", "ZhangWu", "RiZhi"}) {
        // Only the tables that still exist are counted. In RiZhi, only lines beginning with 充值
        // count, as in topUp.
        if (Db::isKnownTable(QLatin1String(table)) && !breakage.contains(QLatin1String(table)))
            QCOMPARE(RowCount(QLatin1String(table), table == QByteArray("RiZhi") ? QStringLiteral("MiaoShu like '充值%'")
                                                                                 : QString()),
                     0);
    }
    // Depth 0 means that every WriteGuard opened during the failed top-up was closed.
    QCOMPARE(WriteGuard::openDepth(Db::connection()), 0);
}

// The balance changes where member data lives (the head office in the chain
// edition); the record, account entry and log stay in the shop.
void tst_TopUp::balanceWhereMembersLive()
{
    TestShop shop;
    // d.db is the member database of this row. The free helpers without a connection argument
    // still use the shop's own connection.
    DIALECT_DATABASE(d);
    // The member exists only in d.db.
    AddMember({.CID = QStringLiteral("8001"), .ChuZhi = 10}, d.db);
    QVERIFY(TopUpCard(d.db, {QStringLiteral("8001"), QStringLiteral("10"), QStringLiteral("张三"), QStringLiteral("25.5")}));
    // 10 + 25.5 = 35.5, read back from d.db.
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan where CID = '8001'"), {}, d.db).toDouble(), 35.5);
    // The record went to the shop connection even though TopUpCard was given d.db.
    QCOMPARE(ScalarValue(QStringLiteral("select sum(ChongZhi) from ChongZhiRecord where CID = '8001'")).toDouble(), 25.5);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 1);
    // An unknown card there changes nothing here either.
    QCOMPARE(TopUpCard(d.db, {QStringLiteral("9999"), QStringLiteral("1"), QStringLiteral("李四"), QStringLiteral("5")}).refusal,
             QString::fromUtf8(TopUpFailedText));
    // After the refused unknown card, the shop still holds only the first record and entry.
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 1);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 1);
}

// The card dialogs' look-up on the shop's SQLite and on a head office's PostgreSQL.
void tst_TopUp::memberCardWhereMembersLive()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    // The category id from the member database becomes the member's PID.
    const qint64 category = AddMemberCategory({.Name = QStringLiteral("金卡会员")}, d.db);
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .PID = category, .JiFen = 12.5, .ChuZhi = 0.1},
              d.db);
    // The birthday is stored with a midnight time, and the card is expected to return the date
    // alone.
    Exec(QStringLiteral("update HuiYuan set Sex = :S, HBirthday = :B where CID = '8001'"),
         {{QStringLiteral("S"), QStringLiteral("男")}, {QStringLiteral("B"), QStringLiteral("1990-04-05 00:00:00")}}, d.db);
    // The look-up trims the card, so the blanks around 8001 do not matter.
    const std::optional<MemberCard> member = FindMemberCard(d.db, QStringLiteral(" 8001 "));
    QVERIFY(member);
    QCOMPARE(member->Name, QStringLiteral("张三"));
    QCOMPARE(member->LeiBie, QStringLiteral("金卡会员"));
    // The balance and the points are compared as parsed Money and Points, not as doubles.
    QCOMPARE(member->ChuZhi, *Money::parse(QStringLiteral("0.1")));
    QCOMPARE(member->JiFen, *Points::parse(QStringLiteral("12.5")));
    QCOMPARE(member->HBirthday, QDate(1990, 4, 5));
    QVERIFY(!member->female());
    QVERIFY(!FindMemberCard(d.db, QStringLiteral("9999")));
    QVERIFY(!FindMemberCard(d.db, QStringLiteral("  ")));
    // A member whose category is gone has no category name.
    AddMember({.CID = QStringLiteral("8002"), .PID = 4711}, d.db);
    QCOMPARE(FindMemberCard(d.db, QStringLiteral("8002"))->LeiBie, QString());
    // A card held twice is a fault of the data, never a guess at one of them.
    AddMember({.CID = QStringLiteral("8002")}, d.db);
    QVERIFY_THROWS_EXCEPTION(DbError, FindMemberCard(d.db, QStringLiteral("8002")));
}

void tst_TopUp::history_data()
{
    // A TimeRange held as an int. history() uses 09:00 and 12:00 on the same day as the bounds.
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("cards");
    // Turns UTF-8 literals into the expected list of cards.
    const auto cards = [](auto... card) { return QStringList{QString::fromUtf8(card)...}; };
    const int before = int(TimeRange::Before), after = int(TimeRange::After), between = int(TimeRange::Between);
    // The records lie at 08:00, 10:00, 11:00 and 20:00, so 09:00 to 12:00 keeps 8002 and 8_03.
    QTest::newRow("between") << between << "" << cards("8002", "8_03");
    // Before 09:00 only the 08:00 record remains.
    QTest::newRow("before") << before << "" << cards("8001");
    // After 09:00 covers the three later records, the 20:00 one included.
    QTest::newRow("after") << after << "" << cards("8002", "8_03", "8004");
    QTest::newRow("holder") << between << "李" << cards("8002");
    // No card or holder name here contains 管理, yet both records in the range match, so the keyword
    // is searched in a further column as well.
    QTest::newRow("user") << between << "管理" << cards("8002", "8_03");
    // "00" occurs in 8002 and 8004 but not in 8_03; 8001 lies outside the range.
    QTest::newRow("card part") << after << "00" << cards("8002", "8004");
    // Wildcards in the keyword are plain characters.
    QTest::newRow("underscore") << after << "_" << cards("8_03");
    QTest::newRow("percent") << after << "%" << QStringList();
    // The quote and the comment marker are searched as text and match no record.
    QTest::newRow("quote") << after << "' or 1=1 --" << QStringList();
    // A keyword of blanks only counts as no keyword, so the whole range comes back.
    QTest::newRow("blanks only") << between << "   " << cards("8002", "8_03");
}

void tst_TopUp::history()
{
    QFETCH(int, range);
    QFETCH(QString, keyword);
    QFETCH(QStringList, cards);
    TestShop shop;
    const QDate day(2026, 3, 10);
    AddTopUp({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .CreateDt = QDateTime(day, QTime(8, 0))});
    AddTopUp({.CID = QStringLiteral("8002"), .Name = QStringLiteral("李四"), .CreateDt = QDateTime(day, QTime(10, 0))});
    AddTopUp({.CID = QStringLiteral("8_03"), .Name = QStringLiteral("王五"), .CreateDt = QDateTime(day, QTime(11, 0))});
    AddTopUp({.CID = QStringLiteral("8004"), .Name = QStringLiteral("赵六"), .CreateDt = QDateTime(day, QTime(20, 0))});
    const SqlStatement statement = TopUpRecords(TimeRange(range), QDateTime(day, QTime(9, 0)),
                                                QDateTime(day, QTime(12, 0)), keyword);
    // The statement carries no ordering, so the test appends one to make the list follow CreateDt.
    SqlQuery query = Exec(statement.sql + QStringLiteral(" order by CreateDt"), statement.params);
    QStringList found;
    while (query.next())
        found << query.value(QStringLiteral("CID")).toString();
    QCOMPARE(found, cards);
}

void tst_TopUp::clearing()
{
    TestShop shop;
    QList<qint64> ids;
    // The ids for 8000, 8001 and 8002. The 9000 record is never passed and must survive.
    for (int i = 0; i < 3; ++i)
        ids << AddTopUp({.CID = QStringLiteral("800%1").arg(i)});
    const qint64 kept = AddTopUp({.CID = QStringLiteral("9000")});

    // Without right 26 the call returns NoRightText and deletes nothing.
    App().CurrentUser.Permissions = QStringLiteral("_25_");
    QCOMPARE(ClearTopUpRecords(ids), QString::fromUtf8(NoRightText));
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 4);

    App().CurrentUser.Permissions = QStringLiteral("_26_");
    // One record gone meanwhile: nothing is deleted.
    QVERIFY_THROWS_EXCEPTION(DbError, ClearTopUpRecords({ids[0], 4711}));
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 4);
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord")), 0);

    // An empty result means success.
    QCOMPARE(ClearTopUpRecords(ids), QString());
    QCOMPARE(ScalarValue(QStringLiteral("select ID from ChongZhiRecord")).toLongLong(), kept);
    const QVariantMap deletion = FirstRow(QStringLiteral("select * from DeleteRecord"));
    QCOMPARE(deletion.value(QStringLiteral("TabName")).toString(), QStringLiteral("ChongZhiRecord"));
    // IDs lists each deleted id followed by a comma, the last one included.
    QCOMPARE(deletion.value(QStringLiteral("IDs")).toString(),
             QStringLiteral("%1,%2,%3,").arg(ids[0]).arg(ids[1]).arg(ids[2]));
    // One log line records the clearing and the user who did it.
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = :T"),
                      {{QStringLiteral("T"), QString(QStringLiteral("清空充值记录， 操作人：") + App().CurrentUser.UserName)}}),
             1);
}

QTEST_GUILESS_MAIN(tst_TopUp)
#include "tst_topup.moc"
