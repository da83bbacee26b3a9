/*
 * Declares the goods catalogue window, an MDI child built on TForm_MDIChildTemplate that pairs a
 * category tree with a goods grid. Commands for goods, categories, stock moves, barcodes and
 * promotions are public methods that code outside the class can call directly. The goods list is
 * reopened through openList from a prepared SqlStatement. Chain-store state and the edit and
 * delete rights are kept in private flags.
 */
#pragma once

#include "StockMoves.h"
#include "Unit_MDIChildTemplate.h"

// Forward declarations keep the Qt widget headers out of every file that includes this one, since
// only pointers to these types are stored.
class DataGrid;
class QAction;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// "商品管理": the goods catalogue with its category tree. Single instance in the
// main window's MDI area. In a chain store the catalogue is read-only.
class TForm_ShangPinManager : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_ShangPinManager(QWidget *parent = nullptr);
    ~TForm_ShangPinManager() override;

    // Tool bar and menu commands.
    void ToolButton_AddClick();
    void ToolButton_EditClick();
    void ToolButton_DeleteClick();
    void ToolButton_RefreshClick();
    // One handler takes the direction of the stock move, a StockDirection from StockMoves.h,
    // instead of there being one method per direction.
    void ToolButton_StockClick(StockDirection direction);
    void MenuItem_AddChildClick();
    void MenuItem_AddSiblingClick();
    void MenuItem_DeleteCategoryClick();
    void MenuItem_ReloadTreeClick();
    void MenuItem_RenameClick();
    void MenuItem_MoveClick();
    void ToolButton_TiaoMaClick();
    void MenuItem_TiaoMaClick();
    void MenuItem_CuXiaoClick();

    // The goods list (statement reopened) and the tree.
    void listAll();
    void listCategory(const QString &categoryId);
    void search(const QString &keyword);
    void reloadTree();

    // Selected category node ("" when none).
    QString currentCategoryId() const;

    QAction *ToolButton_Add = nullptr;
    QAction *ToolButton_Edit = nullptr;
    QAction *ToolButton_Delete = nullptr;
    QAction *ToolButton_Refresh = nullptr;
    QAction *ToolButton_ShangHuo = nullptr;
    QAction *ToolButton_CheHuo = nullptr;
    QTabWidget *PageControl_Left = nullptr;
    QTreeWidget *TreeView_FenLei = nullptr;
    QLineEdit *Edit_KeyWord = nullptr;
    DataGrid *DBGridEh_ShangPin = nullptr;
    QMenu *PopupMenu_FenLei = nullptr;
    QMenu *PopupMenu_ShangPin = nullptr;
    QAction *MenuItem_Move = nullptr;
    QAction *MenuItem_CuXiao = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi();
    void applyRights();
    void openList(const SqlStatement &statement);
    void refreshList();
    bool listHasRows() const;
    qint64 currentGoodsId() const;
    QTreeWidgetItem *addCategoryNode(QTreeWidgetItem *parentItem);
    void categoryEdited(QTreeWidgetItem *item, const QString &name);
    void selectCategory(const QString &categoryId);

    QSplitter *m_splitter = nullptr;
    // All flags default to false, so until they are set the form acts as a non-chain store with no
    // edit or delete right and no tree loading in progress.
    bool m_chain = false;
    bool m_canEdit = false;
    bool m_canDelete = false;
    bool m_loadingTree = false;
};
