// The member windows of a chain store find and change members at head office over a
// connection of their own, off the window's thread, and say in words when head
// office cannot be reached; a head office that dropped its connections meanwhile
// (a restart) serves the next card work as before.

#include "Builders.h"
#include "ChainTestSupport.h"
#include "Database.h"
#include "GuardedTestMain.h"
#include "HeadOfficeLink.h"
#include "Money.h"
#include "MyDataModule.h"
#include "TestFixture.h"
#include "Unit_ChongZhi.h"
#include "Unit_ChuZhiKa.h"
#include "Unit_HuiYuanInfo.h"
#include "Unit_JiFenDuiHuan.h"
#include "WidgetTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

const QString Card = QStringLiteral("66001");

void typeCard(QWidget *form, const char *boxName)
{
    QLineEdit *box = NamedChild<QLineEdit>(form, boxName);
    box->setFocus();
    box->clear();
    QTest::keyClicks(box, Card);
    QTest::keyClick(box, Qt::Key_Return);
}

// What a restart of the head-office server does to every connection of this store
// (each session's process has ended when this returns).
void dropStoreConnections(const QSqlDatabase &head)
{
    SqlQuery(head).exec(QStringLiteral("select pg_terminate_backend(pid, 10000) from pg_stat_activity "
                                       "where datname = current_database() and pid <> pg_backend_pid()"));
}

struct MembersAt
{
    explicit MembersAt(const HeadOfficeLink::Params &params) { HeadOfficeLink::UseForMembers(params); }
    ~MembersAt() { HeadOfficeLink::CloseSessionConnection(); }
};

} // namespace

class TestHeadOfficeMemberWindows : public QObject
{
    Q_OBJECT

private slots:
    void memberWindows_data();
    void memberWindows();
    void cardWorkAfterHeadOfficeDroppedConnections();
};

void TestHeadOfficeMemberWindows::memberWindows_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("window");
    for (const char *window : {"Form_HuiYuanInfo", "Form_ChuZhiKa", "Form_ChongZhi"}) {
        QTest::addRow("%s, head office up", window) << true << QString::fromLatin1(window);
        QTest::addRow("%s, head office out of reach", window) << false << QString::fromLatin1(window);
    }
}

void TestHeadOfficeMemberWindows::memberWindows()
{
    QFETCH(bool, reachable);
    QFETCH(QString, window);
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    PG_DATABASE(pg);
    QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
    AddMember({.CID = Card, .Name = QStringLiteral("王五"), .PID = 1, .ChuZhi = 100}, pg.db());

    MembersAt members(HeadOfficeParams(RegisterStore(pg.db(), QStringLiteral("S0001")), reachable ? 0 : 1));

    // The counter's look-up and the top-up find the card typed; the checkout's card
    // dialog the card on the ticket.
    std::unique_ptr<QDialog> form;
    const char *cardBox = "LabeledEdit_CID";
    const char *balanceBox = "LabeledEdit_YuE";
    if (window == QLatin1String("Form_ChuZhiKa")) {
        form = std::make_unique<TForm_ChuZhiKa>(Card, *Money::parse(QStringLiteral("30")));
    } else if (window == QLatin1String("Form_HuiYuanInfo")) {
        form = std::make_unique<TForm_HuiYuanInfo>();
    } else {
        form = std::make_unique<TForm_ChongZhi>();
        cardBox = "LabeledEdit_KaHao";
        balanceBox = "LabeledEdit_YuZhi";
    }
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    if (window != QLatin1String("Form_ChuZhiKa"))
        typeCard(form.get(), cardBox);

    const QString unreachable = QString::fromUtf8(HeadOfficeUnreachableText);
    const QString name = NamedChild<QLineEdit>(form.get(), "LabeledEdit_Name")->text();
    QLabel *info = form->findChild<QLabel *>(QStringLiteral("Label_Info"));
    if (reachable) {
        QCOMPARE(name, QStringLiteral("王五"));
        QCOMPARE(NamedChild<QLineEdit>(form.get(), balanceBox)->text(), QStringLiteral("100"));
        QVERIFY(!info || info->text().isEmpty());
        QVERIFY(shop.messages().texts().isEmpty());
    } else {
        QVERIFY(name.isEmpty());
        if (info)
            QCOMPARE(info->text(), unreachable);
        QCOMPARE(shop.messages().texts(), QStringList{unreachable});
    }
}

// A top-up and a points exchange at head office, each after head office dropped every
// connection of the store: they reach it anew, change the card there and write the
// shop's side (the top-up's record and cash book entry, the log) in the shop.
void TestHeadOfficeMemberWindows::cardWorkAfterHeadOfficeDroppedConnections()
{
    TestShop shop;
    shop.dm().SetConfigStr(QStringLiteral("ComboBox_Type"), QStringLiteral("连锁版"), 1);
    PG_DATABASE(pg);
    QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
    AddMember({.CID = Card, .Name = QStringLiteral("王五"), .PID = 1, .JiFen = 80, .ChuZhi = 100}, pg.db());
    MembersAt members(HeadOfficeParams(RegisterStore(pg.db(), QStringLiteral("S0001"))));
    const auto atHeadOffice = [&pg](const char *column) {
        return ScalarValue(QStringLiteral("select %1 from HuiYuan where CID = :CID").arg(QLatin1String(column)),
                           {{QStringLiteral("CID"), Card}}, pg.db())
            .toDouble();
    };

    TForm_ChongZhi topUp;
    topUp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&topUp));
    typeCard(&topUp, "LabeledEdit_KaHao");
    QCOMPARE(NamedChild<QLineEdit>(&topUp, "LabeledEdit_YuZhi")->text(), QStringLiteral("100"));
    dropStoreConnections(pg.db());
    NamedChild<QLineEdit>(&topUp, "LabeledEdit_ChongZhi")->setText(QStringLiteral("50"));
    topUp.BitBtn_OKClick();
    QCOMPARE(shop.messages().texts(), QStringList());
    QCOMPARE(NamedChild<QLineEdit>(&topUp, "LabeledEdit_YuZhi")->text(), QStringLiteral("150"));
    QCOMPARE(atHeadOffice("ChuZhi"), 150.0);
    QCOMPARE(ScalarValue(QStringLiteral("select ChongZhi from ChongZhiRecord where CID = :CID"),
                         {{QStringLiteral("CID"), Card}})
                 .toDouble(),
             50.0);
    QCOMPARE(ScalarValue(QStringLiteral("select JinE from ZhangWu where Name = '充值'")).toDouble(), 50.0);

    TForm_JiFenDuiHuan exchange;
    exchange.show();
    QVERIFY(QTest::qWaitForWindowExposed(&exchange));
    typeCard(&exchange, "LabeledEdit_KaHao");
    QCOMPARE(NamedChild<QLineEdit>(&exchange, "LabeledEdit_JiFen")->text(), QStringLiteral("80"));
    dropStoreConnections(pg.db());
    NamedChild<QLineEdit>(&exchange, "LabeledEdit_DuiHuan")->setText(QStringLiteral("30"));
    exchange.BitBtn_OKClick();
    QCOMPARE(shop.messages().texts(), QStringList{QStringLiteral("积分兑换成功！本次使用积分：30 分")});
    QCOMPARE(atHeadOffice("JiFen"), 50.0);
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from JiFenDuiHuanRecord"), {}, pg.db()).toInt(), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select count(*) from RiZhi where MiaoShu like '积分兑换%'")).toInt(), 1);
}

CORVANE_GUARDED_TEST_MAIN(TestHeadOfficeMemberWindows)
#include "tst_headofficememberwindows.moc"
