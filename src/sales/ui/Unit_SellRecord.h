#pragma once

#include "SalesStatistics.h"
#include "Unit_MDIChildTemplate.h"

#include <QList>

#include <functional>
#include <optional>

class DataGrid;
class QAction;
class QChartView;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class Report;
class TimeRangeBox;

// "销售查询": completed sales by time or keyword with their lines, returns from
// the list, the four sales statistics with commissions and pie charts, and the
// monthly trend of the year; printing and export through the report templates.
class TForm_SellRecord : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    // The return dialogs, wired by the program. Without them "退货" and
    // "删除(整单退货)" say that returns are not available.
    struct Hooks
    {
        std::function<bool(QWidget *parent, qint64 sellRecordId)> returnLine;          // true when something was returned
        std::function<bool(QWidget *parent, const QString &sellNum)> returnWholeSale;  // true when the sale was deleted
    };
    static Hooks &hooks();

    explicit TForm_SellRecord(QWidget *parent = nullptr);
    ~TForm_SellRecord() override;

    // Milliseconds between the last key in the keyword box and the search.
    static constexpr int KeywordDelayMs = 250;

    void BitBtn_QueryClick();          // sales of the time range
    void searchKeyword();              // the keyword box now (without waiting)
    void ToolButton_RefreshClick();    // "刷新": the list again, same row
    void BitBtn_TongJiClick();         // "统计": all four statistics
    bool recompute(SalesStatistics::Kind kind);   // "重新计算" of one page; false when refused
    void showTrend();
    void ToolButton_TuiHuoClick();
    void ToolButton_DeleteClick();
    void ToolButton_PrintClick();
    void ToolButton_ExportClick(bool asWebPage);
    void printTrendChart();

    DataGrid *statisticGrid(SalesStatistics::Kind kind) const { return m_pages.at(int(kind)).grid; }
    QChartView *statisticChart(SalesStatistics::Kind kind) const { return m_pages.at(int(kind)).chart; }

private:
    struct StatisticPage
    {
        QWidget *page = nullptr;
        DataGrid *grid = nullptr;
        QChartView *chart = nullptr;
        QSplitter *splitter = nullptr;
        QLineEdit *rate = nullptr;
        std::optional<SqlStatement> shown;   // the statement of the figures shown
    };

    void buildUi();
    QWidget *buildSalesTab();
    QWidget *buildStatisticsTab();
    QWidget *buildTrendTab();
    void buildStatisticPage(SalesStatistics::Kind kind);
    void applyPermissions();
    void restoreSizes();
    void saveSizes();
    void showLines();
    void openSales(const SqlStatement &statement);
    void refreshAfterChange();
    void showPie(SalesStatistics::Kind kind, const QList<SalesStatistics::Row> &rows);
    void runGuarded(const std::function<void()> &work);
    bool onStatisticsTab() const;
    bool loadStatisticReport(SalesStatistics::Kind kind, Report &report) const;
    bool loadSalesReport(Report &report) const;
    SalesStatistics::Kind currentKind() const;

    QTabWidget *PageControl_Main = nullptr;
    QWidget *TabSheet_Sell = nullptr;
    QWidget *TabSheet_TongJi = nullptr;
    QWidget *TabSheet_QuShi = nullptr;
    TimeRangeBox *GroupBox_SellTime = nullptr;
    TimeRangeBox *GroupBox_TongJiTime = nullptr;
    QLineEdit *Edit_KeyWord = nullptr;
    DataGrid *DBGridEh_Sell = nullptr;
    DataGrid *DBGridEh_SellDetail = nullptr;
    QTabWidget *PageControl_TongJi = nullptr;
    QTabWidget *PageControl_TongJiLeft = nullptr;
    QChartView *Chart_QuShi = nullptr;
    QAction *ToolButton_TuiHuo = nullptr;
    QAction *ToolButton_Delete = nullptr;
    QTimer *m_keywordTimer = nullptr;
    QSplitter *m_sellSplitter = nullptr;     // Panel_Left | grids
    QSplitter *m_gridSplitter = nullptr;     // sales over lines
    QSplitter *m_tongJiSplitter = nullptr;   // PageControl_TongJiLeft | pages
    QList<StatisticPage> m_pages;
};
