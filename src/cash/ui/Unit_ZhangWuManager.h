#pragma once

#include "Unit_MDIChildTemplate.h"

class DataGrid;
class QLineEdit;
class QMenu;
class QTabWidget;
class TimeRangeBox;

// "账务管理": the cash book by recording time, keyword and kind, with the net
// balance of the listed entries; entries are added, edited and deleted by hand.
class TForm_ZhangWuManager : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_ZhangWuManager(QWidget *parent = nullptr);
    ~TForm_ZhangWuManager() override;

    void BitBtn_QueryClick();
    void ToolButton_AddClick();
    void ToolButton_EditClick();
    void ToolButton_DeleteClick();
    void ToolButton_ClearClick();
    void ToolButton_RefreshClick();
    // "查看": 0 all, 1 income, 2 expense.
    void SetKindFilter(int kind);

    DataGrid *grid() const { return DBGridEh_ZhangWu; }

private:
    void buildUi();
    void run(const std::function<void()> &step);

    QTabWidget *PageControl_ZhangWu = nullptr;
    TimeRangeBox *GroupBox_Time = nullptr;
    QLineEdit *Edit_KeyWord = nullptr;
    DataGrid *DBGridEh_ZhangWu = nullptr;
    QMenu *m_viewMenu = nullptr;
};
