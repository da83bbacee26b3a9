/*
 * Tests the employee helpers and TForm_YuanGongManager against a TestShop database. The tree holds
 * one top-level item with one child per employee; employeeItem and treeNames walk those children.
 * Employees::AddingMode() is shared state: selecting an employee switches it off and loads that
 * employee's fields, while Add and Delete switch it back on. Save inserts in adding mode and
 * updates the selected employee otherwise. The tests set the mode before building a form because
 * the form reads it.
 */
#include "AppGlobals.h"
#include "Clock.h"
#include "Database.h"
#include "Employees.h"
#include "TestFixture.h"
#include "Unit_YuanGongManager.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Returns nullptr when the tree has no root or no child with that text, and
// setCurrentItem(nullptr) then selects nothing.
QTreeWidgetItem *employeeItem(TForm_YuanGongManager &form, const QString &name)
{
    QTreeWidgetItem *root = form.TreeView_YuanGong->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == name)
            return root->child(i);
    return nullptr;
}

// Child names in tree order; the root's own text is left out.
QStringList treeNames(TForm_YuanGongManager &form)
{
    QStringList names;
    QTreeWidgetItem *root = form.TreeView_YuanGong->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        names << root->child(i)->text(0);
    return names;
}

} // namespace

class tst_Employees : public QObject
{
    Q_OBJECT

private slots:
    void idCardWarning_data();
    void idCardWarning();
    void saveWithOnlyNameThenEdit();
    void refusals_data();
    void refusals();
    void addKeepsSexAndStaysAdding();
    void saveInEditingWithoutNodeOnlyReloads();
    void deleteRootAsksNothing();
    void deleteRecordsAndLogs();
    void modeOutlivesTheWindow();
};

// An 18-character number needs a correct final check character, in either case of x. A 15-digit
// all-digit number passes, a wrong length or a misplaced letter is warned about, and an empty
// field is not.
void tst_Employees::idCardWarning_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("warned");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("valid, digit check") << QStringLiteral("11010519491231002X") << false;
    QTest::newRow("valid, lower-case x") << QStringLiteral("11010519491231002x") << false;
    QTest::newRow("valid, digit") << QStringLiteral("440524188001010014") << false;
    QTest::newRow("wrong check digit") << QStringLiteral("110105194912310021") << true;
    QTest::newRow("too short") << QStringLiteral("11010519491231") << true;
    QTest::newRow("too long") << QStringLiteral("11010519491231002X1") << true;
    QTest::newRow("letter inside") << QStringLiteral("1101051949A231002X") << true;
    QTest::newRow("old 15 digits") << QStringLiteral("110105491231002") << false;
    QTest::newRow("old with letter") << QStringLiteral("11010549123100X") << true;
}

void tst_Employees::idCardWarning()
{
    QFETCH(QString, number);
    QFETCH(bool, warned);
    // An empty warning text means the number was accepted.
    QCOMPARE(!Employees::IdCardWarning(number).isEmpty(), warned);
}

// Saving trims the name and takes Sex from the radio buttons. The blank optional columns compare
// equal to an empty QString, and after saving the name field is cleared for the next entry.
void tst_Employees::saveWithOnlyNameThenEdit()
{
    TestShop shop;
    Employees::AddingMode() = true;
    TForm_YuanGongManager form;
    form.RadioButton_Woman->setChecked(true);
    form.Edit_Name->setText(QStringLiteral("  小红 "));
    form.ToolButton_SaveClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("用户添加成功！"));
    QVariantMap row = FirstRow(QStringLiteral("select * from YuanGong"));
    QCOMPARE(row.value(QStringLiteral("Name")).toString(), QStringLiteral("小红"));
    QCOMPARE(row.value(QStringLiteral("Sex")).toString(), QStringLiteral("女"));
    for (const char *column : {"Phone", "QQ", "ShenFenZhengHao", "Email", "BeiZhu"})
        QCOMPARE(row.value(QLatin1String(column)), QVariant(QString()));
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);
    QVERIFY(form.Edit_Name->text().isEmpty());   // ready for the next one
    QCOMPARE(treeNames(form), QStringList{QStringLiteral("小红")});

    // Select, rename, save: Flag -1 and the new name in the reloaded tree.
    form.TreeView_YuanGong->setCurrentItem(employeeItem(form, QStringLiteral("小红")));
    QCOMPARE(form.Edit_Name->text(), QStringLiteral("小红"));
    QVERIFY(!Employees::AddingMode());
    form.Edit_Name->setText(QStringLiteral("小红红"));
    form.Edit_Phone->setText(QStringLiteral(" 13900000000 "));
    form.ToolButton_SaveClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("用户信息更新成功！"));
    row = FirstRow(QStringLiteral("select * from YuanGong"));
    QCOMPARE(row.value(QStringLiteral("Name")).toString(), QStringLiteral("小红红"));
    QCOMPARE(row.value(QStringLiteral("Phone")).toString(), QStringLiteral("13900000000"));
    // An update sets Flag to -1, as ZhangWu does.
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), -1);
    QCOMPARE(treeNames(form), QStringList{QStringLiteral("小红红")});
    QCOMPARE(form.TreeView_YuanGong->currentItem(), nullptr);   // no node selected after the reload
    // Exactly one "added" log row confirms that the update wrote none.
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu like '添加员工%'")), 1);   // updates not logged
}

// The remark limit shows up only as "255" in the message, so that is all the test checks.
void tst_Employees::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank name") << QStringLiteral("   ") << QString() << QStringLiteral("请填写用户登录名！");
    QTest::newRow("remark too long") << QStringLiteral("小红") << QString(256, QLatin1Char('x'))
                                     << QStringLiteral("255");
}

