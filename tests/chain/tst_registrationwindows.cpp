// The registration and replenishment dialogs against a real head office: what they
// send, what they refuse, and what they do without a head-office connection.

#include "AppGlobals.h"
#include "Builders.h"
#include "ChainTestSupport.h"
#include "DataGrid.h"
#include "GuardedTestMain.h"
#include "HeadOfficeLink.h"
#include "Replenishment.h"
#include "TestFixture.h"
#include "ThreadQuery.h"
#include "Unit_PeiHuoShenQing.h"
#include "Unit_TiJiaoShenQing.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// The session connection the connection test would open, onto the test's head office
// under the store's login.
QString openSession(const Db::ConnectionSpec &store)
{
    // Head-office parameters for the given store login, opened as the session connection; an empty
    // return means success.
    return HeadOfficeLink::OpenSessionConnection(HeadOfficeParams(store));
}

void keepPicture(QWidget *window, const QString &name)
{
    // Screenshots are saved only when the variable names a folder; otherwise nothing is written.
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Sets the three required fields from the arguments and fixed values for the phone and the note.
void fill(TForm_TiJiaoShenQing &form, const QString &name, const QString &manager, const QString &address)
{
    form.Edit_DianPuName->setText(name);
    form.Edit_DianZhangName->setText(manager);
    form.Edit_Addr->setText(address);
    form.Edit_DianLiDianHua->setText(QStringLiteral("0571-1"));
    form.Memo_BeiZhu->setPlainText(QStringLiteral("备注"));
}

} // namespace

class TestRegistrationWindows : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, so the next one starts with no head-office session and with no
    // replenishment request flagged.
    void cleanup()
    {
        HeadOfficeLink::CloseSessionConnection();
        SyncState::PeiHuoRequested = false;
    }
    void refusalsFocusTheField_data();
    void refusalsFocusTheField();
    void withoutHeadOfficeNothingHappens();
    void registerThenChangeDetails();
    void replenishmentDialog();
};

void TestRegistrationWindows::refusalsFocusTheField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    QTest::newRow("name") << QStringLiteral(" ") << QStringLiteral("王") << QStringLiteral("路") << QStringLiteral("店铺名不能为空！")
                          << QStringLiteral("Edit_DianPuName");
    QTest::newRow("manager") << QStringLiteral("店") << QString() << QStringLiteral("路") << QStringLiteral("店长名不能为空！")
                             << QStringLiteral("Edit_DianZhangName");
    QTest::newRow("address") << QStringLiteral("店") << QStringLiteral("王") << QString() << QStringLiteral("店铺地址不能为空！")
                             << QStringLiteral("Edit_Addr");
}

void TestRegistrationWindows::refusalsFocusTheField()
{
    QFETCH(QString, name);
    QFETCH(QString, manager);
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    TestShop shop;
    TForm_TiJiaoShenQing form;
    form.show();
    // Waits until the window is active, so the focus checked below can land on an edit box.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    fill(form, name, manager, address);
    form.BitBtn_SubmitClick();
    QCOMPARE(shop.messages().lastText(), message);
    // The focus widget is checked for null before its objectName is read.
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
}

void TestRegistrationWindows::withoutHeadOfficeNothingHappens()
{
    // No session is open here, because cleanup closed any.
    TestShop shop;
    TForm_TiJiaoShenQing form;
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("提交申请"));
    fill(form, QStringLiteral("店"), QStringLiteral("王"), QStringLiteral("路"));
    form.BitBtn_SubmitClick();
    // Without a connection the submit shows no message, assigns no store number and leaves the
    // window open.
    QVERIFY(shop.messages().texts().isEmpty());
    QVERIFY(App().StoreNumber.isEmpty());
    QVERIFY(form.isVisible());
}

