#pragma once

#include "SqlStatement.h"
#include "Unit_MDIChildTemplate.h"

#include <functional>

class DataGrid;
struct DataGridColumn;
class QAction;
class QLineEdit;
class QMenu;
class QProgressBar;
class TrigramIndexBuilder;
class QSplitter;
class QTabWidget;
class QTreeWidget;

// "会员管理": the member list with the category tree and keyword search, and the
// selected member's purchases and points exchanges. Single instance in the main
// window's MDI area.
class TForm_HuiYuanManager : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_HuiYuanManager(QWidget *parent = nullptr);
    ~TForm_HuiYuanManager() override;

    // Windows of other parts of the program opened from here.
    struct Hooks
    {
        // "充值": the top-up dialog for a card (modal).
        std::function<void(QWidget *parent, const QString &card)> topUp;
    };
    static Hooks &hooks();

    // The member grid's columns (formats and footers follow NumberFormat).
    static QList<DataGridColumn> memberColumns();

    void ToolButton_FaXinKaClick();
    void ToolButton_EditClick();
    void ToolButton_DeleteClick();
    void ToolButton_RefreshClick();
    void ToolButton_ChongZhiClick();
    void MenuItem_SelectFenLeiClick();
    void MenuItem_AddFenLeiClick();
    void MenuItem_EditFenLeiClick();
    void MenuItem_DeleteFenLeiClick();
    void reloadTree();
    void search(const QString &keyword);
    void memberChanged();
    void purchaseChanged();

    QAction *ToolButton_FaXinKa = nullptr;
    QAction *ToolButton_Edit = nullptr;
    QAction *ToolButton_Delete = nullptr;
    QAction *ToolButton_Refresh = nullptr;
    QAction *ToolButton_ChongZhi = nullptr;
    QTabWidget *PageControl_Left = nullptr;
    QTabWidget *PageControl_Right = nullptr;
    QTreeWidget *TreeView_FenLei = nullptr;
    QLineEdit *LabeledEdit_KeyWord = nullptr;
    DataGrid *DBGridEh_HuiYuanKa = nullptr;
    DataGrid *DBGridEh_Sell = nullptr;
    DataGrid *DBGridEh_SellRecord = nullptr;
    DataGrid *DBGridEh_DuiHuanJiLu = nullptr;
    QProgressBar *ProgressBar_KeyWordIndex = nullptr;   // shown while the keyword index is built
    QMenu *PopupMenu_FenLei = nullptr;
    QMenu *PopupMenu_HuiYuan = nullptr;
    QAction *MenuItem_SelectFenLei = nullptr;
    QAction *MenuItem_DeleteFenLei = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void applyRights();
    void openMembers(const SqlStatement &statement, bool paged = true);
    void buildKeywordIndex();
    void keywordIndexDone(bool built, const QString &error);
    void closeHistory();
    bool membersHaveRows() const;
    void categorySelected();

    QSplitter *m_splitter = nullptr;
    QSplitter *m_sellSplitter = nullptr;
    QAction *m_topUpSeparator = nullptr;
    bool m_canEdit = false;
    bool m_loadingTree = false;
    bool m_shown = false;
    TrigramIndexBuilder *m_indexBuilder = nullptr;   // while the keyword index is built
    bool m_indexFailed = false;                      // searches scan for good
    int m_leftWidth = 0;     // pane sizes read from the settings, applied when first shown
    int m_sellHeight = 0;
};
