/*
 * Checks how card passwords are checked, stored and upgraded against the Pwd column of member
 * 8001. Each checkCard row seeds Pwd with a legacy PasswordHash value, a CardPassword::hash value
 * or nothing, then compares the refusal text, the upgraded flag and the Pwd value afterwards. An
 * upgrade must leave an argon2id string that opens the card again without a second upgrade, and it
 * is rolled back when the surrounding WriteGuard is left without a commit. Further slots cover
 * setForMember, the configurable default password and the per-card throttle, which reads the Clock
 * test clock that its slot sets and resets.
 */
#include "Builders.h"
#include "CardPassword.h"
#include "Clock.h"
#include "Database.h"
#include "MyDataModule.h"
#include "PgServer.h"
#include "TestFixture.h"
#include "Utils.h"

#include <QTest>

// Card passwords: strong hashes, legacy values accepted once and replaced, the
// shop-wide default, and the per-card slow-down after wrong passwords.
class tst_CardPassword : public QObject
{
    Q_OBJECT

private slots:
    void checkCard_data();
    void checkCard();
    void sameOnBothDialects_data() { AddDialectRows(); }
    void sameOnBothDialects();
    void upgradeIsUndoneWithTheOuterWrite();
    void setForMemberStoresAStrongHash();
    void defaultPasswordIsAShopSetting();
    void throttleSlowsDownOneCard();
};

void tst_CardPassword::checkCard_data()
{
    // The text after the colon is the plain password; storedValue below turns the whole value into
    // what is written to Pwd.
    QTest::addColumn<QString>("stored");   // "legacy:x", "strong:x", "empty"
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("typed");
    // An empty refusal means checkCard accepted the typed password.
    QTest::addColumn<QString>("refusal");
    // True when checkCard rewrote Pwd to a strong hash, which checkCard() then verifies by
    // checking the card a second time.
    QTest::addColumn<bool>("upgraded");
    QTest::newRow("legacy right") << "legacy:315926" << "8001" << "315926" << "" << true;
    QTest::newRow("legacy wrong") << "legacy:315926" << "8001" << "315927" << "密码错误！" << false;
    // A legacy hash of the empty text still counts as a password: an empty typed password matches
    // it and is upgraded.
    QTest::newRow("legacy of empty text, empty typed") << "legacy:" << "8001" << "" << "" << true;
    QTest::newRow("strong right") << "strong:abc123" << "8001" << "abc123" << "" << false;
    QTest::newRow("strong wrong") << "strong:abc123" << "8001" << "abc12" << "密码错误！" << false;
    // The typed text is the legacy hash string of the right password, so this row shows that a
    // strong hash is not opened by that string.
    QTest::newRow("strong, legacy text typed") << "strong:abc123" << "8001" << PasswordHash(QStringLiteral("abc123"))
                                                << "密码错误！" << false;
    // With no stored value only an empty typed password is accepted, and that acceptance is
    // upgraded as well.
    QTest::newRow("empty stored, empty typed") << "empty" << "8001" << "" << "" << true;
    QTest::newRow("empty stored, text typed") << "empty" << "8001" << "1" << "密码错误！" << false;
    // Card 9999 is never seeded, so the lookup fails before any password is compared and the Pwd
    // of 8001 must stay as seeded.
    QTest::newRow("unknown card") << "legacy:315926" << "9999" << "315926" << "未找到该卡号的会员！" << false;
}

namespace {

QString storedValue(const QString &kind)
{
    // Gives a null string, so Pwd is set to no text at all.
    if (kind == QLatin1String("empty"))
        return QString();
    // section(':', 1) keeps everything after the first colon, so "legacy:" yields an empty
    // password.
    const QString password = kind.section(QLatin1Char(':'), 1);
    // Any kind other than one starting with "legacy" is stored with the strong hash.
    return kind.startsWith(QLatin1String("legacy")) ? PasswordHash(password) : CardPassword::hash(password);
}

void setStored(const QSqlDatabase &db, const QString &value)
{
    // Always writes card 8001, the only member the slots add.
    Exec(QStringLiteral("update HuiYuan set Pwd = :Pwd where CID = '8001'"), {{QStringLiteral("Pwd"), value}}, db);
}

QString pwdOf(const QSqlDatabase &db, const QString &cid = QStringLiteral("8001"))
{
    // toString() of a null Pwd gives an empty string, so "empty" rows compare as empty text.
    return ScalarValue(QStringLiteral("select Pwd from HuiYuan where CID = :CID"), {{QStringLiteral("CID"), cid}}, db)
        .toString();
}

} // namespace

