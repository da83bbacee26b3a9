#pragma once

#include "Money.h"
#include "Unit_DialogTemplate.h"

class DataGrid;
class QLineEdit;
class QPushButton;

// "使用代金券": reserves each voucher number entered for the current user and the
// ticket. "确定" ends with ResultOK (use total()), "取消"/Esc releases every
// reservation of the user and ends with ResultCancel, "关闭" ends with
// ResultClose and leaves the reservations as they are.
class TForm_UseDaiJinQuan : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_UseDaiJinQuan(const QString &sellNum, QWidget *owner = nullptr);

    Money total() const { return m_total; }
    QString totalText() const;

    // Enter in the number box.
    void Redeem();
    void reject() override;   // "取消" and Esc

    QLineEdit *LabeledEdit_BianHao;
    DataGrid *DBGridEh_list;
    QPushButton *BitBtn_Cancel;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshList();

    QString m_sellNum;
    Money m_total;
};
