/*
 * Tests user administration without a window. It covers building and matching permission strings,
 * saving users with trimming and length checks, login and password change, deletion rules, and
 * loading and rearranging the permission tree. Most tests open a TestShop whose database already
 * holds one user with ID 1 and the seeded permission tree, and they check the Users, RiZhi,
 * DeleteRecord and QuanXian tables directly. The helpers walk the loaded PermissionNode tree, so
 * tests can compare what LoadPermissionTree returns with the rows in QuanXian. loginThrottle uses
 * the Clock test hooks and resets the clock at its end.
 */
#include "AppGlobals.h"
#include "Builders.h"
#include "Clock.h"
#include "Database.h"
#include "TestFixture.h"
#include "UserAdmin.h"
#include "Users.h"

#include <QSettings>
#include <QTest>

// User administration without a window: saving, deleting, permission strings
// and rearranging the permission tree.
class tst_UserAdmin : public QObject
{
    Q_OBJECT

private slots:
    void loginThrottle();
    void permissionString_data();
    void permissionString();
    void newUserLogsInWithEmptyPasswordAndChangesIt();
    void nameWithQuoteIsPlainText();
    void updateWritesTheGivenRowOnly();
    void emptyNameIsRefused_data();
    void emptyNameIsRefused();
    void builtInAccountIsNeverDeleted_data();
    void builtInAccountIsNeverDeleted();
    void deleteRecordsAndLogs();
    void moveNode_data();
    void moveNode();
    void treeLeavesOutUnreachableRows();
    void textsLongerThanTheirColumnsAreRefused_data();
    void textsLongerThanTheirColumnsAreRefused();
};

namespace {

// "_" is the permission string for no codes at all, as in the "nothing checked" row of
// permissionString_data.
UserDetails fieldsNamed(const QString &name)
{
    UserDetails fields;
    fields.Name = name;
    fields.QuanXian = QStringLiteral("_");
    return fields;
}

// The children's IDs of a node of the loaded tree ("0" = the top level).
QStringList childIds(const QList<PermissionNode> &nodes, const QString &parentId)
{
    QStringList ids;
    // Depth-first search that stops at the first node with the given ID. For an unknown ID it
    // returns an empty list.
    const std::function<bool(const QList<PermissionNode> &)> find = [&](const QList<PermissionNode> &level) {
        for (const PermissionNode &node : level) {
            if (node.ID == parentId) {
                for (const PermissionNode &child : node.children)
                    ids << child.ID;
                return true;
            }
            if (find(node.children))
                return true;
        }
        return false;
    };
    // "0" has no node of its own, so the top level is read directly from the root list.
    if (parentId == QLatin1String("0")) {
        for (const PermissionNode &node : nodes)
            ids << node.ID;
    } else {
        find(nodes);
    }
    return ids;
}

// Counts every node, nested ones included. Matching the row count of QuanXian shows that every row
// was reachable from the top.
int countNodes(const QList<PermissionNode> &nodes)
{
    int count = 0;
    for (const PermissionNode &node : nodes)
        count += 1 + countNodes(node.children);
    return count;
}

} // namespace

void tst_UserAdmin::permissionString_data()
{
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("granted");
    QTest::addColumn<QList<int>>("denied");
    // Codes are wrapped in underscores, e.g. {0, 2, 10} becomes "_0_2_10_". The delimiters make
    // PermissionStringHas match whole codes, so 1 is not found inside "_10_".
    QTest::newRow("nothing checked") << QList<int>{} << "_" << QList<int>{} << QList<int>{0, 1};
    QTest::newRow("0, 2 and 10") << QList<int>{0, 2, 10} << "_0_2_10_" << QList<int>{0, 2, 10} << QList<int>{1, 20};
    QTest::newRow("10 is not 1") << QList<int>{10} << "_10_" << QList<int>{10} << QList<int>{1, 0};
    QTest::newRow("1 is not 10 or 21") << QList<int>{1} << "_1_" << QList<int>{1} << QList<int>{10, 21, 11};
    // Codes keep their given order and repeats are dropped at their later position: {33, 27, 33,
    // 5} becomes "_33_27_5_".
    QTest::newRow("tree order kept, repeats once") << QList<int>{33, 27, 33, 5} << "_33_27_5_" << QList<int>{5, 27, 33}
                                                 << QList<int>{3, 2};
}