void tst_CardPassword::checkCard()
{
    QFETCH(QString, stored);
    QFETCH(QString, card);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(bool, upgraded);
    TestShop shop;
    const QSqlDatabase db = Db::connection();
    AddMember({.CID = QStringLiteral("8001")});
    const QString before = storedValue(stored);
    setStored(db, before);

    // The result carries refusal and upgraded and also converts to bool, which the checks below
    // use as "accepted".
    const CardPassword::Check check = CardPassword::checkCard(db, card, typed);
    QCOMPARE(check.refusal, refusal);
    QCOMPARE(check.upgraded, upgraded);
    const QString after = pwdOf(db);
    if (upgraded) {
        QVERIFY2(after.startsWith(QLatin1String("$argon2id")), qPrintable(after));
        // The renewed hash still opens the card, and nothing is upgraded twice.
        const CardPassword::Check again = CardPassword::checkCard(db, card, typed);
        QVERIFY(again);
        QVERIFY(!again.upgraded);
        QCOMPARE(pwdOf(db), after);
    } else {
        // A refusal or a plain acceptance must leave Pwd exactly as seeded.
        QCOMPARE(after, before);
    }
}

void tst_CardPassword::sameOnBothDialects()
{
    TestShop shop;
    DIALECT_DATABASE(d);
    AddMember({.CID = QStringLiteral("8001")}, d.db);
    setStored(d.db, PasswordHash(QStringLiteral("315926")));
    QCOMPARE(CardPassword::checkCard(d.db, QStringLiteral("8001"), QStringLiteral("1")).refusal,
             QStringLiteral("密码错误！"));
    // The right password on the legacy value is accepted and upgraded on this dialect too.
    QVERIFY(CardPassword::checkCard(d.db, QStringLiteral("8001"), QStringLiteral("315926")).upgraded);
    QVERIFY(pwdOf(d.db).startsWith(QLatin1String("$argon2id")));
    QVERIFY(CardPassword::checkCard(d.db, QStringLiteral("8001"), QStringLiteral("315926")));
}

void tst_CardPassword::upgradeIsUndoneWithTheOuterWrite()
{
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001")});
    // AddMember's own stored value is upgraded by the check below, so it is not already an
    // argon2id string.
    const QString legacy = pwdOf(Db::connection());
    {
        // The upgrade inside checkCard is written while this guard is open, so dropping the guard
        // without a commit must also drop the upgraded hash.
        WriteGuard sale;
        QVERIFY(CardPassword::checkCard(Db::connection(), QStringLiteral("8001"), QStringLiteral("315926")).upgraded);
    }   // the sale is not committed
    QCOMPARE(pwdOf(Db::connection()), legacy);
}

void tst_CardPassword::setForMemberStoresAStrongHash()
{
    TestShop shop;
    const qint64 id = AddMember({.CID = QStringLiteral("8001")});
    // Returns true when a member row with this id was updated.
    QVERIFY(CardPassword::setForMember(Db::connection(), id, QStringLiteral("777")));
    const QString stored = pwdOf(Db::connection());
    QVERIFY(stored.startsWith(QLatin1String("$argon2id")));
    QVERIFY(CardPassword::verify(stored, QStringLiteral("777")).ok);
    QVERIFY(!CardPassword::verify(stored, QStringLiteral("315926")).ok);
    // An id that names no member makes setForMember return false.
    QVERIFY(!CardPassword::setForMember(Db::connection(), id + 100, QStringLiteral("777")));
}

void tst_CardPassword::defaultPasswordIsAShopSetting()
{
    TestShop shop;
    // With no shop setting the default is 315926, the password the other member tests type.
    QCOMPARE(CardPassword::defaultPassword(), QStringLiteral("315926"));
    shop.dm().SetConfigStr(QStringLiteral("DefaultCardPassword"), QStringLiteral("246810"), 1);
    QCOMPARE(CardPassword::defaultPassword(), QStringLiteral("246810"));
}

void tst_CardPassword::throttleSlowsDownOneCard()
{
    // A fixed clock makes the waits below exact.
    Clock::set(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    CardPasswordThrottle throttle;
    const QString card = QStringLiteral("8001");
    for (int i = 0; i < 3; ++i)
        throttle.recordFailure(card);
    // Three failures on one card give a one-second wait.
    QCOMPARE(throttle.waitMs(card), 1000);
    throttle.recordFailure(card);
    // The fourth failure doubles the wait.
    QCOMPARE(throttle.waitMs(card), 2000);
    // Another card is not slowed down by this one's failures.
    QCOMPARE(throttle.waitMs(QStringLiteral("8002")), 0);
    // The wait counts down from the last failure: advancing the clock by 1 takes 1000 ms off.
    Clock::advance(1);
    QCOMPARE(throttle.waitMs(card), 1000);
    throttle.recordSuccess(card);
    // Success clears both the wait and the failure count for the card.
    QCOMPARE(throttle.waitMs(card), 0);
    QCOMPARE(throttle.failures(card), 0);
    // Puts the real clock back for later slots.
    Clock::reset();
}

QTEST_GUILESS_MAIN(tst_CardPassword)
#include "tst_cardpassword.moc"
