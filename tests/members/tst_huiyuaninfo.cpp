/*
 * Drives the member dialogs through their boxes, buttons and keys: TForm_HuiYuanInfo looking a
 * card up and leaving by OK, Cancel, Esc or Close, the POS member button that opens it as a modal
 * dialog and writes the card to the Sell ticket, and TForm_FaXinKa issuing cards in a row, editing
 * a member, replacing its card number and changing its password. Each slot starts a TestShop,
 * seeds members 8001 and 8002 with seedMembers, reads the message texts through shop.messages()
 * and checks the database with ScalarValue, RowCount and FirstRow. Controls are found by object
 * name, so renaming a control in a form makes these lookups return nothing.
 */
#include "AppEvents.h"
#include "Builders.h"
#include "CardPassword.h"
#include "Database.h"
#include "MemberWindows.h"
#include "ScopedHooks.h"
#include "TestFixture.h"
#include "Unit_FaXinKa.h"
#include "Unit_HuiYuanInfo.h"
#include "Unit_POS.h"
#include "WidgetTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

// The counter's member lookup and the card dialog, driven through their boxes and buttons.
class tst_HuiYuanInfo : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void leaving_data();
    void leaving();
    void counterMemberButton();
    void issueCardsInARow();
    void editReplaceCardAndPassword();
};

namespace {

QLineEdit *edit(QWidget *form, const char *name)
{
    // Looks the box up by object name; the names used below must match the forms' own.
    return NamedChild<QLineEdit>(form, name);
}

QPushButton *button(QWidget *form, const char *name)
{
    return NamedChild<QPushButton>(form, name);
}

// "a|b|c" as a list (empty parts kept).
QStringList fields(const char *text)
{
    // For example "|0|0|0|10" gives five items, the first empty, one for each box the lookup test
    // reads.
    return QString::fromUtf8(text).split(QLatin1Char('|'));
}

void typeCard(QWidget *form, const QString &card)
{
    QLineEdit *box = edit(form, "LabeledEdit_CID");
    box->setFocus();
    // Clearing first keeps earlier text from prefixing the card; Return is what starts the lookup.
    box->clear();
    QTest::keyClicks(box, card);
    QTest::keyClick(box, Qt::Key_Return);
}

// Members 8001 (category 金卡, discount 8.5) and 8002 (category deleted).
void seedMembers()
{
    // The discount 8.5 is what the lookup rows expect to see for 8001.
    const qint64 gold = AddMemberCategory({.Name = QStringLiteral("金卡"), .PID = 1, .ZheKou = 8.5});
    const qint64 gone = AddMemberCategory({.Name = QStringLiteral("旧卡"), .PID = 1});
    // The name is left to AddMember's default, which the lookup rows and the POS label expect.
    AddMember({.CID = QStringLiteral("8001"), .PID = gold, .JiFen = 12.5, .ChuZhi = 100});
    AddMember({.CID = QStringLiteral("8002"), .Name = QStringLiteral("李四"), .PID = gone});
    // Deleting the category after adding 8002 leaves that member pointing at a category that no
    // longer exists.
    Exec(QStringLiteral("delete from HuiYuanFenLei where ID = :ID"), {{QStringLiteral("ID"), gone}});
}

void selectCategory(QTreeWidget *tree, const QString &name)
{
    // Matches items whose text begins with the name, at any depth of the tree; the first hit is
    // selected.
    const QList<QTreeWidgetItem *> found = tree->findItems(name, Qt::MatchStartsWith | Qt::MatchRecursive);
    // QVERIFY2 returns only from this helper, so the caller goes on even when nothing was found.
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    tree->setCurrentItem(found.first());
}

} // namespace

void tst_HuiYuanInfo::lookup_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("changedTo");   // typed into the box after the look-up, without Enter
    QTest::addColumn<QStringList>("shown");   // name, balance, points, level, discount
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("message");     // after "确定"
    QTest::addColumn<int>("result");
    // What the boxes show when no member is found: blank name, zeros, and discount 10.
    const QStringList empty = fields("|0|0|0|10");
    QTest::newRow("member found") << "8001" << QString() << fields("张三|100|12.5|金卡|8.5")
                                  << QString() << QString() << int(TForm_DialogTemplate::ResultOK);
    // A member whose category is gone shows the same level and discount as no member but is still
    // accepted.
    QTest::newRow("category gone") << "8002" << QString() << fields("李四|0|0|0|10") << QString()
                                   << QString() << int(TForm_DialogTemplate::ResultOK);
    // After a successful lookup the box is changed without Enter, so OK refuses with a message and
    // the dialog stays open with result 0.
    QTest::newRow("card changed after the look-up") << "8001" << "8002"
                                                    << fields("张三|100|12.5|金卡|8.5") << QString()
                                                    << "卡号不对，请刷卡！" << 0;
    // An unknown card is reported in Label_Info only; OK then shows no message and does not close
    // the dialog.
    QTest::newRow("unknown card") << "9999" << QString() << empty << "未找到该卡号的会员！" << QString() << 0;
    // An empty card is reported only when OK is pressed.
    QTest::newRow("no card") << "" << QString() << empty << QString() << "卡号不能为空，请刷卡！" << 0;
}

