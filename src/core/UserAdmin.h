#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// Administration of user accounts and of the permission tree, behind the user
// window. Nothing here shows a prompt: every function returns the text the
// window shows. Database failures throw DbError.

// One row of the user list.
struct UserListEntry
{
    QString ID;
    QString Name;
};

// The editable fields of a user (Users row) plus what the window needs to know.
struct UserDetails
{
    QString ID;
    QString Name;
    QString Phone;
    QString QQ;
    QString MSN;
    QString Email;
    QString BeiZhu;
    QString QuanXian;   // permission string, "_" when empty
    int NeiZhi = 0;     // 1 = built-in account, cannot be deleted
};

// Every user, in ID order.
QList<UserListEntry> LoadUserList();

// One user; nothing when the row does not exist.
std::optional<UserDetails> LoadUser(const QString &id);

enum class UserEditState { Add, Edit };

struct UserSaveResult
{
    bool ok = false;
    QString message;    // "请填写用户登录名！" / "用户添加成功！" / "用户信息更新成功！"
    QString id;         // the saved row's ID
};

// Add: inserts a new user (Flag 0) whose password is the empty one, so that it can
// log in and set its own; logs "添加用户，用户姓名：…". Edit: updates the row of
// fields.ID (Flag -1, the ID bound as a value). Texts are stored trimmed;
// fields.QuanXian is stored as given.
UserSaveResult SaveUser(UserEditState state, const UserDetails &fields);

// "内置帐户不能删除！" for a built-in account, else empty (the window asks
// "确定要删除该记录？" only when this is empty).
QString UserDeletionRefusal(const QString &id);

struct UserDeleteResult
{
    bool ok = false;
    QString message;    // "内置帐户不能删除！" or "删除成功！"
};

// Deletes the user, records the deletion for head office and logs
// "删除用户，用户姓名：…"; all in one transaction. Built-in accounts are refused.
UserDeleteResult DeleteUser(const QString &id);

// "_" + code + "_" + code + … + "_" of the granted codes in the order given
// (tree order); a code given twice appears once. No code gives "_".
QString BuildPermissionString(const QList<int> &codes);

// One QuanXian row. Code is null when the row carries none.
struct PermissionNode
{
    QString ID;
    QString PID;
    QVariant Code;
    QString Text;
    QList<PermissionNode> children;
};

// The permission tree from PID 0 down, children in ID order, read with one query.
// Rows not reachable from the top are left out.
QList<PermissionNode> LoadPermissionTree();

// True when nodeId is ancestorId itself or lies below it.
bool PermissionNodeIsWithin(const QString &nodeId, const QString &ancestorId);

// Moves the permission node draggedId under targetId. Refused (false) when the
// target is the dragged node itself or inside its subtree, or either node does
// not exist.
bool MovePermissionNode(const QString &draggedId, const QString &targetId);
