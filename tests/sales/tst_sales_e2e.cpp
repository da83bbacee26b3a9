#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Controls.h"
#include "DataGrid.h"
#include "Database.h"
#include "SalesWindows.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "Unit_SellRecord.h"
#include "Unit_TuiHuo.h"
#include "Unit_TuiHuoQuery.h"
#include "WhenModal.h"
#include "tst_salereturns_sale.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// A member's sale from the counter to its return through the back office: the sale
// found in the sales records by keyword, part of one line returned through the
// return dialog, then the whole sale returned. After each step the stock, the
// member's points, the cash book and the returns log must tell the same story.
class tst_SalesE2e : public QObject
{
    Q_OBJECT

private slots:
    void sellFindReturnLineThenWholeSale();
    void lineReturnedInAnotherWindowIsRefused();
};

namespace {

const QString Card = QStringLiteral("77300518");

double stock(const QString &code)
{
    return ScalarValue(QStringLiteral("select ShuLiang from ShangPin where BianHao = :B"), {{QStringLiteral("B"), code}})
        .toDouble();
}

double points()
{
    return ScalarValue(QStringLiteral("select JiFen from HuiYuan where CID = :C"), {{QStringLiteral("C"), Card}})
        .toDouble();
}

QStringList column(const DataGrid *grid, const QString &field)
{
    QStringList values;
    for (int row = 0; row < grid->rowCount(); ++row)
        values << grid->value(row, field).toString();
    return values;
}

// The shop on a morning: the return windows wired as the program wires them, two
// goods in stock, a member with 100 points, one point per yuan.
void openShop()
{
    Clock::set(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
    App().PointsRate = 1;
    RegisterSalesWindows();
    AddGoods({.Name = QStringLiteral("芒果布丁"), .BianHao = QStringLiteral("A"), .DanJia = 6, .ShuLiang = 100});
    AddGoods({.Name = QStringLiteral("红豆奶茶"), .BianHao = QStringLiteral("B"), .DanJia = 10, .ShuLiang = 50});
    AddMember({.CID = Card, .Name = QStringLiteral("林小雨"), .JiFen = 100});
}

} // namespace

void tst_SalesE2e::sellFindReturnLineThenWholeSale()
{
    TestShop shop;
    ScopedHooks<TForm_SellRecord::Hooks> keep(TForm_SellRecord::hooks());
    openShop();

    // A walk-in sale first, then the member's: 5 × 6.00 and 2 × 10.00 earn 50 points.
    SellAtCounter({{QStringLiteral("B"), 1}});
    Clock::set(QDateTime(QDate(2026, 6, 10), QTime(11, 0)));
    const QString sellNum = SellAtCounter({{QStringLiteral("A"), 5}, {QStringLiteral("B"), 2}}, Card);
    QCOMPARE(stock(QStringLiteral("A")), 95.0);
    QCOMPARE(stock(QStringLiteral("B")), 47.0);
    QCOMPARE(points(), 150.0);

    Clock::set(QDateTime(QDate(2026, 6, 12), QTime(16, 30)));
    TForm_SellRecord form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *sales = Control<DataGrid>(&form, "DBGridEh_Sell");
    auto *lines = Control<DataGrid>(&form, "DBGridEh_SellDetail");
    QCOMPARE(sales->rowCount(), 2);

    // The card's number, typed, narrows the list to the member's sale.
    QTest::keyClicks(Control(&form, "Edit_KeyWord"), Card.left(5));
    QTRY_COMPARE(column(sales, QStringLiteral("SellNum")), QStringList{sellNum});
    QCOMPARE(column(lines, QStringLiteral("BianHao")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // "退货" on the pudding line: 2 of its 5 come back for 12.00.
    lines->setCurrentRow(0);
    QStringList opened;   // the line as the dialog showed it: name, quantity, amount
    whenModal<TForm_TuiHuo>(&form, [&](TForm_TuiHuo *dialog) {
        opened = {dialog->LabeledEdit_Name->text(), dialog->LabeledEdit_ShuLiang->text(),
                  dialog->LabeledEdit_JinE->text()};
        dialog->LabeledEdit_TuiHuoShuLiang->clear();
        QTest::keyClicks(dialog->LabeledEdit_TuiHuoShuLiang, QStringLiteral("2"));
        dialog->LabeledEdit_BeiZhu->setText(QStringLiteral("顾客不要了"));
        dialog->BitBtn_OK->click();
    });
    Control<QAction>(&form, "ToolButton_TuiHuo")->trigger();
    QCOMPARE(opened, (QStringList{QStringLiteral("芒果布丁"), QStringLiteral("5"), QStringLiteral("30")}));
    QCOMPARE(shop.messages().shown().constLast().lines,
             (QStringList{QStringLiteral("退货完成！"), QStringLiteral("物品名称：芒果布丁"), QStringLiteral("退货数量：2"),
                          QStringLiteral("退还金额：12元")}));

    // The window shows the lowered line and sale; stock, points, cash book and the
    // returns log all count the same 2 puddings and 12.00.
    QCOMPARE(column(sales, QStringLiteral("SellNum")), QStringList{sellNum});
    QCOMPARE(sales->value(0, QStringLiteral("ZongJinE")).toDouble(), 38.0);
    QCOMPARE(column(lines, QStringLiteral("ShuLiang")), (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
    QCOMPARE(stock(QStringLiteral("A")), 97.0);
    QCOMPARE(stock(QStringLiteral("B")), 47.0);
    QCOMPARE(points(), 138.0);
    const QVariantMap expense = FirstRow(QStringLiteral("select * from ZhangWu where LeiBie = '支出'"));
    QCOMPARE(expense.value(QStringLiteral("Name")).toString(), QStringLiteral("退货"));
    QCOMPARE(expense.value(QStringLiteral("JinE")).toDouble(), 12.0);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("LeiBie = '支出'")), 1);
    const QVariantMap logged = FirstRow(QStringLiteral("select * from ShangPinTuiHuo"));
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), 1);
    QCOMPARE(logged.value(QStringLiteral("BianHao")).toString(), QStringLiteral("A"));
    QCOMPARE(logged.value(QStringLiteral("ShuLiang")).toDouble(), 2.0);
    QCOMPARE(logged.value(QStringLiteral("JinE")).toDouble(), 12.0);
    QCOMPARE(logged.value(QStringLiteral("YuanShuLiang")).toDouble(), 5.0);
    QCOMPARE(logged.value(QStringLiteral("YuanJinE")).toDouble(), 30.0);
    {
        TForm_TuiHuoQuery log;
        log.show();
        QCOMPARE(log.DBGridEh_TuiHuo->rowCount(), 1);
        QCOMPARE(log.DBGridEh_TuiHuo->value(0, QStringLiteral("Name")).toString(), QStringLiteral("芒果布丁"));
        QCOMPARE(log.DBGridEh_TuiHuo->value(0, QStringLiteral("BeiZhu")).toString(), QStringLiteral("顾客不要了"));
        QCOMPARE(log.DBGridEh_TuiHuo->footerText(QStringLiteral("ShuLiang")), QStringLiteral("2"));
        QCOMPARE(log.DBGridEh_TuiHuo->footerText(QStringLiteral("JinE")), QStringLiteral("12元"));
    }

    // "删除(整单退货)", both questions answered yes: the rest of the sale comes back.
    shop.messages().setNextAnswers({6, 6});
    Control<QAction>(&form, "ToolButton_Delete")->trigger();
    QCOMPARE(shop.messages().texts().mid(shop.messages().texts().size() - 2),
             (QStringList{QStringLiteral("确定要删除销售记录？删除后将无法恢复！"),
                          QStringLiteral("再次确定要删除销售记录？删除后将无法恢复！")}));
    QCOMPARE(RowCount(QStringLiteral("Sell"), QStringLiteral("SellNum = :S"), {{QStringLiteral("S"), sellNum}}), 0);
    QCOMPARE(RowCount(QStringLiteral("SellRecord"), QStringLiteral("SellNum = :S"), {{QStringLiteral("S"), sellNum}}), 0);
    QCOMPARE(sales->rowCount(), 0);
    QCOMPARE(stock(QStringLiteral("A")), 100.0);
    QCOMPARE(stock(QStringLiteral("B")), 49.0);   // the walk-in sale's cup stays sold
    QCOMPARE(points(), 100.0);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("LeiBie = '支出' and Name = '整单退货' and JinE = 38")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select sum(JinE) from ZhangWu where LeiBie = '支出'")).toDouble(), 50.0);
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), 3);
    QCOMPARE(ScalarValue(QStringLiteral("select sum(JinE) from ShangPinTuiHuo")).toDouble(), 50.0);
    TForm_TuiHuoQuery log;
    log.show();
    QCOMPARE(log.DBGridEh_TuiHuo->rowCount(), 3);
    QCOMPARE(log.DBGridEh_TuiHuo->footerText(QStringLiteral("ShuLiang")), QStringLiteral("7"));
    QCOMPARE(log.DBGridEh_TuiHuo->footerText(QStringLiteral("JinE")), QStringLiteral("50元"));
}