void tst_HuiYuanInfo::lookup()
{
    QFETCH(QString, card);
    QFETCH(QString, changedTo);
    QFETCH(QStringList, shown);
    QFETCH(QString, info);
    QFETCH(QString, message);
    QFETCH(int, result);
    TestShop shop;
    seedMembers();
    TForm_HuiYuanInfo form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    typeCard(&form, card);
    if (!changedTo.isEmpty()) {
        // selectAll makes the typed text replace the card, and without Return no new lookup runs,
        // so the boxes keep the first member.
        edit(&form, "LabeledEdit_CID")->selectAll();
        QTest::keyClicks(edit(&form, "LabeledEdit_CID"), changedTo);
    }
    const QStringList display{edit(&form, "LabeledEdit_Name")->text(), edit(&form, "LabeledEdit_YuE")->text(),
                              edit(&form, "LabeledEdit_JiFen")->text(), edit(&form, "LabeledEdit_JiBie")->text(),
                              edit(&form, "LabeledEdit_ZheKou")->text()};
    QCOMPARE(display, shown);
    QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Label_Info"))->text(), info);
    // Only messages raised by OK are compared.
    shop.messages().clear();
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(form.result(), result);
    // card() and memberName() are checked only when the dialog was accepted.
    if (result == TForm_DialogTemplate::ResultOK) {
        QCOMPARE(form.card(), card);
        QCOMPARE(form.memberName(), shown.first());
    }
}

void tst_HuiYuanInfo::leaving_data()
{
    QTest::addColumn<QString>("how");   // "cancel", "esc", "close"
    // Zero means no answer is queued, for the row that asks nothing.
    QTest::addColumn<int>("answer");    // to "确实要取消会员卡的使用？"
    QTest::addColumn<int>("result");
    QTest::newRow("cancel, yes") << "cancel" << 6 << int(TForm_DialogTemplate::ResultCancel);
    QTest::newRow("cancel, no") << "cancel" << 7 << 0;
    QTest::newRow("Esc, yes") << "esc" << 6 << int(TForm_DialogTemplate::ResultCancel);
    QTest::newRow("close") << "close" << 0 << int(TForm_DialogTemplate::ResultClose);
}

void tst_HuiYuanInfo::leaving()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(int, result);
    TestShop shop;
    seedMembers();
    TForm_HuiYuanInfo form;
    form.setCard(QStringLiteral("8001"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(edit(&form, "LabeledEdit_Name")->text(), QStringLiteral("张三"));   // looked up when shown
    if (answer)
        shop.messages().setNextAnswer(answer);
    if (how == QLatin1String("cancel"))
        button(&form, "BitBtn_Cancel")->click();
    else if (how == QLatin1String("esc"))
        QTest::keyClick(&form, Qt::Key_Escape);
    else
        button(&form, "BitBtn_Close")->click();
    // Cancel and Esc ask the confirm question before closing; Close never asks.
    QCOMPARE(shop.messages().contains(QStringLiteral("确实要取消会员卡的使用？")), how != QLatin1String("close"));
    QCOMPARE(form.result(), result);
    // A result of 0 means the dialog is still open.
    QCOMPARE(form.isVisible(), result == 0);
    if (result == TForm_DialogTemplate::ResultCancel)
        QVERIFY(form.card().isEmpty());
}

void tst_HuiYuanInfo::counterMemberButton()
{
    TestShop shop;
    seedMembers();
    ScopedHooks<TForm_POS::Hooks> keep(TForm_POS::hooks());
    RegisterMemberWindows();
    TForm_POS pos;
    pos.resize(1280, 800);
    pos.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pos));
    // The shop has one Sell row here, so the first row's card is the ticket's card.
    const auto ticketCard = [] { return ScalarValue(QStringLiteral("select HuiYuanKaHao from Sell")).toString(); };

    bool checked = false;
    // MemberButton waits for the dialog to close, so the steps inside it are queued with
    // WhenModal; checked proves they ran.
    WhenModal<TForm_HuiYuanInfo>(this, [&](TForm_HuiYuanInfo *form) {
        // The first opening starts with an empty card because the ticket has none yet.
        QVERIFY(edit(form, "LabeledEdit_CID")->text().isEmpty());
        typeCard(form, QStringLiteral("8001"));
        checked = true;
        button(form, "BitBtn_OK")->click();
    });
    pos.MemberButton();
    QVERIFY(checked);
    QCOMPARE(ticketCard(), QStringLiteral("8001"));
    // The bottom label shows the member's name with the card in brackets.
    QCOMPARE(pos.findChild<QLabel *>(QStringLiteral("Label_BottomInfo"))->text(), QStringLiteral("会员：张三(8001)"));

    // "关闭" keeps the card; the dialog opens on the ticket's card.
    checked = false;
    WhenModal<TForm_HuiYuanInfo>(this, [&](TForm_HuiYuanInfo *form) {
        // On the second opening the dialog already shows the category of the card on the ticket.
        QCOMPARE(edit(form, "LabeledEdit_JiBie")->text(), QStringLiteral("金卡"));
        checked = true;
        button(form, "BitBtn_Close")->click();
    });
    pos.MemberButton();
    QVERIFY(checked);
    QCOMPARE(ticketCard(), QStringLiteral("8001"));

    // "取消" with Yes takes it off the ticket.
    checked = false;
    // The queued answer is taken by the confirm question that Cancel asks.
    shop.messages().setNextAnswer(6);
    WhenModal<TForm_HuiYuanInfo>(this, [&](TForm_HuiYuanInfo *form) {
        checked = true;
        button(form, "BitBtn_Cancel")->click();
    });
    pos.MemberButton();
    QVERIFY(checked);
    QCOMPARE(ticketCard(), QString());
}

