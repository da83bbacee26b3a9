#pragma once

#include "Unit_MDIChildTemplate.h"

class DataGrid;
class QLineEdit;
class QSplitter;
class QTabWidget;
class TimeRangeBox;

// "充值记录": the top-ups in a time range, with a keyword over holder, user and
// card number; "清空" deletes the records shown, all or nothing.
class TForm_ChongZhiRecord : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_ChongZhiRecord(QWidget *parent = nullptr);
    ~TForm_ChongZhiRecord() override;

    void BitBtn_QueryClick();
    void ToolButton_RefreshClick();
    void ToolButton_ClearClick();

private:
    void buildUi();

    QTabWidget *PageControl_Query;
    TimeRangeBox *GroupBox_Time;
    QLineEdit *LabeledEdit_KeyWord;
    DataGrid *DBGridEh_ChongZhi;
    QSplitter *m_splitter;
};
