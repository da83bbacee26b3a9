#pragma once

#include "Unit_DialogTemplate.h"

class DataGrid;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QTreeWidget;

// "销售查询": the cashier's own sales of the day, the delivery orders and the cash
// that should be in the drawer. Only reads; Escape closes it.
class TForm_PosQuery : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_PosQuery(QWidget *owner = nullptr);
    ~TForm_PosQuery() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void FormShow();
    void showSaleLines();
    void showOrderLines();
    void showCashSummary();
    void saveLayout();

    QTabWidget *PageControl_PosQuery;
    DataGrid *DBGridEh_Sell;
    DataGrid *DBGridEh_SellRecord;
    DataGrid *DBGridEh_PeiSong;
    DataGrid *DBGridEh_PeiSongRecord;
    QTreeWidget *ListView_XianJin;
    QLineEdit *LabeledEdit_ShangCiYiLiu;
    QLineEdit *LabeledEdit_XianJinZongJi;
    QSplitter *m_sellSplitter;
    QSplitter *m_peiSongSplitter;
    bool m_shown = false;
    bool m_saved = false;
};
