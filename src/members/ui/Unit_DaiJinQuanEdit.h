#pragma once

#include "Unit_DialogTemplate.h"

class QDateTimeEdit;
class QLineEdit;
class QPushButton;

// "批量添加代金券": issues a batch of vouchers with consecutive numbers. Stays
// open for another batch; the boxes take digits only.
class TForm_DaiJinQuanEdit : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_DaiJinQuanEdit(QWidget *owner = nullptr);

    void BitBtn_AddClick();

    QLineEdit *LabeledEdit_PiHao;
    QLineEdit *LabeledEdit_GeShi;
    QLineEdit *LabeledEdit_StartBianHao;
    QLineEdit *LabeledEdit_ShuLiang;
    QLineEdit *LabeledEdit_JinE;
    QDateTimeEdit *DateTimePicker_EndDt;
    QPushButton *BitBtn_Add;
    QPushButton *BitBtn_Close;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