void TestRegistrationWindows::registerThenChangeDetails()
{
    TestShop shop;
    PG_DATABASE(pg);
    QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
    // The session is opened under a new store's login before either form is created.
    QCOMPARE(openSession(AddNewStoreLogin(pg.db(), QStringLiteral("store_west"))), QString());
    QString number;
    {
        TForm_TiJiaoShenQing form;
        form.show();
        fill(form, QStringLiteral("西湖店"), QStringLiteral("李"), QStringLiteral("湖滨路"));
        keepPicture(&form, QStringLiteral("TiJiaoShenQing"));
        form.BitBtn_SubmitClick();
        QCOMPARE(shop.messages().lastText(), QStringLiteral("申请提交成功!"));
        QVERIFY(form.isVisible());   // stays open
        number = App().StoreNumber;
        QVERIFY(!number.isEmpty());
        // Exactly one row carries the new number and the typed name.
        QCOMPARE(RowCount(QStringLiteral("DianPuList"), QStringLiteral("DianPuBianHao = :b AND DianPuName = '西湖店'"),
                          {{QStringLiteral("b"), number}}, pg.db()),
                 1);
    }
    // Opened again: "修改信息" with head office's details.
    TForm_TiJiaoShenQing form;
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("修改信息"));
    QCOMPARE(form.Edit_Addr->text(), QStringLiteral("湖滨路"));
    QCOMPARE(form.Memo_BeiZhu->toPlainText(), QStringLiteral("备注"));
    form.Edit_DianPuName->setText(QStringLiteral("西湖二店"));
    form.BitBtn_SubmitClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("信息修改成功！"));
    // A successful change closes the dialog with ResultOK, unlike the registration above, which
    // stays open.
    QCOMPARE(form.result(), int(TForm_DialogTemplate::ResultOK));
    QCOMPARE(App().StoreName, QStringLiteral("西湖二店"));
    // Still one row, so the change edited the existing row instead of adding one.
    QCOMPARE(RowCount(QStringLiteral("DianPuList"), {}, {}, pg.db()), 1);
    QCOMPARE(RowCount(QStringLiteral("DianPuList"), QStringLiteral("DianPuName = '西湖二店'"), {}, pg.db()), 1);

}

void TestRegistrationWindows::replenishmentDialog()
{
    TestShop shop;
    PG_DATABASE(pg);
    QCOMPARE(LoadHeadOfficeFunctions(pg.db()), QString());
    QCOMPARE(openSession(RegisterStore(pg.db(), QStringLiteral("S001"))), QString());
    // The store number is set directly instead of through registration.
    App().StoreNumber = QStringLiteral("S001");
    // A request already at head office with flag 1, which the "last request" grid shows as "处理中".
    Exec(QStringLiteral("INSERT INTO upload.peihuo(dianpubianhao, id, peihuobianhao, name, bianhao, shuliang, danwei, flag) "
                        "VALUES ('S001', 1, '2026-12-1', '奶粉', 'N1', 3, '箱', 1)"),
         {}, pg.db());
    GoodsRow milk;
    milk.BianHao = QStringLiteral("N1");
    milk.Name = QStringLiteral("奶粉");
    AddGoods(milk);

    TForm_PeiHuoShenQing form;
    form.show();
    QCOMPARE(form.DBGridEh_Last->rowCount(), 1);
    QCOMPARE(form.DBGridEh_Last->value(0, QStringLiteral("WorkState")).toString(), QStringLiteral("处理中"));
    // Submitting an empty list does nothing.
    form.BitBtn_SubmitClick();
    QVERIFY(shop.messages().texts().isEmpty());
    QVERIFY(!SyncState::PeiHuoRequested);

    // Selecting the first category fills the goods grid, from which the first row is picked.
    QTreeWidgetItem *top = form.TreeView_FenLei->topLevelItem(0);
    QVERIFY(top);
    form.TreeView_FenLei->setCurrentItem(top);
    QVERIFY(form.DBGridEh_ShangPin->rowCount() >= 1);
    form.DBGridEh_ShangPin->setCurrentRow(0);
    form.Edit_ShuLiang->setText(QStringLiteral("0"));
    form.BitBtn_AddClick();
    // Quantity 0 is refused before anything is added.
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请输入正确的配货数量！"));
    form.Edit_ShuLiang->setText(QStringLiteral("2"));
    form.BitBtn_AddClick();
    // Adding 2 twice gives one open line with 4.
    form.BitBtn_AddClick();
    QCOMPARE(form.DBGridEh_Open->rowCount(), 1);
    QCOMPARE(form.DBGridEh_Open->value(0, QStringLiteral("ShuLiang")).toDouble(), 4.0);
    keepPicture(&form, QStringLiteral("PeiHuoShenQing"));

    // The queued answer is the reply to the confirmation question that submit asks; with it the
    // submit goes ahead.
    shop.messages().setNextAnswer(6);
    form.BitBtn_SubmitClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("确定要提交配货计划？"));
    // The submit flags the request and closes the dialog with ResultOK.
    QVERIFY(SyncState::PeiHuoRequested);
    QCOMPARE(form.result(), int(TForm_DialogTemplate::ResultOK));
}

CORVANE_GUARDED_TEST_MAIN(TestRegistrationWindows)
#include "tst_registrationwindows.moc"
