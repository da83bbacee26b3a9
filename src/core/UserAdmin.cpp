/*
 * Backs the user administration window: it lists, loads, saves and deletes Users rows, and reads
 * and rearranges the QuanXian permission tree. Every function returns its result and message as
 * values instead of prompting. The tree functions share loadTreeRows, which reads the whole
 * QuanXian table at once. LoadPermissionTree groups those rows by parent and builds the nested
 * nodes recursively, while PermissionNodeIsWithin walks the same rows upward from a node. Adding
 * and deleting a user run inside a WriteGuard, so the row change and its log line are committed
 * together by tx.commit().
 */
#include "UserAdmin.h"

#include "AppGlobals.h"
#include "ColumnWidths.h"
#include "Database.h"
#include "MyDataModule.h"
#include "Users.h"

#include <QHash>
#include <QSet>

namespace {

// A NULL column converts to an empty string through QVariant::toString, so callers never see a
// null value here.
QString text(const SqlQuery &query, const char *column)
{
    return query.value(QLatin1String(column)).toString();
}

// The log line is silently skipped when no data module exists.
void writeLog(const QString &line)
{
    if (MyDataModule())
        MyDataModule()->WriteLog(line);
}

struct TreeRow
{
    QString ID;
    QString PID;
    QVariant Code;
    QString Text;
};

QList<TreeRow> loadTreeRows()
{
    QList<TreeRow> rows;
    SqlQuery query = Exec(QStringLiteral("select ID, PID, QuanXian, Text from QuanXian order by ID"));
    while (query.next()) {
        const QVariant code = query.value(QStringLiteral("QuanXian"));
        // A NULL PID becomes "0", which places the row at the top of the tree. A NULL code stays
        // an invalid QVariant, and any other code is converted to int.
        rows.append({text(query, "ID"), query.value(QStringLiteral("PID")).isNull() ? QStringLiteral("0") : text(query, "PID"),
                     code.isNull() ? QVariant() : QVariant(code.toInt()), text(query, "Text")});
    }
    return rows;
}

using ChildRows = QHash<QString, QList<const TreeRow *>>;

// Recursively turns the rows grouped under parentId into nodes. Because the rows arrive in ID
// order, each level keeps ascending ID order. Rows whose parent chain never reaches the starting
// ID are never visited.
QList<PermissionNode> buildChildren(const QString &parentId, const ChildRows &byParent)
{
    QList<PermissionNode> nodes;
    for (const TreeRow *row : byParent.value(parentId)) {
        // A row that names itself as its parent would never end; it is not reachable anyway.
        if (row->ID == parentId)
            continue;
        PermissionNode node{row->ID, row->PID, row->Code, row->Text, {}};
        node.children = buildChildren(row->ID, byParent);
        nodes.append(node);
    }
    return nodes;
}

} // namespace

QList<UserListEntry> LoadUserList()
{
    QList<UserListEntry> users;
    SqlQuery query = Exec(QStringLiteral("Select ID, Name from Users order by ID"));
    while (query.next())
        users.append({text(query, "ID"), text(query, "Name")});
    return users;
}

std::optional<UserDetails> LoadUser(const QString &id)
{
    SqlQuery query = Exec(QStringLiteral("Select * from Users where ID = :ID"), {{QStringLiteral("ID"), id}});
    if (!query.next())
        return std::nullopt;
    UserDetails user;
    user.ID = text(query, "ID");
    user.Name = text(query, "Name");
    user.Phone = text(query, "Phone");
    user.QQ = text(query, "QQ");
    user.MSN = text(query, "MSN");
    user.Email = text(query, "Email");
    user.BeiZhu = text(query, "BeiZhu");
    user.QuanXian = text(query, "QuanXian");
    user.NeiZhi = query.value(QStringLiteral("NeiZhi")).toInt();
    return user;
}

UserSaveResult SaveUser(UserEditState state, const UserDetails &fields)
{
    UserSaveResult result;
    const QString name = fields.Name.trimmed();
    if (name.isEmpty()) {
        result.message = QStringLiteral("请填写用户登录名！");
        return result;
    }
    // Every text except QuanXian is trimmed, so a permission string such as "_3_7_" is stored
    // exactly as built.
    QVariantMap values{{QStringLiteral("Name"), name},
                       {QStringLiteral("Phone"), fields.Phone.trimmed()},
                       {QStringLiteral("QQ"), fields.QQ.trimmed()},
                       {QStringLiteral("MSN"), fields.MSN.trimmed()},
                       {QStringLiteral("Email"), fields.Email.trimmed()},
                       {QStringLiteral("BeiZhu"), fields.BeiZhu.trimmed()},
                       {QStringLiteral("QuanXian"), fields.QuanXian}};
    // The width check runs before any write, so a value that is too long leaves the table
    // untouched and returns the message for the offending column.
    if (const std::optional<ColumnWidths::Excess> excess = ColumnWidths::tooLong(QStringLiteral("Users"), values)) {
        result.message = excess->message;
        return result;
    }

    if (state == UserEditState::Add) {
        // The table has no default password: a new account gets the hash of the
        // empty password, so that it logs in with an empty one and then sets its own.
        values.insert(QStringLiteral("Pwd"), HashUserPassword(QString()));
        WriteGuard tx;
        // The insert binds no ID. The generated ID is converted to text so that Add and Edit both
        // report the ID as a QString.
        result.id = QString::number(Db::InsertReturningId(
            Db::connection(),
            QStringLiteral("Insert into Users(Name, Phone, QQ, MSN, Email, BeiZhu, QuanXian, Pwd, Flag)"
                           " Values(:Name, :Phone, :QQ, :MSN, :Email, :BeiZhu, :QuanXian, :Pwd, 0)"),
            values));
        writeLog(QStringLiteral("添加用户，用户姓名：") + name + QStringLiteral(" 操作人：") + App().CurrentUser.UserName);
        tx.commit();
        result.ok = true;
        result.message = QStringLiteral("用户添加成功！");
        return result;
    }

    // An edit without an ID returns ok false with an empty message and writes nothing.
    if (fields.ID.isEmpty())
        return result;
    values.insert(QStringLiteral("ID"), fields.ID);
    // Pwd is not in the statement, so editing a user keeps its current password hash.
    Exec(QStringLiteral("Update Users Set Name = :Name, QuanXian = :QuanXian, Phone = :Phone, QQ = :QQ, "
                        "MSN = :MSN, Email = :Email, BeiZhu = :BeiZhu, Flag = -1 where ID = :ID"),
         values);
    result.ok = true;
    result.id = fields.ID;
    result.message = QStringLiteral("用户信息更新成功！");
    return result;
}

