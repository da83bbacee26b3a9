/*
 * Declares the operation-log list window: an MDI child with a time-range and keyword query panel
 * over a paged grid. Its query, refresh and clear handlers are public, so they can be called
 * directly.
 */
#pragma once

#include "Unit_MDIChildTemplate.h"

class DataGrid;
class QLineEdit;
class QTabWidget;
class TimeRangeBox;

// "操作日志": the operation log, newest first, by time range and keyword.
class TForm_RiZhi : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_RiZhi(QWidget *parent = nullptr);
    ~TForm_RiZhi() override;

    void BitBtn_QueryClick();
    void ToolButton_RefreshClick();
    void ToolButton_ClearClick();

    DataGrid *grid() const { return DBGridEh_TuiHuo; }

private:
    void buildUi();
    void run(const std::function<void()> &step);

    QTabWidget *PageControl_RiZhi = nullptr;
    TimeRangeBox *GroupBox_Time = nullptr;
    QLineEdit *Edit_KeyWord = nullptr;
    DataGrid *DBGridEh_TuiHuo = nullptr;
};