void tst_UserAdmin::permissionString()
{
    QFETCH(QList<int>, codes);
    QFETCH(QString, expected);
    QFETCH(QList<int>, granted);
    QFETCH(QList<int>, denied);
    const QString permissions = BuildPermissionString(codes);
    QCOMPARE(permissions, expected);
    for (int code : granted)
        QVERIFY2(PermissionStringHas(permissions, code), qPrintable(QString::number(code)));
    for (int code : denied)
        QVERIFY2(!PermissionStringHas(permissions, code), qPrintable(QString::number(code)));
}

void tst_UserAdmin::newUserLogsInWithEmptyPasswordAndChangesIt()
{
    TestShop shop;
    UserDetails fields = fieldsNamed(QStringLiteral("  收银员小王 "));
    fields.Phone = QStringLiteral(" 13900000000 ");
    fields.QuanXian = QStringLiteral("_16_69_");
    // SaveUser trims the name and phone before storing them. The log entry uses the trimmed name
    // and the current operator's name.
    const UserSaveResult saved = SaveUser(UserEditState::Add, fields);
    QVERIFY(saved.ok);
    QCOMPARE(saved.message, QStringLiteral("用户添加成功！"));

    const QVariantMap row = FirstRow(QStringLiteral("select * from Users where ID = :ID"), {{QStringLiteral("ID"), saved.id}});
    QCOMPARE(row.value(QStringLiteral("Name")).toString(), QStringLiteral("收银员小王"));
    QCOMPARE(row.value(QStringLiteral("Phone")).toString(), QStringLiteral("13900000000"));
    QCOMPARE(row.value(QStringLiteral("QuanXian")).toString(), QStringLiteral("_16_69_"));
    QCOMPARE(row.value(QStringLiteral("Flag")).toInt(), 0);
    // The password is stored as an Argon2id hash even though the new user's password is empty.
    QVERIFY(row.value(QStringLiteral("Pwd")).toString().startsWith(QLatin1String("$argon2id$")));
    QCOMPARE(RowCount(QStringLiteral("RiZhi"), QStringLiteral("MiaoShu = :M"),
                      {{QStringLiteral("M"), QStringLiteral("添加用户，用户姓名：收银员小王 操作人：管理员")}}),
             1);

    // A new user logs in with an empty password, and any other password is rejected.
    LoginResult login = CheckLogin(QStringLiteral("收银员小王"), QString());
    QCOMPARE(login.outcome, LoginOutcome::Ok);
    QCOMPARE(login.user.Permissions, QStringLiteral("_16_69_"));
    QCOMPARE(CheckLogin(QStringLiteral("收银员小王"), QStringLiteral("x")).outcome, LoginOutcome::WrongPassword);

    // ChangeCurrentUserPassword works on App().CurrentUser, so the logged-in user must be set
    // first.
    App().CurrentUser = login.user;
    const ChangePasswordResult changed =
        ChangeCurrentUserPassword(QString(), QStringLiteral("新密码8"), QStringLiteral("新密码8"));
    QVERIFY(changed.ok);
    QCOMPARE(changed.message, QStringLiteral("密码修改成功！"));
    QVERIFY(App().IniFile && App().IniFile->value(QStringLiteral("Config/HasLogin")).toBool());   // the login hint goes
    QCOMPARE(CheckLogin(QStringLiteral("收银员小王"), QString()).outcome, LoginOutcome::WrongPassword);
    QCOMPARE(CheckLogin(QStringLiteral("收银员小王"), QStringLiteral("新密码8")).outcome, LoginOutcome::Ok);
    // The administrator's password is untouched.
    QCOMPARE(CheckLogin(QStringLiteral("管理员"), QString()).outcome, LoginOutcome::Ok);
}

void tst_UserAdmin::nameWithQuoteIsPlainText()
{
    TestShop shop;
    // Quotes in the name are stored and compared as plain text. Listing, loading and login all
    // return the name unchanged.
    const QString name = QStringLiteral("O'Brien' or '1'='1");
    const UserSaveResult saved = SaveUser(UserEditState::Add, fieldsNamed(name));
    QVERIFY(saved.ok);

    const QList<UserListEntry> users = LoadUserList();
    QCOMPARE(users.size(), 2);
    QCOMPARE(users.last().Name, name);
    QCOMPARE(LoadUser(saved.id)->Name, name);
    QCOMPARE(CheckLogin(name, QString()).user.UserID, saved.id);
    // A name made of quotes that matches no stored name yields UnknownUser, not a login.
    QCOMPARE(CheckLogin(QStringLiteral("x' or '1'='1"), QString()).outcome, LoginOutcome::UnknownUser);
}

