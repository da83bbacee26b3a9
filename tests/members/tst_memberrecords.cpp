/*
 * Exercises the member functions of MemberRecords and MemberCategories against a real database,
 * mostly through Db::connection(). Every test body first constructs a TestShop, seeds rows with
 * the Add* helpers or raw Exec statements, and calls the function under test. It then checks the
 * returned refusal text, focus name or id, and queries the tables directly to confirm what was
 * written or left untouched. Data-driven tests pair each slot with a _data function whose columns
 * are read back with QFETCH. The index-build tests run a TrigramIndexBuilder on its own
 * connection, hold it part-way with semaphores, and search from the test's connection meanwhile.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "CardPassword.h"
#include "Database.h"
#include "MemberCategories.h"
#include "MemberRecords.h"
#include "PgServer.h"
#include "TestFixture.h"
#include "TrigramIndexBuilder.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

// Member records: issue, edit, new card, passwords, the counter's lookup, the
// member list's statements and the categories.
class tst_MemberRecords : public QObject
{
    Q_OBJECT

private slots:
    void issue_data();
    void issue();
    void issueKeepsTheCategoryAndAStrongPassword();
    void update();
    void replaceCard_data();
    void replaceCard();
    void lookupLevelAndDiscount_data();
    void lookupLevelAndDiscount();
    void keyword_data();
    void keyword();
    void keywordIndexFollowsChanges();
    void searchesWhileTheIndexIsBuilt_data();
    void searchesWhileTheIndexIsBuilt();
    void cancelledIndexBuildLeavesNoIndex();
    void newestHundredAndMemberHistory();
    void removeCardTakesEveryRowOfTheCard();
    void categorySave_data();
    void categorySave();
    void categoryRemove_data();
    void categoryRemove();
    // The rows come from AddDialectRows. The test body then opens the matching database through
    // DIALECT_DATABASE, so the same checks run once per dialect.
    void sameOnBothDialects_data() { AddDialectRows(); }
    void sameOnBothDialects();
};

namespace {

// Adds a category named 金卡 directly under category 1 with discount 8.5 and returns its new ID.
// lookupLevelAndDiscount and sameOnBothDialects expect exactly this level and discount back. The
// default argument is the shared connection; sameOnBothDialects passes its dialect's database
// instead.
qint64 goldCategory(const QSqlDatabase &db = Db::connection())
{
    return AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1, .ZheKou = 8.5}, db);
}

// The name carries spaces on both sides so tests can check that saving trims it: issue compares
// against the trimmed name, and keywordIndexFollowsChanges finds "李四". The mobile is what the
// "139000" search in sameOnBothDialects matches. The birthday is what update and
// sameOnBothDialects read back.
MemberInput input(const QString &cid, const QString &pid)
{
    MemberInput in;
    in.CID = cid;
    in.Name = QStringLiteral(" 李四 ");
    in.Mobile = QStringLiteral("13900000001");
    in.HBirthday = QDateTime(QDate(1990, 5, 6), QTime(0, 0));
    in.PID = pid;
    return in;
}

QStringList cardList(const char *cards)
{
    // Empty pieces are skipped, so cardList("") gives an empty list for rows that expect no match.
    return QString::fromUtf8(cards).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Cards found by the member list's statement for the keyword, and whether it used the index.
QStringList searchedCards(const QString &keyword, bool &indexed, const QSqlDatabase &db = Db::connection())
{
    QStringList cards;
    // The optional is dereferenced unchecked, so the keyword must be one that yields a statement;
    // every caller here passes a non-blank one. The call also sets indexed through the pointer,
    // telling whether the statement used the keyword index or a plain scan.
    const SqlStatement statement = *MemberRecords::searchStatement(keyword, db, &indexed);
    SqlQuery query = Exec(statement.sql, statement.params, db);
    while (query.next())
        cards << query.value(QStringLiteral("CID")).toString();
    return cards;
}

// Sorts a copy, for comparisons made regardless of the order the rows come back in.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Members of an older database without the keyword index, their IDs far enough
// apart that building the index takes several chunks.
void addMembersWithoutIndex()
{
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("王小明"), .Mobile = QStringLiteral("13800000001")});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("Alice"), .Mobile = QStringLiteral("13912345678")});
    // Both 王小明 and 小红 contain 小, so a one-character search over these rows expects 8001 and 8003.
    AddMember({.CID = QStringLiteral("8003"), .Name = QStringLiteral("小红"), .Mobile = QString()});
    // The remark with a literal percent sign lets the "100%" row in searchesWhileTheIndexIsBuilt
    // match 8002 alone.
    Exec(QStringLiteral("update HuiYuan set ID = 7001, BeiZhu = '喜欢芝士 100%' where CID = '8002'"));
    Exec(QStringLiteral("update HuiYuan set ID = 16001 where CID = '8003'"));
}

// Puts the connection first and forwards to RowCount; an empty where counts every row of the
// table.
int rows(const QSqlDatabase &db, const QString &table, const QString &where = QString(), const QVariantMap &params = {})
{
    return RowCount(table, where, params, db);
}

// Counts rows by stepping through the query, so it works for any statement, including ones with a
// limit.
int statementRows(const SqlStatement &statement, const QSqlDatabase &db = Db::connection())
{
    SqlQuery query = Exec(statement.sql, statement.params, db);
    int count = 0;
    while (query.next())
        ++count;
    return count;
}

} // namespace

void tst_MemberRecords::issue_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("category");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<double>("storedPoints");   // of the new card

    // An empty refusal means the issue must succeed. The focus column names the edit box that
    // should take focus after a refusal; it is empty where the refusal names none.
    QTest::newRow("new card") << "8002" << "李四" << true << "" << "0.##" << "" << "" << 0.0;
    QTest::newRow("card number trimmed") << "  8003 " << "李四" << true << "5" << "0.##" << "" << "" << 5.0;
    // Points are rounded to the number format set for the row. 12.345 with "0.##" is expected to
    // be stored as 12.35; with "0.#" in the next row it is expected as 12.3.
    QTest::newRow("points to two decimals") << "8002" << "李四" << true << "12.345" << "0.##" << "" << "" << 12.35;
    QTest::newRow("points to one decimal") << "8002" << "李四" << true << "12.345" << "0.#" << "" << "" << 12.3;
    // A card number of spaces only is refused as empty after trimming.
    QTest::newRow("empty card") << "  " << "李四" << true << "0" << "0.##" << "卡号不能为空请发卡！"
                                << "LabeledEdit_KaHao" << 0.0;
    QTest::newRow("blank name") << "8002" << "   " << true << "0" << "0.##" << "请填写会员姓名！"
                                << "LabeledEdit_Name" << 0.0;
    QTest::newRow("no category") << "8002" << "李四" << false << "0" << "0.##" << "请选择会员所在分类！" << ""
                                 << 0.0;
    QTest::newRow("points not a number") << "8002" << "李四" << true << "1.2.3" << "0.##" << "请输入数字！"
                                         << "LabeledEdit_JiFen" << 0.0;
    // A negative value gets the same refusal as text that is not a number.
    QTest::newRow("negative points") << "8002" << "李四" << true << "-5" << "0.##" << "请输入数字！"
                                     << "LabeledEdit_JiFen" << 0.0;
    // Twenty-one digits get the range refusal rather than the not-a-number one.
    QTest::newRow("21-digit points") << "8002" << "李四" << true << "123456789012345678901" << "0.##"
                                     << "积分超出允许的范围，请重新输入！" << "LabeledEdit_JiFen" << 0.0;
    // The upper limit is 1e14 inclusive: one above is refused here, while the next row stores
    // exactly 1e14.
    QTest::newRow("points beyond the range") << "8002" << "李四" << true << "100000000000001" << "0.##"
                                             << "积分超出允许的范围，请重新输入！" << "LabeledEdit_JiFen" << 0.0;
    QTest::newRow("points at the range's end") << "8002" << "李四" << true << "100000000000000" << "0.##" << ""
                                               << "" << 1e14;
    // 8001 is the card that issue() seeds before each row, so this number collides.
    QTest::newRow("card already held") << "8001" << "李四" << true << "0" << "0.##" << "该卡号已经重复，请换卡！"
                                       << "LabeledEdit_KaHao" << 0.0;
    // Fifty-one characters exceed the limit of 50, and the refusal reports the actual count.
    QTest::newRow("card number too long") << QString(51, QLatin1Char('8')) << "李四" << true << "0" << "0.##"
                                          << "卡号不能超过50个字符（现有51个）！" << "" << 0.0;
    // The count in the refusal is the QString length, 51, for a name made of one repeated
    // non-Latin character.
    QTest::newRow("name too long") << "8002" << QString(51, QChar(0x674E)) << true << "0" << "0.##"
                                   << "名称不能超过50个字符（现有51个）！" << "" << 0.0;
}

void tst_MemberRecords::issue()
{
    QFETCH(QString, card);
    QFETCH(QString, name);
    QFETCH(bool, category);
    QFETCH(QString, points);
    QFETCH(QString, numberFormat);
    QFETCH(QString, refusal);
    QFETCH(QString, focus);
    QFETCH(double, storedPoints);
    TestShop shop;
    // Set before issuing because the number format decides how the points are rounded.
    App().NumberFormat = numberFormat;
    const QSqlDatabase db = Db::connection();
    // The seeded member is what "card already held" collides with. It is also why a refused issue
    // must leave exactly one HuiYuan row.
    AddMember({.CID = QStringLiteral("8001")});
    const qint64 gold = goldCategory();
    // Without a category, the PID is passed as an empty string.
    MemberInput in = input(card, category ? QString::number(gold) : QString());
    in.Name = name;
    in.JiFen = points;
    // Taken before the call so a refusal can be shown to write no log row.
    const int logsBefore = rows(db, QStringLiteral("RiZhi"));

    const MemberWrite result = MemberRecords::issue(db, in);
    QCOMPARE(result.refusal, refusal);
    QCOMPARE(result.focus, focus);
    // A refused issue must add neither a member nor a log row.
    if (!refusal.isEmpty()) {
        QVERIFY(!result);
        QCOMPARE(rows(db, QStringLiteral("HuiYuan")), 1);
        QCOMPARE(rows(db, QStringLiteral("RiZhi")), logsBefore);
        return;
    }
    // On success the result converts to true, and its id is the new row's ID used in the select
    // below.
    QVERIFY(result);
    const QVariantMap row = FirstRow(QStringLiteral("select * from HuiYuan where ID = :ID"), {{QStringLiteral("ID"), result.id}});
    QCOMPARE(row.value(QStringLiteral("CID")).toString(), card.trimmed());
    QCOMPARE(row.value(QStringLiteral("Name")).toString(), name.trimmed());
    QCOMPARE(row.value(QStringLiteral("JiFen")).toDouble(), storedPoints);
    // input() sets neither Sex nor TiXing, yet the stored row holds 男 and 否, and a new member
    // starts with no stored value and Flag 0.
    QCOMPARE(row.value(QStringLiteral("ChuZhi")).toDouble(), 0.0);
    QCOMPARE(row.value(QStringLiteral("PID")).toLongLong(), gold);
    QCOMPARE(row.value(QStringLiteral("Sex")).toString(), QStringLiteral("男"));
    QCOMPARE(row.value(QStringLiteral("TiXing")).toString(), QStringLiteral("否"));
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);
    // A successful issue writes exactly one log row, whose description starts with the add-member
    // text.
    QCOMPARE(rows(db, QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '添加会员，会员姓名：%'")), 1);
}

void tst_MemberRecords::issueKeepsTheCategoryAndAStrongPassword()
{
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    const QString gold = QString::number(goldCategory());
    MemberInput first = input(QStringLiteral("8002"), gold);
    // Only the first card gets its own password; the second leaves Password unset.
    first.Password = QStringLiteral("4321");
    QVERIFY(MemberRecords::issue(db, first));
    // The next card of the same sitting goes to the same category, with the default password.
    MemberInput second = input(QStringLiteral("8003"), gold);
    QVERIFY(MemberRecords::issue(db, second));
    // The first card accepts its own password and refuses an empty one, while the second accepts
    // the default one.
    QVERIFY(CardPassword::checkCard(db, QStringLiteral("8002"), QStringLiteral("4321")));
    QVERIFY(!CardPassword::checkCard(db, QStringLiteral("8002"), QString()));
    QVERIFY(CardPassword::checkCard(db, QStringLiteral("8003"), QStringLiteral("315926")));
    const auto stored = ScalarValue(QStringLiteral("select Pwd from HuiYuan where CID = '8003'")).toString();
    // The stored value carries the argon2id prefix, so even the default password is kept hashed.
    QVERIFY(stored.startsWith(QLatin1String("$argon2id")));
    // byCard gives PID as a string, compared here against the category ID turned into text.
    QCOMPARE(MemberRecords::byCard(db, QStringLiteral("8003"))->PID, gold);
}

void tst_MemberRecords::update()
{
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    // Seeds points and stored value so the test can show that update leaves both alone.
    const qint64 id = AddMember({.CID = QStringLiteral("8001"), .JiFen = 30, .ChuZhi = 70});
    const QString gold = QString::number(goldCategory());
    // Captured to show that an edit keeps the stored password hash.
    const QString pwdBefore = ScalarValue(QStringLiteral("select Pwd from HuiYuan")).toString();
    MemberInput in = input(QStringLiteral("9999"), gold);   // card, points and password are not saved
    in.JiFen = QStringLiteral("500");
    in.Password = QStringLiteral("1");
    in.Sex = QStringLiteral("女");
    // A true TiXing flag is stored as 是, as the read-back below checks.
    in.TiXing = true;
    in.RiLi = QStringLiteral("农历");
    QVERIFY(MemberRecords::update(db, id, in));
    const MemberRecord member = *MemberRecords::byCard(db, QStringLiteral("8001"));
    QCOMPARE(member.Name, QStringLiteral("李四"));
    QCOMPARE(member.Sex, QStringLiteral("女"));
    QCOMPARE(member.TiXing, QStringLiteral("是"));
    QCOMPARE(member.RiLi, QStringLiteral("农历"));
    QCOMPARE(member.HBirthday.date(), QDate(1990, 5, 6));
    QCOMPARE(member.PID, gold);
    // The 500 points passed in are ignored, and the stored value is kept too.
    QCOMPARE(member.JiFen.toDouble(), 30.0);
    QCOMPARE(member.ChuZhi.toDouble(), 70.0);
    QCOMPARE(ScalarValue(QStringLiteral("select Pwd from HuiYuan")).toString(), pwdBefore);
    // An edit writes no log row that mentions members, unlike issue.
    QCOMPARE(rows(db, QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '%会员%'")), 0);
    // A member deleted meanwhile: nothing written, nothing refused.
    const MemberWrite gone = MemberRecords::update(db, id + 1, in);
    // The missing ID makes the result false while leaving the refusal empty, which callers can
    // tell apart from a refused write.
    QVERIFY(!gone);
    QVERIFY(gone.refusal.isEmpty());
}

void tst_MemberRecords::replaceCard_data()
{
    QTest::addColumn<QString>("newCard");
    QTest::addColumn<bool>("memberGone");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("cardAfter");   // of the member replacing its card
    // The new number is trimmed before it is stored.
    QTest::newRow("free number") << " 8100 " << false << "" << "8100";
    // Taking one's own number again is not counted as a duplicate.
    QTest::newRow("own number again") << "8001" << false << "" << "8001";
    QTest::newRow("number of another member") << "8002" << false << "该卡号已经重复，请换卡！" << "8001";
    QTest::newRow("empty number") << " " << false << "卡号不能为空请发卡！" << "8001";
    // The member's row is deleted first, so the select of its card finds no row and compares
    // against an empty string.
    QTest::newRow("member gone") << "8100" << true << "换新卡失败！" << "";
}

void tst_MemberRecords::replaceCard()
{
    QFETCH(QString, newCard);
    QFETCH(bool, memberGone);
    QFETCH(QString, refusal);
    QFETCH(QString, cardAfter);
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    const qint64 id = AddMember({.CID = QStringLiteral("8001")});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("王五")});
    if (memberGone)
        Exec(QStringLiteral("delete from HuiYuan where ID = :ID"), {{QStringLiteral("ID"), id}});
    const MemberWrite result = MemberRecords::replaceCard(db, id, newCard);
    QCOMPARE(result.refusal, refusal);
    // Success and an empty refusal must always go together.
    QCOMPARE(bool(result), refusal.isEmpty());
    QCOMPARE(ScalarValue(QStringLiteral("select CID from HuiYuan where ID = :ID"), {{QStringLiteral("ID"), id}})
                 .toString(),
             cardAfter);
    // No card number is ever held twice.
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from (select CID from HuiYuan group by CID having count(*) > 1) as D"))
                 .toInt(),
             0);
}

void tst_MemberRecords::lookupLevelAndDiscount_data()
{
    QTest::addColumn<QString>("category");   // "gold", "root", "gone"
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("discount");
    QTest::newRow("category of its own") << "gold" << "金卡" << "8.5";
    // Category 1 is the root. A member placed there reports the root's name as level and a
    // discount of 10.
    QTest::newRow("root category") << "root" << "会员分类" << "10";
    // Once the member's category row is deleted, the level reads "0" and the discount falls back
    // to 10.
    QTest::newRow("category deleted") << "gone" << "0" << "10";
}

void tst_MemberRecords::lookupLevelAndDiscount()
{
    QFETCH(QString, category);
    QFETCH(QString, level);
    QFETCH(QString, discount);
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    const qint64 gold = goldCategory();
    // Only the "root" row puts the member under category 1; the others use the gold category.
    AddMember({.CID = QStringLiteral("8001"), .PID = category == QLatin1String("root") ? 1 : gold, .JiFen = 12.5,
               .ChuZhi = 100});
    if (category == QLatin1String("gone"))
        Exec(QStringLiteral("delete from HuiYuanFenLei where ID = :ID"), {{QStringLiteral("ID"), gold}});
    const std::optional<MemberRecord> member = MemberRecords::byCard(db, QStringLiteral("8001"));
    QVERIFY(member);
    // No name is passed to AddMember here, so 张三 is the name it stores by default.
    QCOMPARE(member->Name, QStringLiteral("张三"));
    QCOMPARE(member->level(), level);
    QCOMPARE(member->discount(), discount);
    // Points come back as the text "12.5", not as a padded number.
    QCOMPARE(member->JiFen.toString(), QStringLiteral("12.5"));
    // Card lookup matches the whole number exactly: neither a prefix nor a trailing space finds
    // 8001.
    QVERIFY(!MemberRecords::byCard(db, QStringLiteral("800")));
    QVERIFY(!MemberRecords::byCard(db, QStringLiteral("8001 ")));
}

void tst_MemberRecords::keyword_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("searched");   // false: the list stays as it is
    QTest::addColumn<QStringList>("cards");
    // A blank keyword yields no statement at all, which the slot treats as leaving the list
    // unchanged.
    QTest::newRow("blank") << "   " << false << cardList("");
    QTest::newRow("part of a name") << "小" << true << cardList("8001 8002");
    // "00" occurs inside every card number, so all four members match.
    QTest::newRow("middle of a card number") << "00" << true << cardList("8001 8002 8003 8004");
    QTest::newRow("mobile") << "13912" << true << cardList("8002");
    // Matched through the Phone column that keyword() fills with a direct update.
    QTest::newRow("phone") << "0571" << true << cardList("8003");
    QTest::newRow("remark") << "芝士" << true << cardList("8004");
    QTest::newRow("trimmed") << "  13912 " << true << cardList("8002");
    // The percent sign is matched as a character, not as a wildcard, so only 8004's remark "100%"
    // matches.
    QTest::newRow("percent is a character") << "%" << true << cardList("8004");
    // The underscore is likewise taken literally and found in 8003's remark.
    QTest::newRow("underscore is a character") << "a_b" << true << cardList("8003");
    // A single quote matches nothing and must not break the statement.
    QTest::newRow("quote") << "'" << true << cardList("");
    // The tab and newline are dropped before matching, leaving "13912", which matches 8002's
    // mobile.
    QTest::newRow("control characters removed") << QStringLiteral("139\t12\n") << true << cardList("8002");
    QTest::newRow("no match") << "zz" << true << cardList("");
}

void tst_MemberRecords::keyword()
{
    QFETCH(QString, keyword);
    QFETCH(bool, searched);
    QFETCH(QStringList, cards);
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("王小明"), .Mobile = QStringLiteral("13800000001")});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("小红"), .Mobile = QStringLiteral("13912345678")});
    AddMember({.CID = QStringLiteral("8003"), .Name = QStringLiteral("axb"), .Mobile = QString()});
    AddMember({.CID = QStringLiteral("8004"), .Name = QStringLiteral("赵六"), .Mobile = QString()});
    // Phone and remark are set with direct updates because the AddMember calls here only fill
    // card, name and mobile.
    Exec(QStringLiteral("update HuiYuan set Phone = '0571-8888', BeiZhu = 'a_b' where CID = '8003'"));
    Exec(QStringLiteral("update HuiYuan set BeiZhu = '喜欢芝士 100%' where CID = '8004'"));
    // The indexed search and the plain scan answer alike.
    const std::optional<SqlStatement> statement = MemberRecords::matching(keyword, Db::connection());
    // The scan statement is built without a connection and serves as the reference for the indexed
    // one.
    const std::optional<SqlStatement> scan = MemberRecords::matchingByScan(keyword);
    QCOMPARE(bool(statement), searched);
    QCOMPARE(bool(scan), searched);
    if (!statement)
        return;
    // Both statements are run the same way and must return the same cards in the same order.
    for (const SqlStatement &search : {*statement, *scan}) {
        QStringList found;
        SqlQuery query = Exec(search.sql, search.params);
        while (query.next())
            found << query.value(QStringLiteral("CID")).toString();
        QCOMPARE(found, cards);
    }
}

void tst_MemberRecords::keywordIndexFollowsChanges()
{
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    // The cards are joined with spaces, so no match compares equal to an empty QString.
    const auto found = [&db](const char *keyword) {
        QStringList cards;
        const SqlStatement statement = *MemberRecords::matching(QString::fromUtf8(keyword), db);
        SqlQuery query = Exec(statement.sql, statement.params, db);
        while (query.next())
            cards << query.value(QStringLiteral("CID")).toString();
        return cards.join(QLatin1Char(' '));
    };
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("王小明")});
    // Builds the index over the member already present; the searches below then run against it.
    QVERIFY(MemberRecords::ensureKeywordIndex(db));
    QCOMPARE(found("小明"), QStringLiteral("8001"));
    const QString gold = QString::number(goldCategory());
    // A newly issued member becomes findable at once, so issue keeps the index current.
    QVERIFY(MemberRecords::issue(db, input(QStringLiteral("8002"), gold)));
    QCOMPARE(found("李四"), QStringLiteral("8002"));
    const qint64 id = MemberRecords::byCard(db, QStringLiteral("8002"))->ID;
    MemberInput renamed = input(QStringLiteral("8002"), gold);
    renamed.Name = QStringLiteral("Alice 小明");
    // After the rename, the old name no longer finds the member and each word of the new name
    // does.
    QVERIFY(MemberRecords::update(db, id, renamed));
    QCOMPARE(found("李四"), QString());
    QCOMPARE(found("小明"), QStringLiteral("8001 8002"));
    // Upper-case "ALICE" finds "Alice", so matching through the index ignores letter case.
    QCOMPARE(found("ALICE"), QStringLiteral("8002"));
    // A replaced card number is searchable under its new value.
    QVERIFY(MemberRecords::replaceCard(db, id, QStringLiteral("9902")));
    QCOMPARE(found("990"), QStringLiteral("9902"));
    // Removing the card drops that member from the index, leaving only 9902 for 小明.
    MemberRecords::removeCard(db, QStringLiteral("8001"), QStringLiteral("王小明"));
    QCOMPARE(found("小明"), QStringLiteral("9902"));
}

void tst_MemberRecords::searchesWhileTheIndexIsBuilt_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("cards");
    QTest::newRow("one character") << "小" << cardList("8001 8003");
    QTest::newRow("phrase") << "王小明" << cardList("8001");
    QTest::newRow("letters in another case") << "aLIce" << cardList("8002");
    QTest::newRow("part of a mobile") << "1391234" << cardList("8002");
    QTest::newRow("remark with percent") << "100%" << cardList("8002");
    QTest::newRow("no match") << "不存在" << cardList("");
}

void tst_MemberRecords::searchesWhileTheIndexIsBuilt()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, cards);
    TestShop shop;
    addMembersWithoutIndex();
    const QSqlDatabase db = Db::connection();
    // Starts as true so the check below shows that the search itself reset it.
    bool indexed = true;
    QCOMPARE(searchedCards(keyword, indexed), cards);
    // No index exists yet, so the search falls back to a scan and still finds the expected cards.
    QVERIFY(!indexed);

    // The builder stops half-way (its own connection, inside its write) while
    // this connection searches.
    TrigramIndexBuilder builder(MemberRecords::keywordIndex(), Db::localDatabaseSpec());
    QSemaphore halfWay, goOn;
    bool paused = false;
    // The slot runs on the builder's thread because of the direct connection. At the first
    // progress strictly between 0 and 100 it releases halfWay and blocks on goOn, which holds the
    // build part-way. The paused flag keeps it from blocking a second time.
    connect(&builder, &TrigramIndexBuilder::progress, &builder, [&](int percent) {
        if (percent > 0 && percent < 100 && !paused) {
            paused = true;
            halfWay.release();
            goOn.acquire();
        }
    }, Qt::DirectConnection);
    QSignalSpy done(&builder, &TrigramIndexBuilder::done);
    builder.start();
    // Waits up to 30 seconds for the builder to reach the pause; failing means it never reported
    // mid-build progress.
    QVERIFY(halfWay.tryAcquire(1, 30000));
    // While the index is only partly built, searches keep using the scan and give the same result.
    QCOMPARE(searchedCards(keyword, indexed), cards);
    QVERIFY(!indexed);
    // Members written meanwhile, in the part already filled and in the part to come.
    const QStringList more = QStringList(cards) << QStringLiteral("8004") << QStringLiteral("8005");
    AddMember({.CID = QStringLiteral("8004"), .Name = keyword, .Mobile = QString()});
    // Moving 8004 to ID 2 puts it among the lowest IDs. 8005 keeps the high ID it was given on
    // insert.
    Exec(QStringLiteral("update HuiYuan set ID = 2 where CID = '8004'"));
    AddMember({.CID = QStringLiteral("8005"), .Name = keyword, .Mobile = QString()});
    // Both members written during the build must be found, in whatever order they come back.
    QCOMPARE(sorted(searchedCards(keyword, indexed)), more);
    goOn.release();
    QVERIFY(builder.wait(30000));
    QCOMPARE(done.size(), 1);
    // A finished build reports true with an empty error text.
    QCOMPARE(done.first().at(0).toBool(), true);
    QCOMPARE(done.first().at(1).toString(), QString());

    QCOMPARE(sorted(searchedCards(keyword, indexed)), more);
    // After the build completes, searches switch to the index without losing any member.
    QVERIFY(indexed);
    // The index follows later changes.
    AddMember({.CID = QStringLiteral("8006"), .Name = keyword, .Mobile = QString()});
    QCOMPARE(sorted(searchedCards(keyword, indexed)), QStringList(more) << QStringLiteral("8006"));
}

void tst_MemberRecords::cancelledIndexBuildLeavesNoIndex()
{
    TestShop shop;
    addMembersWithoutIndex();
    {
        TrigramIndexBuilder builder(MemberRecords::keywordIndex(), Db::localDatabaseSpec());
        // Cancels at the first progress above zero, so the build stops after it has started
        // writing.
        connect(&builder, &TrigramIndexBuilder::progress, &builder, [&builder](int percent) {
            if (percent > 0)
                builder.cancel();
        }, Qt::DirectConnection);
        QSignalSpy done(&builder, &TrigramIndexBuilder::done);
        builder.start();
        QVERIFY(builder.wait(30000));
        QCOMPARE(done.size(), 1);
        // A cancelled build reports false with an empty error text, so it is told apart from a
        // failure.
        QCOMPARE(done.first().at(0).toBool(), false);
        QCOMPARE(done.first().at(1).toString(), QString());
    }
    // No object whose name starts with HuiYuanSearch is left behind in the default SQLite
    // database.
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from sqlite_master where name like 'HuiYuanSearch%'")).toInt(), 0);
    bool indexed = true;
    QCOMPARE(searchedCards(QStringLiteral("小"), indexed), cardList("8001 8003"));
    // With no index left, searching falls back to the scan and still finds both members.
    QVERIFY(!indexed);
}

void tst_MemberRecords::newestHundredAndMemberHistory()
{
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    // Adds cards 8001 to 8105, each later one getting a newer row.
    for (int i = 1; i <= 105; ++i)
        AddMember({.CID = QString::number(8000 + i)});
    SqlStatement newest = MemberRecords::newest();
    SqlQuery query = Exec(newest.sql, newest.params);
    QStringList cards;
    while (query.next())
        cards << query.value(QStringLiteral("CID")).toString();
    QCOMPARE(cards.size(), 100);
    // Newest comes first: 8105 leads, and the hundredth row is 8105 − 99 = 8006.
    QCOMPARE(cards.first(), QStringLiteral("8105"));
    QCOMPARE(cards.last(), QStringLiteral("8006"));
    // The full list is not limited to 100, and the root category's list covers all 105 members.
    QCOMPARE(statementRows(MemberRecords::all()), 105);
    QCOMPARE(statementRows(MemberRecords::inCategory(QStringLiteral("1"))), 105);

    // S1 has two lines and S2 one; only S1 is then assigned to card 8001.
    AddTicket({.SellNum = QStringLiteral("S1"), .SellState = 100, .lines = {{}, {}}});
    AddTicket({.SellNum = QStringLiteral("S2"), .SellState = 100, .lines = {{}}});
    Exec(QStringLiteral("update Sell set HuiYuanKaHao = '8001' where SellNum = 'S1'"));
    Exec(QStringLiteral("insert into JiFenDuiHuanRecord(CID, YuanShiJiFen, DuiHuanJiFen, ShengYuJiFen, Flag) "
                        "values('8001', 10, 5, 5, 0)"));
    // One sale, its two lines and one points exchange are found for 8001, and no sales for 8002.
    QCOMPARE(statementRows(MemberRecords::purchases(QStringLiteral("8001"))), 1);
    QCOMPARE(statementRows(MemberRecords::purchaseLines(QStringLiteral("S1"))), 2);
    QCOMPARE(statementRows(MemberRecords::exchanges(QStringLiteral("8001"))), 1);
    QCOMPARE(statementRows(MemberRecords::purchases(QStringLiteral("8002"))), 0);
}

void tst_MemberRecords::removeCardTakesEveryRowOfTheCard()
{
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    // Two rows on one card, as older databases may hold.
    AddMember({.CID = QStringLiteral("8001")});
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三丰")});
    AddMember({.CID = QStringLiteral("8002")});
    AddTopUp({.CID = QStringLiteral("8001")});
    AddTicket({.SellNum = QStringLiteral("S1"), .SellState = 100, .lines = {{}}});
    Exec(QStringLiteral("update Sell set HuiYuanKaHao = '8001'"));
    // Returns the number of member rows removed, 2 here; the member on 8002 stays.
    QCOMPARE(MemberRecords::removeCard(db, QStringLiteral("8001"), QStringLiteral("张三")), 2);
    QCOMPARE(rows(db, QStringLiteral("HuiYuan")), 1);
    // The top-up record and the sale on the removed card are both kept.
    QCOMPARE(rows(db, QStringLiteral("ChongZhiRecord")), 1);
    QCOMPARE(rows(db, QStringLiteral("Sell"), QStringLiteral("HuiYuanKaHao = '8001'")), 1);
    // The log line uses the name passed in, not the second row's name, followed by two spaces and
    // the current operator's user name.
    QCOMPARE(rows(db, QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = :M"),
                  {{QStringLiteral("M"), QString(QStringLiteral("删除会员，会员姓名：张三  操作员：") + App().CurrentUser.UserName)}}),
             1);
}

void tst_MemberRecords::categorySave_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<double>("storedDiscount");
    // Every rejected discount gets this same refusal text.
    const QString wrongDiscount = QStringLiteral("享受折扣请输入0到10之间的数字！");
    QTest::newRow("new") << false << "银卡" << "9.5" << "" << 9.5;
    // A blank discount is saved as 10.
    QTest::newRow("new, empty discount") << false << "银卡" << " " << "" << 10.0;
    QTest::newRow("edit") << true << "银卡" << "8" << "" << 8.0;
    // Both ends of the range are accepted: 0 here and, after trimming, 10 in the next row.
    QTest::newRow("free") << true << "银卡" << "0" << "" << 0.0;
    QTest::newRow("full price") << true << "银卡" << " 10 " << "" << 10.0;
    QTest::newRow("blank name") << false << "  " << "9" << "请输入分类名称！" << 0.0;
    QTest::newRow("discount not a number") << true << "银卡" << "九折" << wrongDiscount << 0.0;
    // "inf" is refused even if it parses as a floating-point value.
    QTest::newRow("infinite") << true << "银卡" << "inf" << wrongDiscount << 0.0;
    QTest::newRow("negative") << false << "银卡" << "-5" << wrongDiscount << 0.0;
    QTest::newRow("above full price") << true << "银卡" << "10.01" << wrongDiscount << 0.0;
    QTest::newRow("a thousand") << false << "银卡" << "1000" << wrongDiscount << 0.0;
    // "1e1" is refused even though its value is 10, so exponent notation is not accepted.
    QTest::newRow("exponent") << true << "银卡" << "1e1" << wrongDiscount << 0.0;
}

void tst_MemberRecords::categorySave()
{
    QFETCH(bool, existing);
    QFETCH(QString, name);
    QFETCH(QString, discount);
    QFETCH(QString, refusal);
    QFETCH(double, storedDiscount);
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    const QString gold = QString::number(goldCategory());
    const int before = rows(db, QStringLiteral("HuiYuanFenLei"));
    // "-1" asks for a new category; otherwise the gold category is edited.
    const QString id = existing ? gold : QStringLiteral("-1");
    const CategoryWrite result = MemberCategories::save(db, id, name, discount, QStringLiteral("备注"));
    QCOMPARE(result.refusal, refusal);
    // A refusal changes neither the number of categories nor the gold category's name and
    // discount.
    if (!refusal.isEmpty()) {
        QCOMPARE(rows(db, QStringLiteral("HuiYuanFenLei")), before);
        const MemberCategory kept = *MemberCategories::byId(db, gold);
        QCOMPARE(kept.Name, QStringLiteral("金卡"));
        QCOMPARE(kept.ZheKou.toDouble(), 8.5);
        return;
    }
    // A new category adds one row; an edit keeps the count.
    QCOMPARE(rows(db, QStringLiteral("HuiYuanFenLei")), existing ? before : before + 1);
    const MemberCategory saved = *MemberCategories::byId(db, result.id);
    QCOMPARE(saved.Name, name);
    // Both new and edited categories are expected under the root, category 1.
    QCOMPARE(saved.PID, QStringLiteral("1"));
    QCOMPARE(saved.ZheKou.toDouble(), storedDiscount);
}

void tst_MemberRecords::categoryRemove_data()
{
    QTest::addColumn<QString>("which");   // "root", "gold", "silver" (below gold)
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("cardsLeft");
    QTest::addColumn<int>("categoriesLeft");
    // The root cannot be removed, and nothing is deleted.
    QTest::newRow("root") << "root" << "请选择要删除的分类！" << cardList("8001 8002 8003 8004") << 4;
    // Removing gold also removes silver beneath it and the members of both, 8002 and 8003, leaving
    // the root and 普通.
    QTest::newRow("with its subtree") << "gold" << "" << cardList("8001 8004") << 2;
    // Removing silver removes only 8003 and one category.
    QTest::newRow("leaf") << "silver" << "" << cardList("8001 8002 8004") << 3;
}

void tst_MemberRecords::categoryRemove()
{
    QFETCH(QString, which);
    QFETCH(QString, refusal);
    QFETCH(QStringList, cardsLeft);
    QFETCH(int, categoriesLeft);
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    const qint64 gold = goldCategory();
    const qint64 silver = AddMemberCategory({.Name = QStringLiteral("银卡"), .PID = gold});
    const qint64 other = AddMemberCategory({.Name = QStringLiteral("普通"), .PID = 1});
    AddMember({.CID = QStringLiteral("8001"), .PID = 1});
    AddMember({.CID = QStringLiteral("8002"), .PID = gold});
    AddMember({.CID = QStringLiteral("8003"), .PID = silver});
    AddMember({.CID = QStringLiteral("8004"), .PID = other});
    const QString id = which == QLatin1String("root") ? QStringLiteral("1")
                       : which == QLatin1String("gold") ? QString::number(gold)
                                                        : QString::number(silver);
    const MemberCategories::Removal removal = MemberCategories::remove(db, id);
    QCOMPARE(removal.refusal, refusal);
    QStringList cards;
    SqlQuery query = Exec(QStringLiteral("select CID from HuiYuan order by CID"));
    while (query.next())
        cards << query.value(0).toString();
    QCOMPARE(cards, cardsLeft);
    QCOMPARE(rows(db, QStringLiteral("HuiYuanFenLei")), categoriesLeft);
    // The reported member count equals the rows deleted: the four seeded members minus those left.
    QCOMPARE(removal.members, 4 - int(cardsLeft.size()));
}

void tst_MemberRecords::sameOnBothDialects()
{
    TestShop shop;
    // Binds d to the database of the current dialect row; every call below passes d.db.
    DIALECT_DATABASE(d);
    const QString gold = QString::number(goldCategory(d.db));
    const qint64 other = AddMemberCategory({.Name = QStringLiteral("普通"), .PID = 0}, d.db);
    // Holding 8001 in another category makes the next issue of 8001 collide.
    AddMember({.CID = QStringLiteral("8001"), .PID = other}, d.db);
    QCOMPARE(MemberRecords::issue(d.db, input(QStringLiteral("8001"), gold)).refusal,
             QStringLiteral("该卡号已经重复，请换卡！"));
    const MemberWrite issued = MemberRecords::issue(d.db, input(QStringLiteral("8002"), gold));
    QVERIFY(issued);
    // Replacing onto a number held by another member is refused here as well.
    QCOMPARE(MemberRecords::replaceCard(d.db, issued.id, QStringLiteral("8001")).refusal,
             QStringLiteral("该卡号已经重复，请换卡！"));
    QVERIFY(MemberRecords::replaceCard(d.db, issued.id, QStringLiteral("8102")));
    const std::optional<MemberRecord> member = MemberRecords::byCard(d.db, QStringLiteral("8102"));
    QVERIFY(member);
    QCOMPARE(member->Name, QStringLiteral("李四"));
    QCOMPARE(member->level(), QStringLiteral("金卡"));
    QCOMPARE(member->discount(), QStringLiteral("8.5"));
    QCOMPARE(member->HBirthday.date(), QDate(1990, 5, 6));
    // The password changed by member ID is then accepted for the new card 8102.
    QVERIFY(MemberRecords::changePassword(d.db, issued.id, QStringLiteral("2468")));
    QVERIFY(CardPassword::checkCard(d.db, QStringLiteral("8102"), QStringLiteral("2468")));
    // "139000" matches the mobile set by input(), and only the issued member holds it.
    QCOMPARE(statementRows(*MemberRecords::matching(QStringLiteral("139000"), d.db), d.db), 1);
    QCOMPARE(statementRows(*MemberRecords::matching(QStringLiteral("李"), d.db), d.db), 1);
    // Both members are in the newest list.
    QCOMPARE(statementRows(MemberRecords::newest(), d.db), 2);
    // Removing gold takes its one member, the one now on 8102, leaving only 8001.
    QCOMPARE(MemberCategories::remove(d.db, gold).members, 1);
    QCOMPARE(rows(d.db, QStringLiteral("HuiYuan")), 1);
}

QTEST_GUILESS_MAIN(tst_MemberRecords)
#include "tst_memberrecords.moc"
