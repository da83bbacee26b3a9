#pragma once

#include "Unit_DialogTemplate.h"

class DataGrid;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

// "配货申请": the store collects the goods it wants head office to deliver (lines
// in PeiHuo, quantities added up until the synchroniser sends them), submits
// them, and sees the newest request at head office with its state.
class TForm_PeiHuoShenQing : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_PeiHuoShenQing(QWidget *owner = nullptr);
    ~TForm_PeiHuoShenQing() override;

    QTreeWidget *TreeView_FenLei = nullptr;
    QLineEdit *Edit_ShuLiang = nullptr;
    QPushButton *BitBtn_Add = nullptr;
    QPushButton *BitBtn_Delete = nullptr;
    QPushButton *BitBtn_Submit = nullptr;
    DataGrid *DBGridEh_ShangPin = nullptr;
    QTabWidget *PageControl_PeiHuo = nullptr;
    DataGrid *DBGridEh_Open = nullptr;
    DataGrid *DBGridEh_Last = nullptr;

    void BitBtn_AddClick();
    void BitBtn_DeleteClick();
    void BitBtn_SubmitClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void categoryChanged();
    void reloadOpenLines();
    void loadLastRequest();

    bool m_loaded = false;
    QString m_lastConnection;   // in-memory copy of the last request (the grid reads it)
};
