/*
 * Declares the cake-base MDI window: public grids, lists and click handlers, with the
 * permission-gated actions and a first-show flag kept private.
 */
#pragma once

#include "Unit_MDIChildTemplate.h"

class DataGrid;
class QAction;
class QComboBox;
class QPushButton;
class QSplitter;
class QTabWidget;
class QWidget;

// "蛋糕胚": the cake-base types with their stock, their use and purchase records,
// adding a type, purchases and write-offs.
class TForm_DanGaoPeiManager : public TForm_MDIChildTemplate
{
    Q_OBJECT

public:
    explicit TForm_DanGaoPeiManager(QWidget *parent = nullptr);

    void BitBtn_AddClick();
    void ToolButton_DeleteClick();
    void ToolButton_JinHuoClick();
    void ToolButton_ZuoFeiClick();
    void ToolButton_RefreshClick();

    QTabWidget *PageControl_DanGaoPei;
    DataGrid *DBGridEh_list;
    DataGrid *DBGridEh_ShiYong;
    DataGrid *DBGridEh_JinHuo;
    QComboBox *ComboBoxEx_ChiCun;
    QComboBox *ComboBoxEx_KouWei;
    QPushButton *BitBtn_Add;
    QWidget *Panel_Add;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void FormShow();

    // Kept so FormShow can hide them by permission.
    QAction *m_delete = nullptr;
    QAction *m_jinHuo = nullptr;
    QAction *m_zuoFei = nullptr;
    QSplitter *m_splitter = nullptr;
    // Set by the first showEvent so that FormShow runs once.
    bool m_shown = false;
};
