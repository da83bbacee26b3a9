/*
 * Declares the write-off dialog; the size, flavour, stock and ID of the chosen base are fixed at
 * construction and read by BitBtn_OKClick.
 */
#pragma once

#include "Unit_DialogTemplate.h"

class QLineEdit;
class QPushButton;

// "作废蛋糕胚": writes a number of one base type off.
class TForm_DanGaoPeiZuoFei : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    TForm_DanGaoPeiZuoFei(const QString &chiCun, const QString &kouWei, const QString &kuCun, const QString &id,
                          QWidget *owner = nullptr);

    void BitBtn_OKClick();

    QLineEdit *LabeledEdit_ShuLiang;
    QLineEdit *LabeledEdit_BeiZhu;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;

private:
    QString m_chiCun;
    QString m_kouWei;
    int m_kuCun = 0;
    qint64 m_id = 0;
};
