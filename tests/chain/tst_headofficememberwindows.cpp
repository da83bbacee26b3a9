// The member windows of a chain store find members at head office (the counter's
// look-up and card dialog over a connection of their own, off the window's thread;
// the top-up on the session connection), and say in words when head office cannot
// be reached.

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

    HeadOfficeLink::Params params;
    params.server = QStringLiteral("127.0.0.1:%1").arg(reachable ? pg.spec().port : 1);   // nothing listens on port 1
    params.database = pg.spec().databaseName;
    params.login = pg.spec().user;
    params.password = pg.spec().password;
    params.sslMode = QStringLiteral("disable");
    MembersAt members(params);

    // The counter's look-up and the top-up find the card typed; the checkout's card
    // dialog the card on the ticket. The top-up reads on the session connection.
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

CORVANE_GUARDED_TEST_MAIN(TestHeadOfficeMemberWindows)
#include "tst_headofficememberwindows.moc"
