#pragma once

#include "Unit_DialogTemplate.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// "设置促销信息": sets one goods item's promotion price and its end.
// Ends with ResultOK when the promotion was stored.
class TForm_CuXiaoInfo : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    // The goods item and its current promotion price, name and unit as texts.
    TForm_CuXiaoInfo(qint64 goodsId, const QString &CuXiaoJia, const QString &Name, const QString &DanWei,
                     QWidget *owner = nullptr);

    void BitBtn_OKClick();

    QLineEdit *LabeledEdit_CuXiaoJia = nullptr;
    QLabel *Label_DanWei = nullptr;
    QDateTimeEdit *DateTimePicker_End = nullptr;
    QPushButton *BitBtn_OK = nullptr;
    QPushButton *BitBtn_Close = nullptr;

private:
    qint64 m_id;
};
