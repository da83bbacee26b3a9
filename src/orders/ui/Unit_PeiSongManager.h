#pragma once

#include "Unit_MDIChildTemplate.h"

class DataGrid;
class QAction;
class QActionGroup;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class Report;
class TimeRangeBox;

// "配送管理": the delivery orders with their lines, their states through the
// delivery dialog, printing and exporting; and the order desk, the coming week's
// open orders by wanted time with each day's cakes per size.
class TForm_PeiSongManager : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_PeiSongManager(QWidget *parent = nullptr);
    ~TForm_PeiSongManager() override;

    void BitBtn_QueryClick();
    void KeywordChanged();
    void ViewFilter(int stateId);            // -1: all records
    void ToolButton_RefreshClick();
    void ToolButton_DeleteClick();
    void ToolButton_PeiSongClick();
    void ToolButton_PrintClick();
    void ExportList(bool excel);
    void RefreshDays();
    // The production slip of the order chosen in the day view (or the list).
    void PrintSlip();
    // The slip of one order as a filled report (for preview and export).
    static bool FillSlip(Report &report, const QString &peiSongNum);

    DataGrid *DBGridEh_PeiSong;
    DataGrid *DBGridEh_PeiSongRecord;
    QLineEdit *LabeledEdit_KeyWord;
    TimeRangeBox *GroupBox_Time;
    QTabWidget *PageControl_View;
    QTreeWidget *TreeWidget_Days;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void loadLines();
    void applyRights();
    bool fillListReport(Report &report, const QString &timeLine);
    QString chosenOrder() const;

    QTabWidget *PageControl_FenLei;
    QSplitter *m_panelSplitter;
    QSplitter *m_gridSplitter;
    QActionGroup *m_viewGroup;
    QAction *m_delete = nullptr;
    QAction *m_peiSong = nullptr;
    bool m_shown = false;
};
