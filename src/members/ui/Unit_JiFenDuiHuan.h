#pragma once

#include "Unit_DialogTemplate.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// "积分兑换": takes points off a member card; the remark says what the member got
// for them. After an exchange the card box is emptied: the next exchange needs
// the card again.
class TForm_JiFenDuiHuan : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_JiFenDuiHuan(QWidget *owner = nullptr);

    void LookUp();
    void BitBtn_OKClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *LabeledEdit_KaHao;
    QLineEdit *LabeledEdit_JiFen;
    QLineEdit *LabeledEdit_DuiHuan;
    QPlainTextEdit *Memo_BeiZhu;
    QLineEdit *LabeledEdit_Name;
    QLineEdit *LabeledEdit_Phone;
    QLineEdit *LabeledEdit_Mobile;
    QRadioButton *RadioButton_Man;
    QRadioButton *RadioButton_Woman;
    QDateEdit *DateTimePicker_Birthday;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;
};
