/*
 * Drives the account-book windows TForm_ZhangWuManager and TForm_ZhangWuEdit on a TestShop
 * database. The tests seed rows with addEntry, call the click handlers directly and read the grid
 * back through names(). Confirmations are scripted with shop.messages().setNextAnswer before the
 * click: the outcomes show that 6 is taken as yes and 7 as no. QTEST_MAIN is used because these
 * are real widgets.
 */
#include "AccountBook.h"
#include "AppGlobals.h"
#include "Clock.h"
#include "DataGrid.h"
#include "Database.h"
#include "TestFixture.h"
#include "Unit_ZhangWuEdit.h"
#include "Unit_ZhangWuManager.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

namespace {

// Rows are written and the clock is pinned at this moment, so the form's default range includes
// them.
const QDateTime Now(QDate(2026, 3, 18), QTime(15, 30));

// All rows share one FaShengDt and CreateDt. The grid still lists them in reverse insertion order,
// as the data rows expect.
void addEntry(const QString &name, double jinE, const QString &leiBie)
{
    Exec(QStringLiteral("insert into ZhangWu(Name, JinE, LeiBie, FaShengDt, CreateDt, UName, Flag) values(:Name, :JinE, "
                        ":LeiBie, :Dt, :Dt, '管理员', 0)"),
         {{QStringLiteral("Name"), name},
          {QStringLiteral("JinE"), jinE},
          {QStringLiteral("LeiBie"), leiBie},
          {QStringLiteral("Dt"), Db::dateTimeText(Now)}});
}

// The Name column of each grid row, in display order.
QStringList names(const DataGrid *grid)
{
    QStringList found;
    for (int row = 0; row < grid->rowCount(); ++row)
        found << grid->value(row, QStringLiteral("Name")).toString();
    return found;
}

} // namespace

class tst_AccountBookWindows : public QObject
{
    Q_OBJECT

private slots:
    void kindFilterAndFooter_data();
    void kindFilterAndFooter();
    void clearUnderExpenseFilter();
    void deleteAsksAndReports();
    void addAndContinue();
};

// Kind 0 shows all rows, 1 income and 2 expense. The ShiJiJinE footer sums the signed amounts: 100
// - 500 - 5 = -405, expenses only -505, income only 100.
void tst_AccountBookWindows::kindFilterAndFooter_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("total");
    QTest::newRow("全部") << 0 << QStringLiteral("杂费,房租,销售款") << QStringLiteral("-405");
    QTest::newRow("收入") << 1 << QStringLiteral("销售款") << QStringLiteral("100");
    QTest::newRow("支出") << 2 << QStringLiteral("杂费,房租") << QStringLiteral("-505");
}

void tst_AccountBookWindows::kindFilterAndFooter()
{
    QFETCH(int, kind);
    QFETCH(QString, listed);
    QFETCH(QString, total);
    TestShop shop;
    Clock::set(Now);
    // Under "0.##" a whole sum is shown without decimals, which is the form the footer strings
    // above expect.
    App().MoneyFormat = QStringLiteral("0.##");
    addEntry(QStringLiteral("销售款"), 100, AccountBook::Income);
    addEntry(QStringLiteral("房租"), 500, AccountBook::Expense);
    addEntry(QStringLiteral("杂费"), 5, AccountBook::Expense);
    TForm_ZhangWuManager form;
    form.SetKindFilter(kind);
    QCOMPARE(names(form.grid()).join(QLatin1Char(',')), listed);
    QCOMPARE(form.grid()->footerText(QStringLiteral("ShiJiJinE")), total);
    // Running the query again shows every kind.
    form.BitBtn_QueryClick();
    QCOMPARE(form.grid()->rowCount(), 3);
}

// Clearing under the expense filter removes only the rows that filter shows: the income row stays,
// and one DeleteRecord row records the batch.
void tst_AccountBookWindows::clearUnderExpenseFilter()
{
    TestShop shop;
    Clock::set(Now);
    addEntry(QStringLiteral("销售款"), 100, AccountBook::Income);
    addEntry(QStringLiteral("房租"), 500, AccountBook::Expense);
    TForm_ZhangWuManager form;
    form.SetKindFilter(2);
    // The answer is queued before the click because the confirmation is asked inside
    // ToolButton_ClearClick.
    shop.messages().setNextAnswer(6);
    form.ToolButton_ClearClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("确定要删除该租赁记录？"));
    QCOMPARE(ScalarValue(QStringLiteral("select group_concat(Name) from ZhangWu")).toString(), QStringLiteral("销售款"));
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord")), 1);
}

// An empty grid gets a message with no question asked. Once a row exists, answering 7 keeps it,
// while answering 6 deletes it, reports success and refreshes the grid to no rows.
void tst_AccountBookWindows::deleteAsksAndReports()
{
    TestShop shop;
    Clock::set(Now);
    TForm_ZhangWuManager form;
    form.ToolButton_DeleteClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("没有可以删除的记录！"));
    addEntry(QStringLiteral("房租"), 500, AccountBook::Expense);
    // The form loaded before the row was inserted, so the query must run again before the row can
    // be deleted.
    form.BitBtn_QueryClick();
    shop.messages().setNextAnswer(7);
    form.ToolButton_DeleteClick();
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 1);
    shop.messages().setNextAnswer(6);
    form.ToolButton_DeleteClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("该记录删除完成！"));
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 0);
    QCOMPARE(form.grid()->rowCount(), 0);
}

// A new-entry dialog starts with the names already used, none preselected, income kind and amount
// "0". Saving with a yes to "continue" stores the amount rounded, 12.346 to 12.35, and readies the
// form for the next entry.
void tst_AccountBookWindows::addAndContinue()
{
    TestShop shop;
    Clock::set(Now);
    addEntry(QStringLiteral("房租"), 500, AccountBook::Expense);
    TForm_ZhangWuEdit form;
    QCOMPARE(form.ComboBox_Name->count(), 1);          // the names already used
    QCOMPARE(form.ComboBox_Name->currentText(), QString());   // nothing preselected
    QVERIFY(form.RadioButton_ShouRu->isChecked());
    QCOMPARE(form.LabeledEdit_JinE->text(), QStringLiteral("0"));
    form.ComboBox_Name->setEditText(QStringLiteral("水电"));
    form.RadioButton_ZhiChu->setChecked(true);
    form.LabeledEdit_JinE->setText(QStringLiteral("12.346"));
    form.Memo_BeiZhu->setPlainText(QStringLiteral("三月"));
    shop.messages().setNextAnswer(6);   // "添加成功，是否继续添加？" Yes
    form.BitBtn_OKClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("添加成功，是否继续添加？"));
    QCOMPARE(ScalarValue(QStringLiteral("select JinE from ZhangWu where Name = '水电'")).toDouble(), 12.35);
    // Ready for the next one: kind stays, name and remark cleared, amount "0", names reloaded.
    QCOMPARE(form.ComboBox_Name->currentText(), QString());
    QVERIFY(form.Memo_BeiZhu->toPlainText().isEmpty());
    QCOMPARE(form.LabeledEdit_JinE->text(), QStringLiteral("0"));
    QVERIFY(form.RadioButton_ZhiChu->isChecked());
    QCOMPARE(form.ComboBox_Name->count(), 2);
    // An empty name is refused and nothing is added.
    form.BitBtn_OKClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("费用名称不能为空！"));
    QCOMPARE(RowCount(QStringLiteral("ZhangWu")), 2);
}

QTEST_MAIN(tst_AccountBookWindows)
#include "tst_accountbookwindows.moc"
