#pragma once

#include "Unit_DialogTemplate.h"

#include <QList>
#include <QPoint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// "收银设置": the cashier's own counter settings — receipt printer, customer
// display and the counter screen. Modal; ResultOK after "保存", ResultCancel
// after "取消" or closing.
class TForm_PosConfig : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_PosConfig(QWidget *owner = nullptr);

    void BitBtn_SaveClick();       // "保存"
    void BitBtn_PrintTestClick();  // "打印测试"
    void BitBtn_TestKeXianClick(); // "测试客显"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void updatePortField();

    QTabWidget *PageControl_PosConfig;
    // "小票设置"
    QComboBox *ComboBox_XiaoPiaoPrinterName;
    QLineEdit *LabeledEdit_BingKouPort;
    QCheckBox *CheckBox_PrintOnSell;
    QLineEdit *LabeledEdit_XiaoPiaoShuLiang;
    QLineEdit *LabeledEdit_JinZhi;
    QPushButton *BitBtn_PrintTest;
    // "客显设置"
    QLineEdit *LabeledEdit_KeXianPort;
    QCheckBox *CheckBox_KeXian;
    QPushButton *BitBtn_TestKeXian;
    // "其它设置"
    QCheckBox *CheckBox_QueryOnChange;
    QCheckBox *CheckBox_AnJianShengYin;
    QCheckBox *CheckBox_ChuMoPing;
    QCheckBox *CheckBox_QuanPing;
    QLineEdit *LabeledEdit_PosTopTxt;
    QCheckBox *CheckBox_HuiYuanZheKou;   // shop-wide: the member category's discount at the counter

    QPushButton *BitBtn_Save;
    QPushButton *BitBtn_Cancel;

    QList<QObject *> m_backgrounds;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

// Shows the counter settings modally over owner; returns the dialog's result.
int OpenPosConfig(QWidget *owner);