void tst_UserAdmin::updateWritesTheGivenRowOnly()
{
    TestShop shop;
    const qint64 first = AddUser({.Name = QStringLiteral("甲"), .QuanXian = QStringLiteral("_2_")});
    const qint64 second = AddUser({.Name = QStringLiteral("乙"), .QuanXian = QStringLiteral("_3_")});
    // The password of user 1 is recorded here. Editing another user must not change it.
    const QString pwdBefore = FirstRow(QStringLiteral("select Pwd from Users where ID = 1")).value(QStringLiteral("Pwd")).toString();

    UserDetails fields = *LoadUser(QString::number(first));
    fields.Name = QStringLiteral(" 甲二 ");
    fields.QQ = QStringLiteral("10001");
    fields.MSN = QStringLiteral("a@msn.test");
    fields.Email = QStringLiteral("a@mail.test");
    fields.BeiZhu = QStringLiteral("早班\n周末");
    fields.QuanXian = QStringLiteral("_1_2_");
    const UserSaveResult saved = SaveUser(UserEditState::Edit, fields);
    QVERIFY(saved.ok);
    QCOMPARE(saved.message, QStringLiteral("用户信息更新成功！"));

    const UserDetails after = *LoadUser(QString::number(first));
    QCOMPARE(after.Name, QStringLiteral("甲二"));
    QCOMPARE(after.QQ, QStringLiteral("10001"));
    QCOMPARE(after.MSN, QStringLiteral("a@msn.test"));
    QCOMPARE(after.Email, QStringLiteral("a@mail.test"));
    QCOMPARE(after.BeiZhu, QStringLiteral("早班\n周末"));
    QCOMPARE(after.QuanXian, QStringLiteral("_1_2_"));
    // An edit sets Flag to -1, whereas a new user gets 0 (see
    // newUserLogsInWithEmptyPasswordAndChangesIt).
    QCOMPARE(FirstRow(QStringLiteral("select Flag from Users where ID = :ID"), {{QStringLiteral("ID"), first}})
                 .value(QStringLiteral("Flag")).toInt(),
             -1);
    const UserDetails other = *LoadUser(QString::number(second));
    QCOMPARE(other.Name, QStringLiteral("乙"));
    QCOMPARE(other.QuanXian, QStringLiteral("_3_"));
    QCOMPARE(FirstRow(QStringLiteral("select Pwd from Users where ID = 1")).value(QStringLiteral("Pwd")).toString(), pwdBefore);
    // An update is not logged.
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), 0);
}

void tst_UserAdmin::emptyNameIsRefused_data()
{
    QTest::addColumn<bool>("add");
    QTest::newRow("add") << true;
    QTest::newRow("edit") << false;
}

void tst_UserAdmin::emptyNameIsRefused()
{
    QFETCH(bool, add);
    TestShop shop;
    // A name of only whitespace trims to empty. ID 1 makes the edit case target the seeded user,
    // whose name must survive.
    UserDetails fields = fieldsNamed(QStringLiteral(" \t "));
    fields.ID = QStringLiteral("1");
    const UserSaveResult saved = SaveUser(add ? UserEditState::Add : UserEditState::Edit, fields);
    QVERIFY(!saved.ok);
    QCOMPARE(saved.message, QStringLiteral("请填写用户登录名！"));
    QCOMPARE(RowCount(QStringLiteral("Users")), 1);
    QCOMPARE(LoadUser(QStringLiteral("1"))->Name, QStringLiteral("管理员"));
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), 0);
}

void tst_UserAdmin::builtInAccountIsNeverDeleted_data()
{
    QTest::addColumn<bool>("seeded");
    QTest::newRow("seeded administrator") << true;
    QTest::newRow("built-in without permissions") << false;
}

void tst_UserAdmin::builtInAccountIsNeverDeleted()
{
    QFETCH(bool, seeded);
    TestShop shop;
    // A user counts as built-in through NeiZhi = 1, even with no permissions, as well as the
    // seeded user 1.
    const QString id = seeded ? QStringLiteral("1")
                              : QString::number(AddUser({.Name = QStringLiteral("店长"), .QuanXian = QStringLiteral("_"),
                                                         .NeiZhi = 1}));
    const int usersBefore = RowCount(QStringLiteral("Users"));
    // The check and the deletion give the same refusal text, and nothing is deleted, recorded or
    // logged.
    QCOMPARE(UserDeletionRefusal(id), QStringLiteral("内置帐户不能删除！"));
    const UserDeleteResult result = DeleteUser(id);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, QStringLiteral("内置帐户不能删除！"));
    QCOMPARE(RowCount(QStringLiteral("Users")), usersBefore);
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord")), 0);
    QCOMPARE(RowCount(QStringLiteral("RiZhi")), 0);
}

