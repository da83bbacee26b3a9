#pragma once

#include "StockMoves.h"
#include "Unit_MDIChildTemplate.h"

class DataGrid;
class QAction;
class QDateTimeEdit;
class TimeRangeBox;
class QPushButton;
class QSplitter;
class QTabWidget;

// "上货撤货查询": the stock-move log by time range, filtered by operation, with
// clearing of the listed moves.
class TForm_ShangHuoCheHuoQuery : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_ShangHuoCheHuoQuery(QWidget *parent = nullptr);
    ~TForm_ShangHuoCheHuoQuery() override;

    void BitBtn_QueryClick();
    void ToolButton_ClearClick();
    void ToolButton_RefreshClick();
    // "上货", "撤货" or "" for "全部".
    void setOperationFilter(const QString &operation);

    QAction *ToolButton_Clear = nullptr;
    QAction *ToolButton_Refresh = nullptr;
    QAction *MenuItem_ShangHuo = nullptr;
    QAction *MenuItem_CheHuo = nullptr;
    QAction *MenuItem_All = nullptr;
    QTabWidget *PageControl_ShangHuoCheHuoQuery = nullptr;
    TimeRangeBox *GroupBox_Time = nullptr;
    DataGrid *DBGridEh_ShangHuoCheHuo = nullptr;

private:
    void buildUi();

    QSplitter *m_splitter = nullptr;
};
