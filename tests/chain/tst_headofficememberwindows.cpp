// The counter's member windows of a chain store find members at head office over a
// connection of their own (off the window's thread), and say in words when head
// office cannot be reached.

#include "Builders.h"
#include "ChainTestSupport.h"
#include "Database.h"
#include "GuardedTestMain.h"
#include "HeadOfficeLink.h"
#include "Money.h"
#include "MyDataModule.h"
#include "TestFixture.h"
#include "Unit_ChuZhiKa.h"
#include "Unit_HuiYuanInfo.h"
#include "WidgetTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

const QString Card = QStringLiteral("66001");

void typeCard(QWidget *form, const QString &card)
{
    QLineEdit *box = NamedChild<QLineEdit>(form, "LabeledEdit_CID");
    box->setFocus();
    box->clear();
    QTest::keyClicks(box, card);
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
    QTest::addColumn<bool>("storedValue");   // the checkout's card dialog, else the counter's look-up
    QTest::newRow("look-up, head office up") << true << false;
    QTest::newRow("look-up, head office out of reach") << false << false;
    QTest::newRow("stored-value card, head office up") << true << true;
    QTest::newRow("stored-value card, head office out of reach") << false << true;
}

void TestHeadOfficeMemberWindows::memberWindows()
{
    QFETCH(bool, reachable);
    QFETCH(bool, storedValue);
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

    std::unique_ptr<QDialog> form;
    if (storedValue)
        form = std::make_unique<TForm_ChuZhiKa>(Card, *Money::parse(QStringLiteral("30")));
    else
        form = std::make_unique<TForm_HuiYuanInfo>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    if (!storedValue)
        typeCard(form.get(), Card);

    const QString unreachable = QString::fromUtf8(HeadOfficeUnreachableText);
    const QString info = NamedChild<QLabel>(form.get(), "Label_Info")->text();
    const QString name = NamedChild<QLineEdit>(form.get(), "LabeledEdit_Name")->text();
    if (reachable) {
        QCOMPARE(name, QStringLiteral("王五"));
        QCOMPARE(NamedChild<QLineEdit>(form.get(), "LabeledEdit_YuE")->text(), QStringLiteral("100"));
        QVERIFY(info.isEmpty());
        QVERIFY(shop.messages().texts().isEmpty());
    } else {
        QVERIFY(name.isEmpty());
        QCOMPARE(info, unreachable);
        QCOMPARE(shop.messages().texts(), QStringList{unreachable});
    }
}

CORVANE_GUARDED_TEST_MAIN(TestHeadOfficeMemberWindows)
#include "tst_headofficememberwindows.moc"
