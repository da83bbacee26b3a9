/*
 * Drives the user window and the change-password dialog through their named child widgets, then
 * checks both the widgets and the database rows that the shop fixture holds. Each test gets a
 * fresh TestShop in init. That shop already holds one built-in account named "管理员" with ID 1, so
 * tests that need more users add them with AddUser before calling openWindow. openWindow fills
 * m_users and m_rights, and the lookup helpers then search those two trees. The shop's scripted
 * message box records every message the code under test shows, so tests compare the texts and can
 * set the answer to a question in advance.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Database.h"
#include "TestFixture.h"
#include "Unit_ChangePwd.h"
#include "Unit_UserManager.h"
#include "Users.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

// The user window and the change-password dialog, driven through their controls.
class tst_UserManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layout();
    void selectingUserSetsMarks_data();
    void selectingUserSetsMarks();
    void saveBuildsStringFromMarks_data();
    void saveBuildsStringFromMarks();
    void addStateInsertsNewUser();
    void emptyNameIsRefused_data();
    void emptyNameIsRefused();
    void builtInAccountIsNotDeleted();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void enterMovesToNextControl();
    void droppedNodeMovesAndKeepsMarks();
    void changePassword_data();
    void changePassword();

private:
    // Builds and shows a new window each call and waits until it is active, so that focus checks
    // and key clicks reach it; a window that never becomes active only produces a warning.
    TForm_UserManager *openWindow();
    QTreeWidgetItem *userItem(const QString &name) const;
    QTreeWidgetItem *permissionItem(int code) const;
    void selectUser(const QString &name);
    // Both helpers look up a child by object name; click() runs the tool button's click without
    // any mouse events.
    QLineEdit *edit(const char *name) const { return m_window->findChild<QLineEdit *>(QLatin1String(name)); }
    void click(const char *name) { m_window->findChild<QToolButton *>(QLatin1String(name))->click(); }

    // Replaced in every init; cleanup destroys the window below before this shop.
    std::unique_ptr<TestShop> m_shop;
    std::unique_ptr<TForm_UserManager> m_window;
    // Not owned: these are children of m_window, valid only from openWindow until the window is
    // reset.
    QTreeWidget *m_users = nullptr;
    QTreeWidget *m_rights = nullptr;
};

void tst_UserManager::init()
{
    m_shop = std::make_unique<TestShop>();
}

void tst_UserManager::cleanup()
{
    // The window goes first, so no widget outlives the shop it was opened on.
    m_window.reset();
    m_shop.reset();
}

TForm_UserManager *tst_UserManager::openWindow()
{
    m_window = std::make_unique<TForm_UserManager>();
    m_window->show();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("user window not active");
    m_users = m_window->findChild<QTreeWidget *>(QStringLiteral("TreeView_FenLei"));
    m_rights = m_window->findChild<QTreeWidget *>(QStringLiteral("RzCheckTree_QuanXian"));
    return m_window.get();
}

QTreeWidgetItem *tst_UserManager::userItem(const QString &name) const
{
    // Exact text, searched recursively, so users under the root are found; returns the first hit
    // or nullptr when none matches.
    const QList<QTreeWidgetItem *> found = m_users->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QTreeWidgetItem *tst_UserManager::permissionItem(int code) const
{
    for (QTreeWidgetItemIterator it(m_rights); *it; ++it) {
        // A null QVariant converts to 0, so the null check stops items without a code from
        // matching code 0; the iterator walks in pre-order, so the first match in tree order wins.
        const QVariant value = (*it)->data(0, TForm_UserManager::CodeRole);
        if (!value.isNull() && value.toInt() == code)
            return *it;
    }
    return nullptr;
}

void tst_UserManager::selectUser(const QString &name)
{
    QTreeWidgetItem *item = userItem(name);
    QVERIFY2(item, qPrintable(name));
    // Making the item current is enough to load that user into the form; no click is needed.
    m_users->setCurrentItem(item);
}

void tst_UserManager::layout()
{
    AddUser({.Name = QStringLiteral("收银员")});
    openWindow();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("用户管理"));
    QCOMPARE(m_users->topLevelItemCount(), 1);
    QTreeWidgetItem *root = m_users->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("用户列表"));
    QVERIFY(root->isExpanded());
    // The added user plus the built-in account gives two children, with the built-in account
    // listed first.
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("管理员"));
    auto *pages = m_window->findChild<QTabWidget *>(QStringLiteral("PageControl_User"));
    QCOMPARE(pages->tabText(0), QStringLiteral("用户基本信息"));
    QCOMPARE(pages->tabText(1), QStringLiteral("用户权限分配"));
    QCOMPARE(m_rights->topLevelItem(0)->text(0), QStringLiteral("系统管理"));
    // The group holding code 69 starts expanded.
    QVERIFY(permissionItem(69)->parent()->isExpanded());
    QStringList captions;
    for (const char *name : {"ToolButton_Add", "ToolButton_Save", "ToolButton_Delete", "ToolButton_Refresh", "ToolButton_Quit"})
        captions << m_window->findChild<QToolButton *>(QLatin1String(name))->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("添加"), QStringLiteral("保存"), QStringLiteral("删除"),
                                    QStringLiteral("刷新"), QStringLiteral("退出")}));
    // A window just opened, with no user selected, is ready to add.
    QCOMPARE(m_window->state(), TForm_UserManager::State::Add);

    // Quit hides the window; the object lives on in m_window until cleanup.
    click("ToolButton_Quit");
    QVERIFY(!m_window->isVisible());
}

void tst_UserManager::selectingUserSetsMarks_data()
{
    // Seeded tree: group 1 holds 2, 3, 4, 71, 0, 28; group 16 holds 69, 29, 10, …
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QList<int>>("partial");
    QTest::addColumn<QList<int>>("unchecked");
    // Worked case: "_2_3_" ticks 2 and 3, and group 1, with both ticked and clear children, shows
    // partially checked; its other children and group 16 stay clear.
    QTest::newRow("two of a group") << "_2_3_" << QList<int>{2, 3} << QList<int>{1} << QList<int>{4, 71, 0, 16, 10};
    // "_10_" ticks 10 and half-ticks its group 16 but leaves 1 clear, so a code never matches
    // inside a longer one.
    QTest::newRow("10 is not 1") << "_10_" << QList<int>{10} << QList<int>{16} << QList<int>{1, 0, 2, 69};
    // A group's mark follows its children only, so the group code on its own ticks nothing.
    QTest::newRow("group code alone grants nothing") << "_1_" << QList<int>{} << QList<int>{}
                                                     << QList<int>{1, 2, 3, 4, 71, 0, 28};
    QTest::newRow("whole group") << "_1_2_3_4_71_0_28_" << QList<int>{1, 2, 28} << QList<int>{} << QList<int>{16};
    // Listing every child of group 1 ticks the group even though code 1 is absent from the string.
    QTest::newRow("children without the group code") << "_2_3_4_71_0_28_" << QList<int>{1, 0} << QList<int>{}
                                                     << QList<int>{16, 69};
    QTest::newRow("nothing") << "_" << QList<int>{} << QList<int>{} << QList<int>{1, 0, 2, 16, 69};
}

void tst_UserManager::selectingUserSetsMarks()
{
    QFETCH(QString, permissions);
    QFETCH(QList<int>, checked);
    QFETCH(QList<int>, partial);
    QFETCH(QList<int>, unchecked);
    AddUser({.Name = QStringLiteral("甲"), .QuanXian = permissions});
    // 乙 holds every code of both groups, so any of its marks left on the tree would break the
    // unchecked lists for 甲.
    AddUser({.Name = QStringLiteral("乙"), .QuanXian = QStringLiteral("_1_2_3_4_71_0_28_16_69_29_10_")});
    // AddUser here passes only name and rights, so the phone is set by SQL.
    Exec(QStringLiteral("update Users set Phone = '13800000001' where Name = '甲'"));
    openWindow();
    // The other user first: its marks must not survive the change.
    selectUser(QStringLiteral("乙"));
    selectUser(QStringLiteral("甲"));

    QCOMPARE(m_window->state(), TForm_UserManager::State::Edit);
    QCOMPARE(edit("LabeledEdit_Name")->text(), QStringLiteral("甲"));
    QCOMPARE(edit("LabeledEdit_Phone")->text(), QStringLiteral("13800000001"));
    for (int code : checked)
        QVERIFY2(permissionItem(code)->checkState(0) == Qt::Checked, qPrintable(QString::number(code)));
    for (int code : partial)
        QVERIFY2(permissionItem(code)->checkState(0) == Qt::PartiallyChecked, qPrintable(QString::number(code)));
    for (int code : unchecked)
        QVERIFY2(permissionItem(code)->checkState(0) == Qt::Unchecked, qPrintable(QString::number(code)));

    // The root clears the fields and the marks and returns to add state.
    m_users->setCurrentItem(m_users->topLevelItem(0));
    QCOMPARE(m_window->state(), TForm_UserManager::State::Add);
    QVERIFY(edit("LabeledEdit_Name")->text().isEmpty());
    // With nothing ticked, CheckedPermissions gives "_".
    QCOMPARE(m_window->CheckedPermissions(), QStringLiteral("_"));
}

void tst_UserManager::saveBuildsStringFromMarks_data()
{
    QTest::addColumn<QList<int>>("check");   // nodes the user ticks
    QTest::addColumn<QString>("expected");
    // Ticking leaves 2 and 10 half-ticks groups 1 and 16, and every ticked or half-ticked node
    // adds its code in tree order: "_1_2_16_10_".
    QTest::newRow("two leaves") << QList<int>{2, 10} << "_1_2_16_10_";
    // Ticking group 33 ticks all its children, so the group code comes first, followed by 27, 44,
    // 45 and 46.
    QTest::newRow("a whole group") << QList<int>{33} << "_33_27_44_45_46_";
    QTest::newRow("nothing") << QList<int>{} << "_";
}

void tst_UserManager::saveBuildsStringFromMarks()
{
    QFETCH(QList<int>, check);
    QFETCH(QString, expected);
    const qint64 id = AddUser({.Name = QStringLiteral("甲"), .QuanXian = QStringLiteral("_")});
    openWindow();
    selectUser(QStringLiteral("甲"));
    for (int code : check)
        permissionItem(code)->setCheckState(0, Qt::Checked);
    edit("LabeledEdit_QQ")->setText(QStringLiteral("12345"));
    click("ToolButton_Save");

    QCOMPARE(m_shop->messages().texts(), QStringList{QStringLiteral("用户信息更新成功！")});
    const QVariantMap row = FirstRow(QStringLiteral("select * from Users where ID = :ID"), {{QStringLiteral("ID"), id}});
    QCOMPARE(row.value(QStringLiteral("QuanXian")).toString(), expected);
    QCOMPARE(row.value(QStringLiteral("QQ")).toString(), QStringLiteral("12345"));
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), -1);
    // After the refresh the same user is shown again, with the saved marks.
    QCOMPARE(m_window->state(), TForm_UserManager::State::Edit);
    QCOMPARE(m_users->currentItem()->text(0), QStringLiteral("甲"));
    QCOMPARE(m_window->CheckedPermissions(), expected);
}

void tst_UserManager::addStateInsertsNewUser()
{
    openWindow();
    selectUser(QStringLiteral("管理员"));
    // Add clears the fields and the marks left by the selected user, then puts focus in the name
    // box.
    click("ToolButton_Add");
    QCOMPARE(m_window->state(), TForm_UserManager::State::Add);
    QVERIFY(edit("LabeledEdit_Name")->text().isEmpty());
    QCOMPARE(m_window->CheckedPermissions(), QStringLiteral("_"));
    QCOMPARE(QApplication::focusWidget(), edit("LabeledEdit_Name"));

    // The padded name is stored trimmed, as the later lookup by "夜班" shows.
    edit("LabeledEdit_Name")->setText(QStringLiteral(" 夜班 "));
    edit("LabeledEdit_EMail")->setText(QStringLiteral("night@shop.test"));
    permissionItem(69)->setCheckState(0, Qt::Checked);
    click("ToolButton_Save");

    QCOMPARE(m_shop->messages().texts(), QStringList{QStringLiteral("用户添加成功！")});
    const QVariantMap row = FirstRow(QStringLiteral("select * from Users where Name = :Name"),
                                     {{QStringLiteral("Name"), QStringLiteral("夜班")}});
    // Ticking only 69 half-ticks its group 16, which gives "_16_69_".
    QCOMPARE(row.value(QStringLiteral("QuanXian")).toString(), QStringLiteral("_16_69_"));
    QCOMPARE(row.value(QStringLiteral("Email")).toString(), QStringLiteral("night@shop.test"));
    // Exactly one log row records the addition, naming the new user and the logged-in operator.
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = :M"),
                      {{QStringLiteral("M"), QStringLiteral("添加用户，用户姓名：夜班 操作人：管理员")}}),
             1);
    QVERIFY(userItem(QStringLiteral("夜班")));
    // Ready for the next user.
    QCOMPARE(m_window->state(), TForm_UserManager::State::Add);
    QVERIFY(edit("LabeledEdit_Name")->text().isEmpty());
    QVERIFY(edit("LabeledEdit_EMail")->text().isEmpty());
    // The new user is saved without a password, so an empty one logs in.
    QCOMPARE(CheckLogin(QStringLiteral("夜班"), QString()).outcome, LoginOutcome::Ok);
}

void tst_UserManager::emptyNameIsRefused_data()
{
    QTest::addColumn<bool>("editing");
    QTest::newRow("add") << false;
    QTest::newRow("edit") << true;
}

void tst_UserManager::emptyNameIsRefused()
{
    QFETCH(bool, editing);
    openWindow();
    if (editing)
        selectUser(QStringLiteral("管理员"));
    auto *pages = m_window->findChild<QTabWidget *>(QStringLiteral("PageControl_User"));
    // The test starts on the second page so that the refusal can be seen switching back to the
    // first.
    pages->setCurrentIndex(1);
    // A name of spaces only counts as empty.
    edit("LabeledEdit_Name")->setText(QStringLiteral("   "));
    click("ToolButton_Save");
    QCOMPARE(m_shop->messages().texts(), QStringList{QStringLiteral("请填写用户登录名！")});
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), edit("LabeledEdit_Name"));
    // No row was added, and the built-in account at ID 1 kept its name.
    QCOMPARE(RowCount(QStringLiteral("Users")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select Name from Users where ID = 1")).toString(), QStringLiteral("管理员"));
}

void tst_UserManager::builtInAccountIsNotDeleted()
{
    openWindow();
    selectUser(QStringLiteral("管理员"));
    click("ToolButton_Delete");
    // Refused before any question.
    QCOMPARE(m_shop->messages().texts(), QStringList{QStringLiteral("内置帐户不能删除！")});
    QVERIFY(userItem(QStringLiteral("管理员")));
    QCOMPARE(RowCount(QStringLiteral("Users")), 1);

    // Without a user selected there is nothing to delete.
    m_shop->messages().clear();
    // With the root current there is no user, so Delete shows nothing and removes nothing.
    m_users->setCurrentItem(m_users->topLevelItem(0));
    click("ToolButton_Delete");
    QVERIFY(m_shop->messages().texts().isEmpty());
    QCOMPARE(RowCount(QStringLiteral("Users")), 1);
}

void tst_UserManager::deleteAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    // The scripted answer to the delete question; the row names say which value lets the deletion
    // go ahead.
    QTest::newRow("yes") << 6 << true;
    QTest::newRow("no") << 7 << false;
}

void tst_UserManager::deleteAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    const qint64 id = AddUser({.Name = QStringLiteral("临时工")});
    openWindow();
    selectUser(QStringLiteral("临时工"));
    m_shop->messages().setNextAnswer(answer);
    click("ToolButton_Delete");

    const QList<MessageRequest> &shown = m_shop->messages().shown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first().text, QStringLiteral("确定要删除该记录？"));
    QCOMPARE(shown.first().buttons, 1);
    QCOMPARE(shown.first().picture, 1);
    QCOMPARE(RowCount(QStringLiteral("Users"), QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), id}}), deleted ? 0 : 1);
    QCOMPARE(userItem(QStringLiteral("临时工")) == nullptr, deleted);
    if (deleted) {
        QCOMPARE(m_shop->messages().lastText(), QStringLiteral("删除成功！"));
        // A deletion also leaves one DeleteRecord row that names the table and holds the ID
        // followed by a comma; for example, ID 2 gives "2,".
        QCOMPARE(RowCount(QStringLiteral("DeleteRecord"), QStringLiteral("TabName = 'Users' and IDs = :IDs"),
                          {{QStringLiteral("IDs"), QString(QString::number(id) + QLatin1Char(','))}}),
                 1);
        QCOMPARE(m_window->state(), TForm_UserManager::State::Add);
    } else {
        // Declined: only the question was shown, and the user stays loaded in edit state.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(m_window->state(), TForm_UserManager::State::Edit);
    }
}

void tst_UserManager::enterMovesToNextControl()
{
    openWindow();
    edit("LabeledEdit_Name")->setFocus();
    // Return in the name box moves focus on to the phone box.
    QTest::keyClick(edit("LabeledEdit_Name"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), edit("LabeledEdit_Phone"));
    edit("LabeledEdit_EMail")->setFocus();
    // Keypad Enter acts like Return, here moving from EMail to the memo.
    QTest::keyClick(edit("LabeledEdit_EMail"), Qt::Key_Enter, Qt::KeypadModifier);
    auto *memo = m_window->findChild<QPlainTextEdit *>(QStringLiteral("Memo_BeiZhu"));
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClicks(memo, QStringLiteral("ab"));
    // In the memo, Shift+Return inserts a line break, while plain Return leaves the memo without
    // adding one, so the text ends as "ab\nc".
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(memo, QStringLiteral("c"));
    QTest::keyClick(memo, Qt::Key_Return);
    QVERIFY(QApplication::focusWidget() != memo);
    QCOMPARE(memo->toPlainText(), QStringLiteral("ab\nc"));
}

void tst_UserManager::droppedNodeMovesAndKeepsMarks()
{
    openWindow();
    // Ticking 2 and 69 half-ticks groups 1 and 16, so the captured marks read "_1_2_16_69_".
    permissionItem(2)->setCheckState(0, Qt::Checked);
    permissionItem(69)->setCheckState(0, Qt::Checked);
    const QString marks = m_window->CheckedPermissions();

    // Into its own subtree: nothing happens.
    m_window->RzCheckTree_QuanXianDragDrop(QStringLiteral("1"), QStringLiteral("2"));
    QCOMPARE(permissionItem(2)->parent(), permissionItem(1));
    QCOMPARE(ScalarValue(QStringLiteral("select PID from QuanXian where ID = 1")).toInt(), 0);

    // "用户管理" (ID 3) under "销售收银" (ID 11, code 69).
    m_window->RzCheckTree_QuanXianDragDrop(QStringLiteral("3"), QStringLiteral("11"));
    // The move is written to the PID column and mirrored in the tree, with the target expanded and
    // the moved node made current.
    QCOMPARE(ScalarValue(QStringLiteral("select PID from QuanXian where ID = 3")).toInt(), 11);
    QCOMPARE(permissionItem(3)->parent(), permissionItem(69));
    QVERIFY(permissionItem(69)->isExpanded());
    QCOMPARE(m_rights->currentItem(), permissionItem(3));
    QCOMPARE(permissionItem(2)->checkState(0), Qt::Checked);
    // 69 now is a group with one unticked child.
    QCOMPARE(permissionItem(3)->checkState(0), Qt::Unchecked);
    // Once 69 counts as unticked, group 16 has no ticked child and drops out as well, leaving
    // "_1_2_"; code 2 keeps its tick.
    QCOMPARE(m_window->CheckedPermissions(), QStringLiteral("_1_2_"));
    QCOMPARE(marks, QStringLiteral("_1_2_16_69_"));
}

void tst_UserManager::changePassword_data()
{
    QTest::addColumn<QString>("oldPwd");
    QTest::addColumn<QString>("newPwd");
    QTest::addColumn<QString>("newPwd2");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("newCleared");
    // The seeded account's old password is empty; on a mismatch both new boxes are cleared and
    // focus goes back to the first.
    QTest::newRow("mismatch") << "" << "abc" << "abd" << "两次输入的新密码不一致,请重新输入！" << false << true;
    // A wrong old password leaves the typed new passwords in place.
    QTest::newRow("wrong old password") << "nope" << "abc" << "abc" << "密码错误！" << false << false;
    QTest::newRow("success") << "" << "abc" << "abc" << "密码修改成功！" << true << false;
}

void tst_UserManager::changePassword()
{
    QFETCH(QString, oldPwd);
    QFETCH(QString, newPwd);
    QFETCH(QString, newPwd2);
    QFETCH(QString, message);
    QFETCH(bool, closed);
    QFETCH(bool, newCleared);
    const std::unique_ptr<TForm_ChangePwd> dialog = std::make_unique<TForm_ChangePwd>();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("修改密码"));
    // The dialog must stay on top and hide the repeated password.
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    auto *oldEdit = dialog->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_OldPwd"));
    auto *newEdit = dialog->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_NewPwd"));
    auto *newEdit2 = dialog->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_NewPwd2"));
    QCOMPARE(newEdit2->echoMode(), QLineEdit::Password);

    // Typed as a user would: Enter moves on, and Enter in the last box confirms.
    oldEdit->setFocus();
    QTest::keyClicks(oldEdit, oldPwd);
    // Return moves through the three boxes in order; in the last box it confirms instead.
    QTest::keyClick(oldEdit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), newEdit);
    QTest::keyClicks(newEdit, newPwd);
    QTest::keyClick(newEdit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), newEdit2);
    QTest::keyClicks(newEdit2, newPwd2);
    QTest::keyClick(newEdit2, Qt::Key_Return);

    QCOMPARE(m_shop->messages().texts(), QStringList{message});
    if (closed) {
        QVERIFY(!dialog->isVisible());
        // Success closes the dialog with ResultOK and updates both the in-memory current user's
        // hash and the stored password.
        QCOMPARE(dialog->result(), int(TForm_DialogTemplate::ResultOK));
        QVERIFY(VerifyUserPassword(App().CurrentUser.UserPwdHash, newPwd));
        QCOMPARE(CheckLogin(QStringLiteral("管理员"), newPwd).outcome, LoginOutcome::Ok);
        QCOMPARE(CheckLogin(QStringLiteral("管理员"), QString()).outcome, LoginOutcome::WrongPassword);
    } else {
        QVERIFY(dialog->isVisible());
        QCOMPARE(newEdit->text().isEmpty() && newEdit2->text().isEmpty(), newCleared);
        if (newCleared)
            QCOMPARE(QApplication::focusWidget(), newEdit);
        // After any refusal the stored password is still empty.
        QCOMPARE(CheckLogin(QStringLiteral("管理员"), QString()).outcome, LoginOutcome::Ok);
    }
}

QTEST_MAIN(tst_UserManager)
#include "tst_usermanager.moc"
