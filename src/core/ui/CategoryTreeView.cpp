/*
 * Mirrors the category nodes loaded from the database into a QTreeWidget. Each node's ID, name,
 * PID and flag are stored on its item under the CategoryRole roles so callers can read them back
 * from a selection. The two public functions differ only in the CategoryCounting mode they pass to
 * LoadCategoryNodes. Both append below parentItem, or at top level when it is null, and then
 * expand the whole view.
 */
#include "CategoryTreeView.h"

#include "CategoryTree.h"
#include "Database.h"

#include <QTreeWidget>

namespace {

// Depth-first recursion: each node becomes an item and its children are added under that item, so
// the nodes' order and nesting carry over unchanged.
void addNodes(const QList<CategoryNode> &nodes, QTreeWidget *view, QTreeWidgetItem *parentItem)
{
    for (const CategoryNode &node : nodes) {
        // Existing items are kept; nodes are only appended after them.
        auto *item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(view);
        item->setText(0, node.caption());
        item->setData(0, CategoryRole::ID, node.ID);
        item->setData(0, CategoryRole::Name, node.Name);
        item->setData(0, CategoryRole::PID, node.PID);
        item->setData(0, CategoryRole::Flag, node.Flag);
        addNodes(node.children, view, item);
    }
}

void fill(const QString &parentId, const QString &treeTable, const QString &countTable, CategoryCounting counting,
          QTreeWidget *view, QTreeWidgetItem *parentItem)
{
    const QList<CategoryNode> nodes = LoadCategoryNodes(parentId, treeTable, countTable, counting, Db::connection());
    // Painting is switched off while items are inserted, so the view repaints once after expandAll
    // instead of once per item.
    view->setUpdatesEnabled(false);
    addNodes(nodes, view, parentItem);
    view->expandAll();
    view->setUpdatesEnabled(true);
}

} // namespace

void LoadCategoryTree(const QString &parentId, const QString &treeTable, const QString &countTable,
                      QTreeWidget *view, QTreeWidgetItem *parentItem)
{
    fill(parentId, treeTable, countTable, CategoryCounting::ByPath, view, parentItem);
}

void LoadCategoryTreeShared(const QString &parentId, const QString &treeTable, const QString &countTable,
                            QTreeWidget *view, QTreeWidgetItem *parentItem)
{
    fill(parentId, treeTable, countTable, CategoryCounting::ByParent, view, parentItem);
}
