#pragma once

#include "Unit_MDIChildTemplate.h"

class DataGrid;
class QDateTimeEdit;
class TimeRangeBox;
class QPushButton;
class QSplitter;
class QTabWidget;

// "交班记录查询": the shifts handed over in a time range, and the handover figures
// of the chosen shift.
class TForm_JiaoBanJiLuQuery : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_JiaoBanJiLuQuery(QWidget *parent = nullptr);
    ~TForm_JiaoBanJiLuQuery() override;

    void BitBtn_QueryClick();
    void ToolButton_RefreshClick();

private:
    void buildUi();
    void showFigures();

    QTabWidget *PageControl_JiaoBan;
    TimeRangeBox *GroupBox_Time = nullptr;
    DataGrid *DBGridEh_JiaoBanJiLu;
    DataGrid *DBGridEh_JiaoBanDetail;
    QSplitter *m_panelSplitter;
    QSplitter *m_gridSplitter;
};
