#pragma once

#include "SaleReturns.h"
#include "Unit_DialogTemplate.h"

class QLineEdit;
class QPushButton;

// "退货": returns one sold line wholly or in part. Modal; ends with ResultOK when
// the goods came back.
class TForm_TuiHuo : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_TuiHuo(const SoldLine &line, QWidget *owner = nullptr);

    void LabeledEdit_TuiHuoShuLiangChange();
    void BitBtn_OKClick();

    QLineEdit *LabeledEdit_Name = nullptr;
    QLineEdit *LabeledEdit_ShuLiang = nullptr;
    QLineEdit *LabeledEdit_JinE = nullptr;
    QLineEdit *LabeledEdit_TuiHuoShuLiang = nullptr;
    QLineEdit *LabeledEdit_TuiHuoJinE = nullptr;
    QLineEdit *LabeledEdit_BeiZhu = nullptr;
    QPushButton *BitBtn_OK = nullptr;
    QPushButton *BitBtn_Cancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();

    SoldLine m_line;
    bool m_started = false;
};

// The sales records window's "退货" for a line: refuses sales paid with vouchers
// or stored value, otherwise shows the return dialog. True when something was returned.
bool ReturnSaleLine(QWidget *parent, qint64 sellRecordId);

// "删除(整单退货)": asks twice, then returns every line of the sale and deletes
// it. True when the sale was deleted.
bool ReturnWholeSale(QWidget *parent, const QString &sellNum);
