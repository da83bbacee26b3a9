/*
 * Declares the monthly-settlement list window: a public handler for each toolbar action and each
 * query trigger, a grid accessor, and private pointers to the widgets that buildUi creates.
 */
#pragma once

#include "Unit_MDIChildTemplate.h"

class DataGrid;
class QLineEdit;
class QMenu;
class QTabWidget;
class TimeRangeBox;
class Report;

// "月结统计": sales on monthly account, settled one by one into the cash book,
// deleted, printed and exported.
class TForm_YueJie : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_YueJie(QWidget *parent = nullptr);
    ~TForm_YueJie() override;

    void BitBtn_QueryClick();
    void KeywordChanged();
    void ToolButton_SettleClick();
    void ToolButton_DeleteClick();
    void ToolButton_RefreshClick();
    void ToolButton_PrintClick();
    void ToolButton_ExportExcelClick();
    void ToolButton_ExportHtmlClick();
    // "查看": 0 unsettled, 1 settled, 2 all.
    void SetStateFilter(int state);

    // Gives outside code the grid, which the constructor creates through buildUi.
    DataGrid *grid() const { return DBGridEh_YueJie; }

private:
    void buildUi();
    void run(const std::function<void()> &step);
    bool loadReport(Report &report, const QString &timeCaption);
    void exportAs(bool excel);

    QTabWidget *PageControl_FenLei = nullptr;
    TimeRangeBox *GroupBox_Time = nullptr;
    QLineEdit *Edit_KeyWord = nullptr;
    DataGrid *DBGridEh_YueJie = nullptr;
    // Menu returned by AttachChoiceMenu; SetStateFilter moves its check mark.
    QMenu *m_viewMenu = nullptr;
};