void tst_UserAdmin::deleteRecordsAndLogs()
{
    TestShop shop;
    const QString id = QString::number(AddUser({.Name = QStringLiteral("临时工")}));
    const QString keep = QString::number(AddUser({.Name = QStringLiteral("老员工")}));
    QVERIFY(UserDeletionRefusal(id).isEmpty());

    const UserDeleteResult result = DeleteUser(id);
    QVERIFY(result.ok);
    QCOMPARE(result.message, QStringLiteral("删除成功！"));
    QVERIFY(!LoadUser(id));
    QVERIFY(LoadUser(keep));
    const QVariantMap record = FirstRow(QStringLiteral("select TabName, IDs from DeleteRecord"));
    QCOMPARE(record.value(QStringLiteral("TabName")).toString(), QStringLiteral("Users"));
    // DeleteRecord stores the deleted ID followed by a comma.
    QCOMPARE(record.value(QStringLiteral("IDs")).toString(), id + QLatin1Char(','));
    QCOMPARE(FirstRow(QStringLiteral("select MiaoShu from RiZhi")).value(QStringLiteral("MiaoShu")).toString(),
             QStringLiteral("删除用户，用户姓名：临时工 操作人：管理员"));

    // A row that is already gone deletes nothing and records nothing.
    QVERIFY(!DeleteUser(id).ok);
    QCOMPARE(RowCount(QStringLiteral("DeleteRecord")), 1);
}

void tst_UserAdmin::moveNode_data()
{
    // Seeded tree: 1 "系统管理" holds 2 … 7; 10 "销售收银" holds 11 … 26; 30 holds 31 … 43.
    QTest::addColumn<QString>("before");     // "dragged>target" moved first, or empty
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("moved");
    QTest::newRow("leaf under a leaf") << "" << "2" << "3" << true;
    QTest::newRow("group under another group") << "" << "10" << "1" << true;
    QTest::newRow("leaf into another group") << "" << "35" << "80" << true;
    QTest::newRow("onto itself") << "" << "1" << "1" << false;
    QTest::newRow("under its own child") << "" << "1" << "2" << false;
    // "2>3" first puts 2 under 3, giving 1, then 3, then 2. Moving 1 under 2 would then close a
    // cycle, so it is refused.
    QTest::newRow("under its own grandchild") << "2>3" << "1" << "2" << false;
    // After "2>3", node 2 is a child of 3, so putting 3 under 2 would close a cycle and is
    // refused.
    QTest::newRow("parent under its former child's child") << "2>3" << "3" << "2" << false;
    QTest::newRow("target missing") << "" << "2" << "999" << false;
    QTest::newRow("dragged missing") << "" << "999" << "1" << false;
}

void tst_UserAdmin::moveNode()
{
    QFETCH(QString, before);
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(bool, moved);
    TestShop shop;
    if (!before.isEmpty())
        QVERIFY(MovePermissionNode(before.section(QLatin1Char('>'), 0, 0), before.section(QLatin1Char('>'), 1, 1)));
    const QVariant pidBefore = ScalarValue(QStringLiteral("select PID from QuanXian where ID = :ID"),
                                           {{QStringLiteral("ID"), dragged}});

    // On success, PID becomes the target, the loaded tree lists the node under it, and the subtree
    // check agrees. On refusal, PID is unchanged, which is an invalid value when the dragged ID
    // does not exist.
    QCOMPARE(MovePermissionNode(dragged, target), moved);
    const QVariant pidAfter = ScalarValue(QStringLiteral("select PID from QuanXian where ID = :ID"),
                                          {{QStringLiteral("ID"), dragged}});
    if (moved) {
        QCOMPARE(pidAfter.toString(), target);
        QVERIFY(childIds(LoadPermissionTree(), target).contains(dragged));
        QVERIFY(PermissionNodeIsWithin(dragged, target));
    } else {
        QCOMPARE(pidAfter, pidBefore);
    }
    // Whatever happened, every row is still reachable from the top.
    QCOMPARE(countNodes(LoadPermissionTree()), RowCount(QStringLiteral("QuanXian")));
}

