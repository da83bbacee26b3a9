/*
 * Loads a category table into a tree of nodes with row counts, and deletes category subtrees.
 * LoadCategoryNodes reads the tree table once, groups the rows by parent, gathers counts in one
 * pass over the counted table, then builds the nodes recursively from the requested parent.
 * DeleteCategoryTree removes the given row unless it is top-level, then deletes its descendants
 * breadth-first inside one write guard. Table names are concatenated into the SQL, so both
 * functions first check them against fixed lists.
 */
#include "CategoryTree.h"

#include "Database.h"

#include <QHash>
#include <QSet>
#include <QSqlRecord>

#include <functional>

namespace {

// Only the listed names pass; anything else throws DbError before any SQL is built.
void requireTable(const QString &table, std::initializer_list<const char *> allowed)
{
    for (const char *name : allowed) {
        if (table == QLatin1String(name))
            return;
    }
    throw DbError(QStringLiteral("not a category table: ") + table);
}

struct Row
{
    QString ID;
    QString Name;
    QString PID;
    int Flag = 0;
};

} // namespace

QString CategoryNode::caption() const
{
    return Name + QLatin1Char('(') + QString::number(Count) + QLatin1Char(')');
}

QList<CategoryNode> LoadCategoryNodes(const QString &parentId, const QString &treeTable, const QString &countTable,
                                      CategoryCounting counting, const QSqlDatabase &db)
{
    requireTable(treeTable, {"FenLei", "HuiYuanFenLei"});
    requireTable(countTable, {"ShangPin", "HuiYuan"});

    // The whole tree in one statement, grouped by parent.
    QHash<QString, QList<Row>> byParent;
    {
        SqlQuery query(db);
        query.exec(QStringLiteral("select * from ") + treeTable + QStringLiteral(" order by ID"));
        while (query.next()) {
            Row row{query.value(QStringLiteral("ID")).toString(), query.value(QStringLiteral("Name")).toString(),
                    query.value(QStringLiteral("PID")).toString(), 0};
            // Flag is read only when the table has that column; otherwise the invalid variant
            // converts to 0.
            const QVariant flag = query.record().indexOf(QStringLiteral("Flag")) >= 0
                                      ? query.value(QStringLiteral("Flag"))
                                      : QVariant();
            row.Flag = flag.toInt();
            // Top-level rows are grouped under their PID "0", which is the key build starts from
            // for the whole tree.
            byParent[row.PID].append(row);
        }
    }

    // Counts in one pass over the counted table.
    QHash<QString, qint64> counts;
    qint64 all = 0;
    if (counting == CategoryCounting::ByPath) {
        SqlQuery query(db);
        query.exec(QStringLiteral("select PIDs from ") + countTable);
        while (query.next()) {
            // Trace: a PIDs value of ",3,7,3," splits into 3, 7, 3, and the set makes this item
            // count once for 3 and once for 7.
            const QStringList ids = query.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            QSet<QString> seen;
            for (const QString &id : ids) {
                if (!seen.contains(id)) {
                    seen.insert(id);
                    ++counts[id];
                }
            }
        }
    } else {
        // A chain's members are counted through head office's function (a store's
        // login cannot read HuiYuan itself).
        const bool headOfficeMembers = countTable == QLatin1String("HuiYuan")
                                       && Db::Dialect::of(db).kind() == Db::Dialect::PostgreSQL;
        SqlQuery query(db);
        query.exec(QStringLiteral("select PID, count(ID) from ")
                   + (headOfficeMembers ? QStringLiteral("member_categories_of_members()") : countTable)
                   + QStringLiteral(" group by PID"));
        // all adds up every group and is the figure top-level nodes show under ByParent.
        while (query.next()) {
            counts[query.value(0).toString()] += query.value(1).toLongLong();
            all += query.value(1).toLongLong();
        }
    }

    QSet<QString> visiting;
    // visiting holds only the parents on the current recursion path; each one is removed again on
    // the way back.
    std::function<QList<CategoryNode>(const QString &, bool)> build = [&](const QString &parent, bool topLevel) {
        QList<CategoryNode> nodes;
        if (visiting.contains(parent))
            return nodes;   // a damaged tree with a cycle: stop rather than recurse forever
        visiting.insert(parent);
        for (const Row &row : byParent.value(parent)) {
            CategoryNode node{row.ID, row.Name, row.PID, row.Flag, 0, {}};
            // Under ByParent a top-level node shows all rows, so groups of 5 and 3 give 8. Deeper
            // nodes, and every node under ByPath, use their own count, which is 0 when absent.
            node.Count = (counting == CategoryCounting::ByParent && topLevel) ? all : counts.value(row.ID);
            node.children = build(row.ID, false);
            nodes.append(node);
        }
        visiting.remove(parent);
        return nodes;
    };
    // topLevel is true only when starting from "0", so the first level of a subtree shows its own
    // counts.
    return build(parentId, parentId == QLatin1String("0"));
}

void DeleteCategoryTree(const QString &id, const QString &treeTable)
{
    DeleteCategoryTree(Db::connection(), id, treeTable);
}

void DeleteCategoryTree(const QSqlDatabase &db, const QString &id, const QString &treeTable)
{
    requireTable(treeTable, {"FenLei", "HuiYuanFenLei"});
    WriteGuard tx(db);
    // The PID <> 0 condition leaves a top-level row in place, but its descendants are still
    // deleted below.
    Exec(QStringLiteral("Delete from ") + treeTable + QStringLiteral(" where PID <> 0 and ID = :ID"),
         {{QStringLiteral("ID"), id}}, db);
    SqlQuery children(db);
    children.prepare(QStringLiteral("select ID from ") + treeTable + QStringLiteral(" where PID = :PID"));
    SqlQuery remove(db);
    remove.prepare(QStringLiteral("Delete from ") + treeTable + QStringLiteral(" where ID = :ID"));
    // A breadth-first queue of the parents whose children still have to be deleted.
    QStringList pending{id};
    QSet<QString> done;
    while (!pending.isEmpty()) {
        const QString parent = pending.takeFirst();
        // done keeps a cycle in a damaged tree from looping forever.
        if (done.contains(parent))
            continue;
        done.insert(parent);
        children.bind(QStringLiteral(":PID"), parent).exec();
        QStringList ids;
        while (children.next())
            ids << children.value(0).toString();
        for (const QString &child : std::as_const(ids)) {
            remove.bind(QStringLiteral(":ID"), child).exec();
            pending << child;
        }
    }
    tx.commit();
}