void tst_Employees::refusals()
{
    QFETCH(QString, name);
    QFETCH(QString, remark);
    QFETCH(QString, message);
    TestShop shop;
    Employees::AddingMode() = true;
    TForm_YuanGongManager form;
    form.Edit_Name->setText(name);
    form.Memo_BeiZhu->setPlainText(remark);
    form.ToolButton_SaveClick();
    QVERIFY2(shop.messages().lastText().contains(message), qPrintable(shop.messages().lastText()));
    QCOMPARE(RowCount(QStringLiteral("YuanGong")), 0);
    // After a refusal the typed values stay, so the user can correct them.
    QCOMPARE(form.Edit_Name->text(), name);   // the fields stay
}

// Add clears the text fields but keeps the chosen sex, and puts the form in adding mode.
void tst_Employees::addKeepsSexAndStaysAdding()
{
    TestShop shop;
    TForm_YuanGongManager form;
    form.RadioButton_Woman->setChecked(true);
    form.Edit_Name->setText(QStringLiteral("x"));
    form.Edit_Email->setText(QStringLiteral("a@b.c"));
    form.ToolButton_AddClick();
    QVERIFY(form.RadioButton_Woman->isChecked());
    QVERIFY(form.Edit_Name->text().isEmpty());
    QVERIFY(form.Edit_Email->text().isEmpty());
    QVERIFY(Employees::AddingMode());
}

// In editing mode with no employee selected, save changes no row, shows no message and leaves the
// typed name in place.
void tst_Employees::saveInEditingWithoutNodeOnlyReloads()
{
    TestShop shop;
    Employees::Employee employee;
    employee.Name = QStringLiteral("老张");
    QCOMPARE(Employees::Add(employee), QString());
    Employees::AddingMode() = false;
    TForm_YuanGongManager form;
    form.Edit_Name->setText(QStringLiteral("新名字"));
    form.ToolButton_SaveClick();
    QCOMPARE(ScalarValue(QStringLiteral("select Name from YuanGong")).toString(), QStringLiteral("老张"));
    QCOMPARE(RowCount(QStringLiteral("YuanGong")), 1);
    QVERIFY(shop.messages().texts().isEmpty());
    QCOMPARE(form.Edit_Name->text(), QStringLiteral("新名字"));
}

// Selecting the root and deleting asks nothing and deletes nothing, and the form falls back to
// adding mode.
void tst_Employees::deleteRootAsksNothing()
{
    TestShop shop;
    Employees::Employee employee;
    employee.Name = QStringLiteral("老张");
    QCOMPARE(Employees::Add(employee), QString());
    TForm_YuanGongManager form;
    form.TreeView_YuanGong->setCurrentItem(form.TreeView_YuanGong->topLevelItem(0));
    form.ToolButton_DeleteClick();
    QVERIFY(shop.messages().texts().isEmpty());
    QCOMPARE(RowCount(QStringLiteral("YuanGong")), 1);
    QVERIFY(Employees::AddingMode());
}

// Answering 7 keeps both employees. Answering 6 deletes the selected one, writes a DeleteRecord
// row with the table name and the bare ID, logs the name and operator, reloads the tree and
// returns to adding mode.
void tst_Employees::deleteRecordsAndLogs()
{
    TestShop shop;
    for (const char *name : {"甲", "乙"}) {
        Employees::Employee employee;
        employee.Name = QString::fromUtf8(name);
        QCOMPARE(Employees::Add(employee), QString());
    }
    const qint64 id = ScalarValue(QStringLiteral("select ID from YuanGong where Name = '甲'")).toLongLong();
    TForm_YuanGongManager form;
    form.TreeView_YuanGong->setCurrentItem(employeeItem(form, QStringLiteral("甲")));
    shop.messages().setNextAnswer(7);
    form.ToolButton_DeleteClick();
    QCOMPARE(RowCount(QStringLiteral("YuanGong")), 2);
    shop.messages().setNextAnswer(6);
    form.ToolButton_DeleteClick();
    QCOMPARE(shop.messages().lastText(), QStringLiteral("删除成功！"));
    QCOMPARE(RowCount(QStringLiteral("YuanGong")), 1);
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord")), 1);
    const QVariantMap record = FirstRow(QStringLiteral("select * from DeleteRecord"));
    QCOMPARE(record.value(QStringLiteral("TabName")).toString(), QStringLiteral("YuanGong"));
    QCOMPARE(record.value(QStringLiteral("IDs")).toString(), QString::number(id));
    QCOMPARE(ScalarValue(QStringLiteral("select MiaoShu from RiZhi order by ID desc limit 1")).toString(),
             QStringLiteral("删除员工，员工姓名：甲 操作人：") + App().CurrentUser.UserName);
    QCOMPARE(treeNames(form), QStringList{QStringLiteral("乙")});
    QVERIFY(Employees::AddingMode());
}

// Editing mode set in one window is still set when another window opens, and that window starts
// with an empty name field.
void tst_Employees::modeOutlivesTheWindow()
{
    TestShop shop;
    Employees::Employee employee;
    employee.Name = QStringLiteral("老张");
    QCOMPARE(Employees::Add(employee), QString());
    {
        TForm_YuanGongManager form;
        form.TreeView_YuanGong->setCurrentItem(employeeItem(form, QStringLiteral("老张")));
        QVERIFY(!Employees::AddingMode());
    }
    TForm_YuanGongManager again;
    QVERIFY(!Employees::AddingMode());
    QVERIFY(again.Edit_Name->text().isEmpty());
}

QTEST_MAIN(tst_Employees)
#include "tst_employees.moc"
