#pragma once

#include "Unit_MDIChildTemplate.h"
#include "Vouchers.h"

#include <functional>

class DataGrid;
class QAction;
class QActionGroup;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QTreeWidget;

// "代金券管理": the vouchers by batch or keyword, viewed by state, with batch
// issue, void and delete by right. Single instance in the main window's MDI area.
class TForm_DaiJinQuanManager : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_DaiJinQuanManager(QWidget *parent = nullptr);

    void ToolButton_AddClick();
    void ToolButton_VoidClick();
    void ToolButton_DeleteClick();
    void ToolButton_RefreshClick();
    void setView(Vouchers::View view);
    void search(const QString &keyword);
    void reloadTree();

    QAction *ToolButton_Add = nullptr;
    QAction *ToolButton_Void = nullptr;
    QAction *ToolButton_Delete = nullptr;
    QAction *ToolButton_Refresh = nullptr;
    QAction *ToolButton_View = nullptr;
    QActionGroup *m_viewItems = nullptr;
    QTabWidget *PageControl_Left = nullptr;
    QTreeWidget *TreeView_PiCi = nullptr;
    QLineEdit *LabeledEdit_Parameter_Text = nullptr;
    DataGrid *DBGridEh_DaiJinQuan = nullptr;

private:
    void buildUi();
    void applyRights();
    void openList();
    void batchSelected();
    QList<qint64> selectedIds() const;
    // Asks twice, then runs change on the selected rows' IDs and shows done or its refusal.
    void changeSelected(const QString &first, const QString &second, const QString &done,
                        const std::function<QString(const QList<qint64> &)> &change);

    QAction *m_addSeparator = nullptr;
    QSplitter *m_splitter = nullptr;
    Vouchers::ListFilter m_filter;
    bool m_loadingTree = false;
};

// The menu item "代金券管理" and the redemption dialog behind the checkout's and
// the delivery order's "代金券" buttons.
void RegisterVoucherWindows();
