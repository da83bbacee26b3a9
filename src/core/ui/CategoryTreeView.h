#pragma once

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// Data roles of the items of a category tree view.
namespace CategoryRole {
inline constexpr int ID = 0x0100;     // Qt::UserRole
inline constexpr int Name = 0x0101;
inline constexpr int PID = 0x0102;
inline constexpr int Flag = 0x0103;
}

// Fills a tree view with the categories below parentId, captioned with their
// counts ("奶茶(12)"), and expands it. Goods categories: "FenLei" counted in "ShangPin".
void LoadCategoryTree(const QString &parentId, const QString &treeTable, const QString &countTable,
                      QTreeWidget *view, QTreeWidgetItem *parentItem = nullptr);

// The same for member categories ("HuiYuanFenLei" counted in "HuiYuan"), which a chain
// store keeps at the head office; the local database until the chain link is set up.
void LoadCategoryTreeShared(const QString &parentId, const QString &treeTable, const QString &countTable,
                            QTreeWidget *view, QTreeWidgetItem *parentItem = nullptr);