void tst_HuiYuanInfo::issueCardsInARow()
{
    TestShop shop;
    seedMembers();
    // Each issued card posts one refreshShangPin notice; two are expected at the end.
    QSignalSpy notices(AppEvents::instance(), &AppEvents::refreshShangPin);
    TForm_FaXinKa form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // With no member loaded, replacing a card and changing a password are not offered.
    QVERIFY(!button(&form, "BitBtn_HuanXinKa")->isEnabled());
    QVERIFY(!button(&form, "BitBtn_ChangePwd")->isEnabled());

    // Letters are refused in the number boxes.
    QTest::keyClick(edit(&form, "LabeledEdit_JiFen"), Qt::Key_A);
    // A letter key in a number box raises a message.
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请输入数字！"));

    const auto fill = [&](const QString &card, const QString &name) {
        edit(&form, "LabeledEdit_KaHao")->setText(card);
        edit(&form, "LabeledEdit_Name")->setText(name);
        // 12.345 is stored as 12.35, as the check at the end shows.
        edit(&form, "LabeledEdit_JiFen")->setText(QStringLiteral("12.345"));
        // Stored balance stays 0.0 for issued cards whatever this box holds.
        edit(&form, "LabeledEdit_ChuZhi")->setText(QStringLiteral("500"));
    };
    fill(QStringLiteral("8101"), QStringLiteral("王五"));
    button(&form, "BitBtn_OK")->click();
    // Without a chosen category the first OK is refused.
    QCOMPARE(shop.messages().lastText(), QStringLiteral("请选择会员所在分类！"));

    selectCategory(form.TreeView_FenLei, QStringLiteral("金卡"));
    // Selecting a tree item writes its name into the category box.
    QCOMPARE(edit(&form, "LabeledEdit_PID")->text(), QStringLiteral("金卡"));
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("会员信息添加成功，如果需要可以继续添加"));
    // After an issue the dialog stays open and clears the card and category boxes for the next
    // card.
    QVERIFY(form.isVisible());
    QVERIFY(edit(&form, "LabeledEdit_KaHao")->text().isEmpty());
    QVERIFY(edit(&form, "LabeledEdit_PID")->text().isEmpty());

    // The next card goes to the same category without choosing it again.
    fill(QStringLiteral("8102"), QStringLiteral("赵六"));
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("会员信息添加成功，如果需要可以继续添加"));
    // A number already held is refused and selected for retyping.
    fill(QStringLiteral("8101"), QStringLiteral("钱七"));
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("该卡号已经重复，请换卡！"));
    // The refused number is left selected so typing replaces it.
    QCOMPARE(edit(&form, "LabeledEdit_KaHao")->selectedText(), QStringLiteral("8101"));

    // Three members in the gold category: the seeded 8001 plus 8101 and 8102; the refused
    // duplicate added none.
    QCOMPARE(RowCount(QStringLiteral("HuiYuan"), QStringLiteral("PID = (select ID from HuiYuanFenLei where Name = '金卡')")),
             3);
    const QVariantMap issued = FirstRow(QStringLiteral("select * from HuiYuan where CID = '8102'"));
    QCOMPARE(issued.value(QStringLiteral("JiFen")).toDouble(), 12.35);
    QCOMPARE(issued.value(QStringLiteral("ChuZhi")).toDouble(), 0.0);
    // A newly issued card opens with the shop's default password.
    QVERIFY(CardPassword::checkCard(Db::connection(), QStringLiteral("8102"), QStringLiteral("315926")));
    // The notices are posted: they arrive once the event loop runs.
    QTRY_COMPARE(notices.count(), 2);

    // A known card number entered with Enter turns the dialog into an edit of that member.
    QLineEdit *card = edit(&form, "LabeledEdit_KaHao");
    card->clear();
    card->setFocus();
    QTest::keyClicks(card, QStringLiteral("8001"));
    QTest::keyClick(card, Qt::Key_Return);
    QCOMPARE(edit(&form, "LabeledEdit_Name")->text(), QStringLiteral("张三"));
    QCOMPARE(edit(&form, "LabeledEdit_ChuZhi")->text(), QStringLiteral("100"));
    // In edit mode points can no longer be typed in this dialog.
    QVERIFY(edit(&form, "LabeledEdit_JiFen")->isReadOnly());
    QVERIFY(button(&form, "BitBtn_HuanXinKa")->isEnabled());
    // A positive memberId marks the dialog as editing an existing member.
    QVERIFY(form.memberId() > 0);
    edit(&form, "LabeledEdit_Name")->setText(QStringLiteral("张三丰"));
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("会员信息更新成功！"));
    // An update closes the dialog with ResultOK, unlike an issue, which keeps it open.
    QCOMPARE(form.result(), int(TForm_DialogTemplate::ResultOK));
    QCOMPARE(RowCount(QStringLiteral("HuiYuan"), QStringLiteral("CID = '8001' and Name = '张三丰'")), 1);
}