QString UserDeletionRefusal(const QString &id)
{
    const QVariant neiZhi = ScalarValue(QStringLiteral("select NeiZhi from Users where ID = :ID"),
                                        {{QStringLiteral("ID"), id}});
    // Only a NeiZhi value of exactly 1 refuses the deletion; any other value gives an empty
    // string.
    return neiZhi.toInt() == 1 ? QStringLiteral("内置帐户不能删除！") : QString();
}

UserDeleteResult DeleteUser(const QString &id)
{
    UserDeleteResult result;
    const std::optional<UserDetails> user = LoadUser(id);
    // An unknown ID returns ok false with an empty message.
    if (!user)
        return result;
    if (user->NeiZhi == 1) {
        result.message = QStringLiteral("内置帐户不能删除！");
        return result;
    }
    WriteGuard tx;
    Exec(QStringLiteral("Delete from Users where ID = :ID"), {{QStringLiteral("ID"), user->ID}});
    if (MyDataModule())
        MyDataModule()->RecordDeletion(QStringLiteral("Users"), user->ID + QLatin1Char(','));
    writeLog(QStringLiteral("删除用户，用户姓名：") + user->Name + QStringLiteral(" 操作人：") + App().CurrentUser.UserName);
    tx.commit();
    result.ok = true;
    result.message = QStringLiteral("删除成功！");
    return result;
}

// Duplicates are dropped on first occurrence while the order is kept. For example, codes 5, 3, 5
// give "_5_3_", and no codes give "_". The leading and trailing underscores let
// PermissionStringHas match whole codes only.
QString BuildPermissionString(const QList<int> &codes)
{
    QString permissions = QStringLiteral("_");
    QSet<int> seen;
    for (int code : codes) {
        if (seen.contains(code))
            continue;
        seen.insert(code);
        permissions += QString::number(code) + QLatin1Char('_');
    }
    return permissions;
}

QList<PermissionNode> LoadPermissionTree()
{
    const QList<TreeRow> rows = loadTreeRows();
    ChildRows byParent;
    for (const TreeRow &row : rows)
        byParent[row.PID].append(&row);
    return buildChildren(QStringLiteral("0"), byParent);
}

// Walks from nodeId up through PIDs, but only while the current ID is a known row. A top-level
// row's PID is "0", which is not a row, so the walk stops there. For the same reason, an
// ancestorId of "0" never returns true.
bool PermissionNodeIsWithin(const QString &nodeId, const QString &ancestorId)
{
    QHash<QString, QString> parentOf;
    for (const TreeRow &row : loadTreeRows())
        parentOf.insert(row.ID, row.PID);
    QSet<QString> visited;   // a broken table with a cycle must not loop forever
    QString current = nodeId;
    while (parentOf.contains(current) && !visited.contains(current)) {
        if (current == ancestorId)
            return true;
        visited.insert(current);
        current = parentOf.value(current);
    }
    return false;
}

bool MovePermissionNode(const QString &draggedId, const QString &targetId)
{
    if (draggedId.isEmpty() || targetId.isEmpty())
        return false;
    const QVariant found = ScalarValue(QStringLiteral("select count(*) from QuanXian where ID = :Dragged or ID = :Target"),
                                       {{QStringLiteral("Dragged"), draggedId}, {QStringLiteral("Target"), targetId}});
    // The count is 2 only when both IDs exist and differ. Dragging a node onto itself matches one
    // row and is refused. Dropping onto a descendant would detach that subtree from the top, so
    // that is refused through PermissionNodeIsWithin.
    if (found.toInt() != 2 || PermissionNodeIsWithin(targetId, draggedId))
        return false;
    Exec(QStringLiteral("Update QuanXian Set PID = :PID where ID = :ID"),
         {{QStringLiteral("PID"), targetId}, {QStringLiteral("ID"), draggedId}});
    return true;
}
