/*
 * Declares the stock-taking query window: a left tab control holding a batch tree, plus a keyword
 * box with an exact-search button, beside a data grid. Choosing a batch goes through showBatch,
 * and open takes a prepared SqlStatement for the grid. Printing and exporting act on that grid.
 */
#pragma once

#include "Unit_MDIChildTemplate.h"

#include "SqlStatement.h"

class DataGrid;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
enum class ExportFormat;

// "盘点记录查询": the stock-taking records by batch (newest first) or by goods code.
class TForm_PanDianQuery : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_PanDianQuery(QWidget *parent = nullptr);

    void LoadBatches();
    void Edit_KeyWordChange();
    void BitBtn_ExactClick();
    void ToolButton_PrintClick();
    void ToolButton_ExportClick(ExportFormat format);

    QTabWidget *PageControl_Left = nullptr;
    QTreeWidget *TreeView_PiHao = nullptr;
    QLineEdit *Edit_KeyWord = nullptr;
    QPushButton *BitBtn_Exact = nullptr;
    DataGrid *DBGridEh_WuPin = nullptr;

private:
    void buildUi();
    void showBatch(QTreeWidgetItem *item);
    void open(const SqlStatement &statement);

    QSplitter *m_panelSplitter = nullptr;
};
