#include "Builders.h"
#include "Clock.h"
#include "DailyReminder.h"
#include "Database.h"
#include "TestFixture.h"
#include "Unit_Main.h"
#include "Unit_TiXing.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

// Daily reminders: today's birthdays by the Gregorian or the lunar calendar, the
// orders due today, the indexes both counts use, and the reminder window.
class tst_Reminder : public QObject
{
    Q_OBJECT

private slots:
    void birthdays_data();
    void birthdays();
    void birthdayListIsOrderedAndSkipsNo();
    void ordersDue_data();
    void ordersDue();
    void countsUseTheirIndexes();
    void windowShowsCountsAtBottomRight();
    void noWindowWithoutReminders();
    void linksCheckRights_data();
    void linksCheckRights();
};

namespace {

qint64 addMember(const QString &name, const QString &riLi, const QString &birthday, const QString &tiXing,
                 const QString &mobile = QStringLiteral("13800000000"))
{
    MemberRow row;
    row.CID = name;
    row.Name = name;
    row.Mobile = mobile;
    const qint64 id = AddMember(row);
    Exec(QStringLiteral("update HuiYuan set RiLi = :RiLi, HBirthday = :HBirthday, TiXing = :TiXing where ID = :ID"),
         {{QStringLiteral("RiLi"), riLi},
          {QStringLiteral("HBirthday"), birthday},
          {QStringLiteral("TiXing"), tiXing},
          {QStringLiteral("ID"), id}});
    return id;
}

QString planOf(const QString &sql, const QVariantMap &params)
{
    SqlQuery query = Exec(QStringLiteral("explain query plan ") + sql, params);
    QStringList steps;
    while (query.next())
        steps << query.value(3).toString();
    return steps.join(QLatin1Char('\n'));
}

} // namespace

void tst_Reminder::birthdays_data()
{
    QTest::addColumn<QString>("riLi");
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QString>("tiXing");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("count");
    QTest::newRow("solar, today") << "阳历" << "1990-03-22 00:00:00" << "是" << QDate(2023, 3, 22) << 1;
    QTest::newRow("solar, day before") << "阳历" << "1990-03-21 00:00:00" << "是" << QDate(2023, 3, 22) << 0;
    QTest::newRow("solar, not to be reminded") << "阳历" << "1990-03-22 00:00:00" << "否" << QDate(2023, 3, 22) << 0;
    QTest::newRow("solar, 29 February") << "阳历" << "2000-02-29 00:00:00" << "是" << QDate(2024, 2, 29) << 1;
    QTest::newRow("lunar 2/1 in the leap month") << "农历" << "1990-02-01 00:00:00" << "是" << QDate(2023, 3, 22) << 1;
    QTest::newRow("lunar 2/1 in month 2") << "农历" << "1990-02-01 00:00:00" << "是" << QDate(2023, 2, 20) << 1;
    QTest::newRow("lunar, not to be reminded") << "农历" << "1990-02-01 00:00:00" << "否" << QDate(2023, 3, 22) << 0;
    QTest::newRow("lunar, matching only the solar day") << "农历" << "1990-03-22 00:00:00" << "是" << QDate(2023, 3, 22) << 0;
    QTest::newRow("solar, matching only the lunar day") << "阳历" << "1990-02-01 00:00:00" << "是" << QDate(2023, 3, 22) << 0;
    QTest::newRow("lunar new year's eve") << "农历" << "1985-12-30 00:00:00" << "是" << QDate(2024, 2, 9) << 1;
}

void tst_Reminder::birthdays()
{
    QFETCH(QString, riLi);
    QFETCH(QString, birthday);
    QFETCH(QString, tiXing);
    QFETCH(QDate, today);
    QFETCH(int, count);
    TestShop shop;
    addMember(QStringLiteral("王五"), riLi, birthday, tiXing);
    addMember(QStringLiteral("没生日"), QStringLiteral("阳历"), QStringLiteral("1980-07-07 00:00:00"), QStringLiteral("是"));
    QCOMPARE(DailyReminder::BirthdayCount(today), count);
    QCOMPARE(DailyReminder::Check(today).birthdays, count);
}

void tst_Reminder::birthdayListIsOrderedAndSkipsNo()
{
    TestShop shop;
    addMember(QStringLiteral("c"), QStringLiteral("阳历"), QStringLiteral("1990-03-22 00:00:00"), QStringLiteral("是"));
    addMember(QStringLiteral("a"), QStringLiteral("农历"), QStringLiteral("1991-02-01 00:00:00"), QStringLiteral("是"));
    addMember(QStringLiteral("b"), QStringLiteral("阳历"), QStringLiteral("1992-03-22 00:00:00"), QStringLiteral("否"));
    const SqlStatement statement = DailyReminder::BirthdayStatement(QDate(2023, 3, 22));
    SqlQuery query = Exec(statement.sql, statement.params);
    QStringList names;
    while (query.next())
        names << query.value(QStringLiteral("Name")).toString();
    QCOMPARE(names, QStringList({QStringLiteral("a"), QStringLiteral("c")}));
}

void tst_Reminder::ordersDue_data()
{
    QTest::addColumn<QDateTime>("tiHuoDt");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("count");
    const QDate today(2026, 5, 20);
    QTest::newRow("today 18:00, state 1") << QDateTime(today, QTime(18, 0)) << 1 << 1;
    QTest::newRow("today 18:00, completed") << QDateTime(today, QTime(18, 0)) << 2 << 0;
    QTest::newRow("today 00:00") << QDateTime(today, QTime(0, 0)) << 0 << 1;
    QTest::newRow("tomorrow 00:00") << QDateTime(today.addDays(1), QTime(0, 0)) << 0 << 1;
    QTest::newRow("tomorrow 00:00:01") << QDateTime(today.addDays(1), QTime(0, 0, 1)) << 0 << 0;
    QTest::newRow("yesterday 23:59:59") << QDateTime(today.addDays(-1), QTime(23, 59, 59)) << 0 << 0;
}

