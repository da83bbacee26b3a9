#pragma once

#include "Unit_DialogTemplate.h"

class QLineEdit;
class QPushButton;

// "备用金": the cashier confirms the petty cash the previous shift left in the
// drawer and so opens a shift. Modal result 1 after the shift row was written,
// 2 on "取消".
class TForm_BeiYongJin : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_BeiYongJin(QWidget *owner = nullptr);

    bool firstUse() const { return m_firstUse; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void BitBtn_OKClick();
    void setEditable(QLineEdit *edit, bool editable);

    QLineEdit *LabeledEdit_YiLiuJinE;
    QLineEdit *LabeledEdit_ShiJiJinE;
    QLineEdit *LabeledEdit_BeiZhu;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Cancel;
    bool m_firstUse = false;
    bool m_shown = false;
};
