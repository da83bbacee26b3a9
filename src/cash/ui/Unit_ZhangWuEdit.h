/*
 * Declares the cash-book entry dialog, which its constructor builds in full; the widget pointers
 * and the OK handler are public.
 */
#pragma once

#include "Unit_DialogTemplate.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// "编辑账务信息": adds cash-book entries (id -1) or edits one.
class TForm_ZhangWuEdit : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_ZhangWuEdit(QWidget *owner = nullptr, qint64 id = -1);

    void BitBtn_OKClick();

    QComboBox *ComboBox_Name;
    QRadioButton *RadioButton_ShouRu;
    QRadioButton *RadioButton_ZhiChu;
    QLineEdit *LabeledEdit_JinE;
    QDateTimeEdit *DateTimePicker_FaSheng;
    QPlainTextEdit *Memo_BeiZhu;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadNames();

    // Id of the entry being edited; any negative value means a new entry is added.
    qint64 m_id;
};
