#pragma once

#include "Unit_DialogTemplate.h"

#include <QString>

class DataGrid;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class Report;
enum class ExportFormat;

// "库存盘点": counts the goods of a category against the book stock, shows the
// gain or loss and corrects the book stock under the batch number of this opening.
// Modal; the user's unfinished list is shown again at the next opening.
class TForm_PanDian : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_PanDian(QWidget *owner = nullptr);
    ~TForm_PanDian() override;

    QString batchNumber() const { return m_batch; }

    void ChooseCategory(const QString &categoryId);
    void BitBtn_JiSuanClick();
    void BitBtn_XiuGaiClick();
    void ToolButton_PrintClick();
    void ToolButton_ExportClick(ExportFormat format);

    QTreeWidget *TreeView_FenLei = nullptr;
    QLineEdit *LabeledEdit_PiHao = nullptr;
    QPushButton *BitBtn_JiSuan = nullptr;
    QPushButton *BitBtn_XiuGai = nullptr;
    QPushButton *BitBtn_Close = nullptr;
    DataGrid *DBGridEh_WuPin = nullptr;

private:
    void buildUi();
    void openList();
    void chooseItem(QTreeWidgetItem *item);
    bool readyForOutput();

    QString m_uid;
    QString m_batch;
    bool m_computed = false;
    QTreeWidgetItem *m_chosen = nullptr;   // the category whose goods the list holds
};

// What the two stock-taking windows share.
namespace StockTakingView {
// Rows with a loss in the menu-bar colour, rows with a gain in the tooltip colour.
void ColourByGainLoss(DataGrid *grid);
// The result report "PanDianJieGuo" over the grid as shown; person is the text of
// Memo21 ("盘点人：…" or "打印人：…"). False with the message shown when the
// template cannot be loaded.
bool MakeReport(Report &report, const DataGrid *grid, const QString &person);
// Prints (without preview) or exports the grid through the result report.
void Print(QWidget *owner, const DataGrid *grid, const QString &person);
void Export(QWidget *owner, const DataGrid *grid, ExportFormat format);
} // namespace StockTakingView