void tst_UserAdmin::treeLeavesOutUnreachableRows()
{
    TestShop shop;
    // An orphan, and two rows that are each other's parent.
    Exec(QStringLiteral("insert into QuanXian(ID, PID, QuanXian, Text) values(90, 500, 90, '孤儿'), "
                        "(91, 92, 91, '环甲'), (92, 91, 92, '环乙'), (93, 0, NULL, '无代码')"));
    const QList<PermissionNode> tree = LoadPermissionTree();
    QCOMPARE(tree.first().Text, QStringLiteral("系统管理"));
    QCOMPARE(tree.first().Code.toInt(), 1);
    QCOMPARE(childIds(tree, QStringLiteral("1")),
             (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                          QStringLiteral("6"), QStringLiteral("7")}));
    const QStringList top = childIds(tree, QStringLiteral("0"));
    QCOMPARE(top.last(), QStringLiteral("93"));
    QVERIFY(tree.last().Code.isNull());
    // Rows 90, 91 and 92 are left out, giving the minus 3. Row 93 stays, last at the top level.
    QCOMPARE(countNodes(tree), RowCount(QStringLiteral("QuanXian")) - 3);
    // The cycle does not hang the subtree check, and nothing can be moved into it.
    QVERIFY(!PermissionNodeIsWithin(QStringLiteral("91"), QStringLiteral("1")));
    // Inside the cycle, 91 counts as within 92. The walk ends instead of looping, and the check
    // refuses any move into the cycle.
    QVERIFY(PermissionNodeIsWithin(QStringLiteral("91"), QStringLiteral("92")));
}

void tst_UserAdmin::loginThrottle()
{
    // A fixed clock makes the waits exact. Clock::reset at the end returns later tests to the real
    // clock.
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
    LoginThrottle throttle;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(throttle.waitMs(), 0);
        throttle.recordFailure();
    }
    // From the third wrong password in a row: 1 s, then 2 s, 4 s … never more than 30 s.
    QCOMPARE(throttle.waitMs(), 1000);
    Clock::advance(1);
    QCOMPARE(throttle.waitMs(), 0);
    throttle.recordFailure();
    QCOMPARE(throttle.waitMs(), 2000);
    for (int i = 0; i < 10; ++i)
        throttle.recordFailure();
    // Ten more failures would double far past the cap, so the wait stops at 30000 ms.
    QCOMPARE(throttle.waitMs(), 30000);
    // One success clears the failure count.
    throttle.recordSuccess();
    QCOMPARE(throttle.waitMs(), 0);
    Clock::reset();
}

void tst_UserAdmin::textsLongerThanTheirColumnsAreRefused_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    // Lengths are counted in characters: 51 CJK characters exceed the 50-character name limit. The
    // message reports the actual length.
    QTest::newRow("add: name of 51") << true << QString(51, QChar(0x5F20)) << QString()
                                     << QStringLiteral("名称不能超过50个字符（现有51个）！");
    QTest::newRow("add: e-mail of 101") << true << QStringLiteral("夜班") << QString(101, QLatin1Char('e'))
                                        << QStringLiteral("电子邮件不能超过100个字符（现有101个）！");
    // An edit runs the same check, and a 100,000-character name is refused with its full length in
    // the message.
    QTest::newRow("edit: name of 100,000") << false << QString(100000, QLatin1Char('n')) << QString()
                                           << QStringLiteral("名称不能超过50个字符（现有100000个）！");
    // Exactly 50 name characters and 100 e-mail characters are accepted.
    QTest::newRow("add: name of 50 fits") << true << QString(50, QChar(0x5F20)) << QString(100, QLatin1Char('e'))
                                          << QStringLiteral("用户添加成功！");
}

void tst_UserAdmin::textsLongerThanTheirColumnsAreRefused()
{
    QFETCH(bool, adding);
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, message);
    TestShop shop;
    UserDetails fields = fieldsNamed(name);
    fields.Email = email;
    if (!adding)
        fields.ID = QStringLiteral("1");
    const UserSaveResult result = SaveUser(adding ? UserEditState::Add : UserEditState::Edit, fields);
    QCOMPARE(result.message, message);
    // Success is judged by the message. A refused text adds no user and leaves user 1's name as it
    // was.
    const bool fits = message == QStringLiteral("用户添加成功！");
    QCOMPARE(result.ok, fits);
    QCOMPARE(RowCount(QStringLiteral("Users")), fits ? 2 : 1);
    QCOMPARE(ScalarValue(QStringLiteral("select Name from Users where ID = 1")).toString(), QStringLiteral("管理员"));
}

QTEST_GUILESS_MAIN(tst_UserAdmin)
#include "tst_useradmin.moc"