// Two sales records windows show the same sale. The first returns the pudding line
// wholly (7 typed is cut back to the line's 5); the second, still listing that line,
// is refused without a dialog, gives nothing back twice and drops the gone line.
void tst_SalesE2e::lineReturnedInAnotherWindowIsRefused()
{
    TestShop shop;
    ScopedHooks<TForm_SellRecord::Hooks> keep(TForm_SellRecord::hooks());
    openShop();
    const QString sellNum = SellAtCounter({{QStringLiteral("A"), 5}, {QStringLiteral("B"), 2}}, Card);

    TForm_SellRecord first;
    TForm_SellRecord second;
    for (TForm_SellRecord *form : {&first, &second}) {
        QCOMPARE(column(Control<DataGrid>(form, "DBGridEh_Sell"), QStringLiteral("SellNum")), QStringList{sellNum});
        Control<DataGrid>(form, "DBGridEh_SellDetail")->setCurrentRow(0);
    }
    whenModal<TForm_TuiHuo>(&first, [](TForm_TuiHuo *dialog) {
        dialog->LabeledEdit_TuiHuoShuLiang->clear();
        QTest::keyClicks(dialog->LabeledEdit_TuiHuoShuLiang, QStringLiteral("7"));
        dialog->BitBtn_OK->click();
    });
    Control<QAction>(&first, "ToolButton_TuiHuo")->trigger();
    QCOMPARE(shop.messages().shown().constLast().lines.mid(2),
             (QStringList{QStringLiteral("退货数量：5"), QStringLiteral("退还金额：30元")}));
    QCOMPARE(column(Control<DataGrid>(&first, "DBGridEh_SellDetail"), QStringLiteral("BianHao")),
             QStringList{QStringLiteral("B")});
    QCOMPARE(stock(QStringLiteral("A")), 100.0);
    QCOMPARE(points(), 120.0);

    DataGrid *staleLines = Control<DataGrid>(&second, "DBGridEh_SellDetail");
    QCOMPARE(staleLines->currentValue(QStringLiteral("BianHao")).toString(), QStringLiteral("A"));
    bool dialogShown = false;
    whenModal<TForm_TuiHuo>(&second, [&](TForm_TuiHuo *dialog) {
        dialogShown = true;
        dialog->BitBtn_Cancel->click();
    });
    Control<QAction>(&second, "ToolButton_TuiHuo")->trigger();
    QVERIFY(!dialogShown);
    QCOMPARE(shop.messages().lastText(), QString::fromUtf8(ReturnFailedText));
    QCOMPARE(stock(QStringLiteral("A")), 100.0);
    QCOMPARE(points(), 120.0);
    QCOMPARE(RowCount(QStringLiteral("ShangPinTuiHuo")), 1);
    QCOMPARE(RowCount(QStringLiteral("ZhangWu"), QStringLiteral("LeiBie = '支出'")), 1);
    QCOMPARE(column(staleLines, QStringLiteral("BianHao")), QStringList{QStringLiteral("B")});
}

QTEST_MAIN(tst_SalesE2e)
#include "tst_sales_e2e.moc"
