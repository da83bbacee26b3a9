#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One node of a category tree (goods categories FenLei, member categories HuiYuanFenLei).
struct CategoryNode
{
    QString ID;
    QString Name;     // the row's name, without the count
    QString PID;
    int Flag = 0;
    qint64 Count = 0; // rows of the counted table below this category
    QList<CategoryNode> children;

    QString caption() const;   // Name + "(" + Count + ")"
};

// How the rows of the counted table are attributed to categories.
enum class CategoryCounting {
    ByPath,     // goods: every category on the goods item's path ",id,parent,…," counts it
    ByParent,   // members: the direct category counts it; a top-level node counts every row
};

// The subtree below parentId ("0" for the whole tree), children in ID order.
// treeTable is FenLei or HuiYuanFenLei; countTable is ShangPin or HuiYuan.
QList<CategoryNode> LoadCategoryNodes(const QString &parentId, const QString &treeTable, const QString &countTable,
                                      CategoryCounting counting, const QSqlDatabase &db);

// Deletes a category and all its descendants; a top-level row (PID 0) itself is kept.
// The caller re-parents or removes the goods or members of the deleted categories.
// The first form works on the shop database, the second on the connection given.
void DeleteCategoryTree(const QString &id, const QString &treeTable);
void DeleteCategoryTree(const QSqlDatabase &db, const QString &id, const QString &treeTable);
