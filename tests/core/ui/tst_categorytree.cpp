/*
 * Checks how the category helpers build, count and delete FenLei and HuiYuanFenLei trees. Each
 * test opens a fresh TestShop, adds rows through the builders or raw SQL, then either loads the
 * tree into a QTreeWidget and compares item captions and item data, or deletes a subtree and
 * counts the rows left. The tests rely on the fixture's root category, ID 1, whose caption is
 * 产品分类. Two counting styles are covered: ByPath, where a node counts the goods of its whole
 * subtree, and the shared loader, which counts by parent.
 */
#include "Builders.h"
#include "CategoryTree.h"
#include "CategoryTreeView.h"
#include "Database.h"
#include "TestFixture.h"

#include <QTest>
#include <QTreeWidget>

// Each slot builds its own TestShop, so no database state carries from one test to the next.
class tst_CategoryTree : public QObject
{
    Q_OBJECT

private slots:
    void goodsTreeWithCounts();
    void emptyTableLeavesViewEmpty();
    void memberTreeCountsByParent();
    void deleteSubtreeKeepsTopLevel();
    void damagedTreeDoesNotLoop();

private:
    static QStringList captions(QTreeWidgetItem *item);
};

// Returns the captions of an item and all its descendants in pre-order, so one comparison checks
// both the tree's shape and its counts.
QStringList tst_CategoryTree::captions(QTreeWidgetItem *item)
{
    QStringList result{item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        result << captions(item->child(i));
    return result;
}

void tst_CategoryTree::goodsTreeWithCounts()
{
    TestShop shop;
    // AddCategory takes a name and a parent ID and returns the new ID; parent 1 is the fixture's
    // root.
    const qint64 tea = AddCategory({QStringLiteral("奶茶"), 1});
    const qint64 fruit = AddCategory({QStringLiteral("果茶"), tea});
    AddCategory({QStringLiteral("蛋糕"), 1});
    AddGoods({.Name = QStringLiteral("珍珠奶茶"), .BianHao = QStringLiteral("1"), .CategoryID = tea});
    AddGoods({.Name = QStringLiteral("柠檬茶"), .BianHao = QStringLiteral("2"), .CategoryID = fruit});
    AddGoods({.Name = QStringLiteral("芒果茶"), .BianHao = QStringLiteral("3"), .CategoryID = fruit});
    // Category 11 must not count the goods of category 1 (",1," is not ",11,").
    Exec(QStringLiteral("insert into FenLei(ID, PID, Name) values(11, 1, '其它')"));

    QTreeWidget view;
    // With "0" as the starting ID, the fixture's root becomes the single top-level item.
    LoadCategoryTree(QStringLiteral("0"), QStringLiteral("FenLei"), QStringLiteral("ShangPin"), &view);
    QCOMPARE(view.topLevelItemCount(), 1);
    QTreeWidgetItem *root = view.topLevelItem(0);
    // 奶茶 counts its own goods (1) plus the two of its child 果茶, giving 3; the root sums its whole
    // subtree, also 3. 蛋糕 and the raw-SQL 其它 have no goods.
    QCOMPARE(captions(root), (QStringList{QStringLiteral("产品分类(3)"), QStringLiteral("奶茶(3)"),
                                          QStringLiteral("果茶(2)"), QStringLiteral("蛋糕(0)"),
                                          QStringLiteral("其它(0)")}));
    // The first child of the root is 奶茶 and its first child is 果茶, so this reaches the node with
    // parent tea.
    QTreeWidgetItem *fruitItem = root->child(0)->child(0);
    QCOMPARE(fruitItem->data(0, CategoryRole::Name).toString(), QStringLiteral("果茶"));
    QCOMPARE(fruitItem->data(0, CategoryRole::ID).toString(), QString::number(fruit));
    QCOMPARE(fruitItem->data(0, CategoryRole::PID).toString(), QString::number(tea));
    // A leaf need not be expanded; a node with children must be.
    QVERIFY(fruitItem->isExpanded() || fruitItem->childCount() == 0);
    QVERIFY(root->isExpanded());
}

void tst_CategoryTree::emptyTableLeavesViewEmpty()
{
    TestShop shop;
    // With FenLei emptied, not even the root row is left to show.
    Exec(QStringLiteral("delete from FenLei"));
    QTreeWidget view;
    LoadCategoryTree(QStringLiteral("0"), QStringLiteral("FenLei"), QStringLiteral("ShangPin"), &view);
    QCOMPARE(view.topLevelItemCount(), 0);
    // Passing Users as the category table makes the load throw DbError instead of returning an
    // empty tree.
    QVERIFY_THROWS_EXCEPTION(DbError, LoadCategoryTree(QStringLiteral("0"), QStringLiteral("Users"),
                                                       QStringLiteral("ShangPin"), &view));
}

void tst_CategoryTree::memberTreeCountsByParent()
{
    TestShop shop;
    // Categories 2 and 3 form a chain below the root: 1, then 2, then 3.
    Exec(QStringLiteral("insert into HuiYuanFenLei(ID, PID, Name) values(2, 1, '金卡'), (3, 2, '白金卡')"));
    AddMember({.CID = QStringLiteral("1"), .PID = 2});
    AddMember({.CID = QStringLiteral("2"), .PID = 3});
    AddMember({.CID = QStringLiteral("3"), .PID = 3});
    QTreeWidget view;
    // The shared loader is used here, and its counts differ from the ByPath counts in
    // goodsTreeWithCounts.
    LoadCategoryTreeShared(QStringLiteral("0"), QStringLiteral("HuiYuanFenLei"), QStringLiteral("HuiYuan"), &view);
    // A top-level node counts every member; the others count their direct members.
    QCOMPARE(captions(view.topLevelItem(0)),
             (QStringList{QStringLiteral("会员分类(3)"), QStringLiteral("金卡(1)"), QStringLiteral("白金卡(2)")}));
}

void tst_CategoryTree::deleteSubtreeKeepsTopLevel()
{
    TestShop shop;
    // Builds the chain A, B, C under the root, plus a sibling D, so that deleting A must take B
    // and C with it.
    const qint64 a = AddCategory({QStringLiteral("A"), 1});
    const qint64 b = AddCategory({QStringLiteral("B"), a});
    AddCategory({QStringLiteral("C"), b});
    const qint64 d = AddCategory({QStringLiteral("D"), 1});

    // Deleting A removes A, B and C and leaves D alone.
    DeleteCategoryTree(QString::number(a), QStringLiteral("FenLei"));
    QCOMPARE(RowCount(QStringLiteral("FenLei")), 2);   // the root and D
    QCOMPARE(RowCount(QStringLiteral("FenLei"), QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), d}}), 1);

    // Deleting from the root removes every descendant, but the root row itself stays.
    DeleteCategoryTree(QStringLiteral("1"), QStringLiteral("FenLei"));
    QCOMPARE(RowCount(QStringLiteral("FenLei")), 1);
    QCOMPARE(ScalarValue(QStringLiteral("select Name from FenLei")).toString(), QStringLiteral("产品分类"));
}

void tst_CategoryTree::damagedTreeDoesNotLoop()
{
    TestShop shop;
    // Rows 5 and 6 name each other as parent, a cycle with no way back to the root.
    Exec(QStringLiteral("insert into FenLei(ID, PID, Name) values(5, 6, 'X'), (6, 5, 'Y')"));
    // Loading from 5 returns once with a single node instead of following the cycle without end.
    const QList<CategoryNode> nodes = LoadCategoryNodes(QStringLiteral("5"), QStringLiteral("FenLei"),
                                                        QStringLiteral("ShangPin"), CategoryCounting::ByPath,
                                                        Db::connection());
    QCOMPARE(nodes.size(), 1);
    // The delete also ends, and only one row is left in the table.
    DeleteCategoryTree(QStringLiteral("5"), QStringLiteral("FenLei"));
    QCOMPARE(RowCount(QStringLiteral("FenLei")), 1);
}

QTEST_MAIN(tst_CategoryTree)
#include "tst_categorytree.moc"