void tst_HuiYuanInfo::editReplaceCardAndPassword()
{
    TestShop shop;
    seedMembers();
    const qint64 id = ScalarValue(QStringLiteral("select ID from HuiYuan where CID = '8001'")).toLongLong();
    // Given a member id and card, the dialog opens on that member in edit mode.
    TForm_FaXinKa form(id, QStringLiteral("8001"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(edit(&form, "LabeledEdit_Name")->text(), QStringLiteral("张三"));
    QCOMPARE(edit(&form, "LabeledEdit_JiFen")->text(), QStringLiteral("12.5"));
    QCOMPARE(edit(&form, "LabeledEdit_ChuZhi")->text(), QStringLiteral("100"));
    QCOMPARE(edit(&form, "LabeledEdit_PID")->text(), QStringLiteral("金卡"));
    QVERIFY(edit(&form, "LabeledEdit_JiFen")->isReadOnly());

    // A number another member holds is refused; a free one is taken.
    edit(&form, "LabeledEdit_KaHao")->setText(QStringLiteral("8002"));
    // Replacing with a number another member holds is refused.
    button(&form, "BitBtn_HuanXinKa")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("该卡号已经重复，请换卡！"));
    edit(&form, "LabeledEdit_KaHao")->setText(QStringLiteral("8201"));
    button(&form, "BitBtn_HuanXinKa")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("换新卡成功！"));
    // The same row, found by id, now carries the new card number.
    QCOMPARE(ScalarValue(QStringLiteral("select CID from HuiYuan where ID = :ID"), {{QStringLiteral("ID"), id}}).toString(),
             QStringLiteral("8201"));

    QTest::keyClicks(edit(&form, "LabeledEdit_Pwd"), QStringLiteral("2468"));
    button(&form, "BitBtn_ChangePwd")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("密码修改成功！"));
    // The new password works under the new card number.
    QVERIFY(CardPassword::checkCard(Db::connection(), QStringLiteral("8201"), QStringLiteral("2468")));

    edit(&form, "LabeledEdit_Mobile")->setText(QStringLiteral("13700000000"));
    button(&form, "BitBtn_OK")->click();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("会员信息更新成功！"));
    QCOMPARE(form.result(), int(TForm_DialogTemplate::ResultOK));
    // OK saves the changed mobile number on the same member row.
    QCOMPARE(ScalarValue(QStringLiteral("select Mobile from HuiYuan where ID = :ID"), {{QStringLiteral("ID"), id}})
                 .toString(),
             QStringLiteral("13700000000"));
}

QTEST_MAIN(tst_HuiYuanInfo)
#include "tst_huiyuaninfo.moc"
