/*
 * Drives the top-up dialog TForm_ChongZhi and the history window TForm_ChongZhiRecord through
 * their widgets, which are found by object name. TestShop records the messages so that each one
 * can be checked and answered in advance. The dialog tests follow a card look-up by Return, the
 * top-ups and refunds sent by the OK button and their list rows, and the rule that editing the
 * card drops the member shown. They also cover values beyond the allowed range and the amount
 * box's key filter. The window test sets a keyword, queues the answer to the confirmation and
 * checks which records the clear button deletes and what the grid shows afterwards.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Controls.h"
#include "DataGrid.h"
#include "Database.h"
#include "TestFixture.h"
#include "TimeRangeBox.h"
#include "Unit_ChongZhi.h"
#include "Unit_ChongZhiRecord.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

// The top-up dialog and the top-up history window.
class tst_TopUpWindows : public QObject
{
    Q_OBJECT

private slots:
    void lookUpAndTopUps();
    void amountsBeyondTheRange();
    void amountBoxTakesNumbersAndMinus_data();
    void amountBoxTakesNumbersAndMinus();
    void clearingDeletesTheShownRecords_data();
    void clearingDeletesTheShownRecords();
};

namespace {

// A shorthand that fetches a named line edit of the form through Control.
QLineEdit *box(QWidget *form, const char *name)
{
    return Control(form, name);
}

} // namespace

void tst_TopUpWindows::lookUpAndTopUps()
{
    TestShop shop;
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .ChuZhi = 20});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("李四"), .ChuZhi = 5});
    TForm_ChongZhi form;
    form.show();
    QLineEdit *card = box(&form, "LabeledEdit_KaHao");
    // Return on an empty card box gives the swipe message. Then 9999, with no member, gives the
    // not-found message.
    QTest::keyClick(card, Qt::Key_Return);
    card->setText(QStringLiteral("9999"));
    QTest::keyClick(card, Qt::Key_Return);
    QCOMPARE(shop.messages().texts(), (QStringList{QStringLiteral("请刷卡！"), QStringLiteral("没找到该卡号的会员，请刷卡！")}));
    // The unknown number stays selected, so the next swipe replaces it.
    QCOMPARE(card->selectedText(), QStringLiteral("9999"));

    card->setText(QStringLiteral("8001"));
    QTest::keyClick(card, Qt::Key_Return);
    // The look-up fills the balance and the name from the member row.
    QCOMPARE(box(&form, "LabeledEdit_YuZhi")->text(), QStringLiteral("20"));
    QCOMPARE(box(&form, "LabeledEdit_Name")->text(), QStringLiteral("张三"));
    box(&form, "LabeledEdit_ChongZhi")->setText(QStringLiteral("100"));
    // A top-up of 100 and then a refund of 30: 20 + 100 - 30 = 90, which the balance box then
    // shows.
    form.BitBtn_OKClick();
    box(&form, "LabeledEdit_ChongZhi")->setText(QStringLiteral("-30"));
    form.BitBtn_OKClick();
    QCOMPARE(box(&form, "LabeledEdit_YuZhi")->text(), QStringLiteral("90"));
    auto *list = form.findChild<QTreeWidget *>(QStringLiteral("ListView_List"));
    // One list row per top-up. The second one reads name, signed amount and new balance.
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(0) + QLatin1Char('|') + list->topLevelItem(1)->text(1) + QLatin1Char('|')
                 + list->topLevelItem(1)->text(2),
             QStringLiteral("张三|-30|90"));

    // Another number typed over the card: the shown member no longer counts.
    QTest::keyClicks(card, QStringLiteral("2"));
    // Any typed change to the card clears the balance box, so the member shown before no longer
    // counts.
    QCOMPARE(box(&form, "LabeledEdit_YuZhi")->text(), QString());
    box(&form, "LabeledEdit_ChongZhi")->setText(QStringLiteral("10"));
    // OK with an empty balance box is refused with the swipe message, as in tst_TopUp's "no member
    // found yet" row.
    form.BitBtn_OKClick();
    QCOMPARE(shop.messages().texts().constLast(), QStringLiteral("请刷卡！"));
    // 90 + 5 = 95 and 100 - 30 = 70, so the refused third top-up wrote nothing.
    QCOMPARE(ScalarValue(QStringLiteral("select sum(ChuZhi) from HuiYuan")).toDouble(), 95.0);
    QCOMPARE(ScalarValue(QStringLiteral("select sum(ChongZhi) from ChongZhiRecord")).toDouble(), 70.0);

    // The menu item empties only the list; the stored records stay.
    form.findChild<QAction *>(QStringLiteral("MenuItem_ClearList"))->trigger();
    QCOMPARE(list->topLevelItemCount(), 0);
}

// A card whose balance was stored beyond the range is refused in words; a typed
// amount beyond it is refused as such; nothing is written.
void tst_TopUpWindows::amountsBeyondTheRange()
{
    TestShop shop;
    // 1e20 lies beyond the range that a balance may take.
    AddMember({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .ChuZhi = 1e20});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("李四"), .ChuZhi = 20});
    TForm_ChongZhi form;
    form.show();
    QLineEdit *card = box(&form, "LabeledEdit_KaHao");
    card->setText(QStringLiteral("8001"));
    QTest::keyClick(card, Qt::Key_Return);
    // The look-up refuses the card, names it in the message, and fills in no name.
    QCOMPARE(shop.messages().texts(),
             QStringList{QStringLiteral("卡号8001的储值或积分超出允许的范围，该卡不能使用，请联系管理员！")});
    QCOMPARE(box(&form, "LabeledEdit_Name")->text(), QString());

    card->setText(QStringLiteral("8002"));
    QTest::keyClick(card, Qt::Key_Return);
    QCOMPARE(box(&form, "LabeledEdit_Name")->text(), QStringLiteral("李四"));
    // Eighteen digits lie beyond the range that an amount may take.
    box(&form, "LabeledEdit_ChongZhi")->setText(QStringLiteral("123456789012345678"));
    form.BitBtn_OKClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("充值金额超出允许的范围，请重新输入！"));
    // The amount stays selected so that it can be typed again.
    QCOMPARE(box(&form, "LabeledEdit_ChongZhi")->selectedText(), QStringLiteral("123456789012345678"));
    QCOMPARE(ScalarValue(QStringLiteral("select ChuZhi from HuiYuan where CID = '8002'")).toDouble(), 20.0);
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), 0);
}

void tst_TopUpWindows::amountBoxTakesNumbersAndMinus_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("refused");
    QTest::newRow("digits and point") << "12.5" << "12.5" << 0;
    QTest::newRow("refund") << "-50" << "-50" << 0;
    // Each refused key shows one message. "a" is one, and the blank and the comma make two.
    QTest::newRow("letters") << "1a2" << "12" << 1;
    QTest::newRow("blank and comma") << "1 ,2" << "12" << 2;
}

void tst_TopUpWindows::amountBoxTakesNumbersAndMinus()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, refused);
    TestShop shop;
    TForm_ChongZhi form;
    form.show();
    QLineEdit *amount = box(&form, "LabeledEdit_ChongZhi");
    // Cleared first, so that only the typed keys decide the text.
    amount->clear();
    QTest::keyClicks(amount, typed);
    QCOMPARE(amount->text(), text);
    QCOMPARE(shop.messages().texts().count(QStringLiteral("请输入数字！")), refused);
}

void tst_TopUpWindows::clearingDeletesTheShownRecords_data()
{
    QTest::addColumn<QString>("permissions");
    // The return value that the message box gives to the confirmation. The rows named "yes" use 6,
    // and the row named "no" uses 7.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("shown");   // rows of the grid afterwards
    // Declining keeps all three records and the two rows of this month.
    QTest::newRow("no") << "_26_" << 7 << "" << 3 << "" << 2;
    // Only the two records shown are deleted. The one from two years back stays.
    QTest::newRow("yes, all shown") << "_26_" << 6 << "" << 1 << "" << 0;
    // With 李 only 李四 is shown and deleted, so two records remain.
    QTest::newRow("yes, those with the keyword") << "_26_" << 6 << "李" << 2 << "" << 0;
    // Without the right, the confirmation still comes first and the refusal second.
    QTest::newRow("without the right") << "_25_" << 6 << "" << 3
                                       << "您没有相应的权限,请联系管理员到用户管理那里为您付权！" << 2;
}

void tst_TopUpWindows::clearingDeletesTheShownRecords()
{
    QFETCH(QString, permissions);
    QFETCH(int, answer);
    QFETCH(QString, keyword);
    QFETCH(int, left);
    QFETCH(QString, message);
    QFETCH(int, shown);
    TestShop shop;
    Clock::set(QDateTime(QDate(2026, 6, 18), QTime(12, 0)));
    // One minute before the frozen now, inside the range that the query sets.
    const QDateTime inRange = Clock::now().addSecs(-60);
    AddTopUp({.CID = QStringLiteral("8001"), .Name = QStringLiteral("张三"), .CreateDt = inRange});
    AddTopUp({.CID = QStringLiteral("8002"), .Name = QStringLiteral("李四"), .CreateDt = inRange});
    AddTopUp({.CID = QStringLiteral("8003"), .Name = QStringLiteral("王五"), .CreateDt = inRange.addYears(-2)});
    App().CurrentUser.Permissions = permissions;
    TForm_ChongZhiRecord window;
    window.show();
    auto *grid = window.findChild<DataGrid *>(QStringLiteral("DBGridEh_ChongZhi"));
    QCOMPARE(grid->rowCount(), 3);   // all records until "查询" asks for this month up to today 23:00
    box(&window, "LabeledEdit_KeyWord")->setText(keyword);
    // Return runs the query, so the grid narrows to this month and to the keyword.
    QTest::keyClick(box(&window, "LabeledEdit_KeyWord"), Qt::Key_Return);
    // Queued before the click, so that the confirmation it raises gets this answer.
    shop.messages().setNextAnswer(answer);
    window.ToolButton_ClearClick();
    QCOMPARE(shop.messages().texts().value(0), QStringLiteral("清空记录后将无法查询！也无法恢复！确定要清空记录？"));
    QCOMPARE(shop.messages().texts().value(1), message);
    QCOMPARE(RowCount(QStringLiteral("ChongZhiRecord")), left);
    // The grid is reloaded after the clearing, except when the user declined or lacked the right.
    QCOMPARE(grid->rowCount(), shown);
}

QTEST_MAIN(tst_TopUpWindows)
#include "tst_topupwindows.moc"