void tst_Reminder::ordersDue()
{
    QFETCH(QDateTime, tiHuoDt);
    QFETCH(int, state);
    QFETCH(int, count);
    TestShop shop;
    DeliveryRow row;
    row.TiHuoDt = tiHuoDt;
    row.PeiSongStateID = state;
    AddDelivery(row);
    QCOMPARE(DailyReminder::OrdersDueCount(QDate(2026, 5, 20)), count);
}

void tst_Reminder::countsUseTheirIndexes()
{
    TestShop shop;
    const SqlStatement statement = DailyReminder::BirthdayStatement(QDate(2023, 3, 22));
    const QString birthdayPlan = planOf(statement.sql, statement.params);
    QVERIFY2(birthdayPlan.contains(QStringLiteral("IX_HuiYuan_Birthday")), qPrintable(birthdayPlan));
    QVERIFY2(!birthdayPlan.contains(QStringLiteral("SCAN HuiYuan")), qPrintable(birthdayPlan));
    const QString orderPlan = planOf(
        QStringLiteral("select count(*) from PeiSong where (TiHuoDt between :Dt1 and :Dt2) and PeiSongStateID < 2"),
        {{QStringLiteral("Dt1"), QStringLiteral("2026-05-20 00:00:00")},
         {QStringLiteral("Dt2"), QStringLiteral("2026-05-21 00:00:00")}});
    QVERIFY2(orderPlan.contains(QStringLiteral("IX_PeiSong_TiHuoDt")), qPrintable(orderPlan));
}

void tst_Reminder::windowShowsCountsAtBottomRight()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2023, 3, 22), QTime(9, 0)));
    addMember(QStringLiteral("a"), QStringLiteral("农历"), QStringLiteral("1991-02-01 00:00:00"), QStringLiteral("是"));
    addMember(QStringLiteral("b"), QStringLiteral("阳历"), QStringLiteral("1992-03-22 00:00:00"), QStringLiteral("是"));
    DeliveryRow order;
    order.TiHuoDt = QDateTime(QDate(2023, 3, 22), QTime(18, 0));
    AddDelivery(order);

    QPointer<TForm_TiXing> window = DailyReminderCheck(nullptr);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("每日提醒"));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("Label_ZhuFu"))->text().contains(QStringLiteral(">2个<")));
    QVERIFY(window->findChild<QLabel *>(QStringLiteral("Label_PeiSong"))->text().contains(QStringLiteral(">1单<")));
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(window->frameGeometry().right() + 1, desktop.left() + desktop.width() - 2);
    QCOMPARE(window->frameGeometry().bottom() + 1, desktop.top() + desktop.height() - 30);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window);   // disposed of when closed
}

void tst_Reminder::noWindowWithoutReminders()
{
    TestShop shop;
    Clock::set(QDateTime(QDate(2023, 3, 22), QTime(9, 0)));
    addMember(QStringLiteral("a"), QStringLiteral("阳历"), QStringLiteral("1991-03-22 00:00:00"), QStringLiteral("否"));
    DeliveryRow order;
    order.TiHuoDt = QDateTime(QDate(2023, 3, 22), QTime(18, 0));
    order.PeiSongStateID = 2;
    AddDelivery(order);
    QCOMPARE(DailyReminderCheck(nullptr), nullptr);
    QVERIFY(shop.messages().texts().isEmpty());
}

void tst_Reminder::linksCheckRights_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("ordersAllowed");
    QTest::addColumn<bool>("greetingsAllowed");
    QTest::newRow("none") << "_" << false << false;
    QTest::newRow("orders only") << "_64_" << true << false;
    QTest::newRow("greetings only") << "_70_" << false << true;
    QTest::newRow("both") << "_64_70_" << true << true;
}

void tst_Reminder::linksCheckRights()
{
    QFETCH(QString, rights);
    QFETCH(bool, ordersAllowed);
    QFETCH(bool, greetingsAllowed);
    TestShop shop;
    UserRow user;
    user.QuanXian = rights;
    shop.loginAs(AddUser(user));

    int deliveryOpened = 0;
    TForm_Main::ClearProvided();
    TForm_Main::Provide(QStringLiteral("MenuItem_PeiSongManager"), [&deliveryOpened](TForm_Main *) { ++deliveryOpened; });
    int greetingsOpened = 0;
    TForm_TiXing::openGreetings() = [&greetingsOpened](QWidget *) { ++greetingsOpened; };
    TForm_Main main;

    const QString refusal = QStringLiteral("您没有相应的权限,请联系管理员到用户管理那里为您付权！");
    TForm_TiXing window(&main);
    emit window.findChild<QLabel *>(QStringLiteral("Label_PeiSong"))->linkActivated(QStringLiteral("#"));
    QCOMPARE(deliveryOpened, ordersAllowed ? 1 : 0);
    QCOMPARE(shop.messages().contains(refusal), !ordersAllowed);
    shop.messages().clear();
    emit window.findChild<QLabel *>(QStringLiteral("Label_ZhuFu"))->linkActivated(QStringLiteral("#"));
    QCOMPARE(greetingsOpened, greetingsAllowed ? 1 : 0);
    QCOMPARE(shop.messages().contains(refusal), !greetingsAllowed);

    TForm_TiXing::openGreetings() = nullptr;
    TForm_Main::ClearProvided();
}

QTEST_MAIN(tst_Reminder)
#include "tst_reminder.moc"
