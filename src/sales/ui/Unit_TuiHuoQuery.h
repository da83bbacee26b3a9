#pragma once

#include "Unit_MDIChildTemplate.h"

class DataGrid;
class QAction;
class QSplitter;
class QTabWidget;
class TimeRangeBox;

// "退货查询": the returns log in a time range, with "清空" for holders of code 21.
class TForm_TuiHuoQuery : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_TuiHuoQuery(QWidget *parent = nullptr);

    void BitBtn_QueryClick();
    void ToolButton_RefreshClick();
    void ToolButton_ClearClick();

    TimeRangeBox *GroupBox_Time = nullptr;
    DataGrid *DBGridEh_TuiHuo = nullptr;
    QAction *ToolButton_Clear = nullptr;

private:
    void buildUi();

    QTabWidget *PageControl_TuiHuo = nullptr;
    QSplitter *m_panelSplitter = nullptr;
    QAction *m_clearSeparator = nullptr;
};
