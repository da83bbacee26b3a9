#pragma once

#include "Checkout.h"
#include "ChoiceOutcome.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// "销售信息": the payment of the current ticket. OK after the sale was committed;
// Cancel when the cashier backs out (the counter then undoes what was attached).
class TForm_SellMessage : public QDialog
{
    Q_OBJECT

public:
    TForm_SellMessage(const QString &ZongJinE, const QString &SellNum, QWidget *owner = nullptr);

    // The dialogs of vouchers, stored-value cards and deposit orders, provided by
    // their subsystems; each opens its dialog and says what was chosen.
    struct VoucherChoice
    {
        ChoiceOutcome outcome = ChoiceOutcome::Unchanged;
        Money amount;                 // total of the vouchers reserved for the ticket
    };
    struct CardChoice
    {
        ChoiceOutcome outcome = ChoiceOutcome::Unchanged;
        QString HuiYuanKaHao;
        Points JiFen;
        QString HuiYuanLeiBie;
        QString HuiYuanName;
        Money amount;                 // to take from the card
    };
    struct DepositChoice
    {
        ChoiceOutcome outcome = ChoiceOutcome::Unchanged;
        QString PeiSongNum;
        Money total;                  // deposit total of the delivery order
    };
    struct Hooks
    {
        std::function<VoucherChoice(QWidget *, const QString &sellNum)> vouchers;
        std::function<CardChoice(QWidget *, const QString &card, Money cashDue)> storedValue;
        std::function<DepositChoice(QWidget *, const QString &sellNum, const QString &card, const QString &peiSongNum)>
            deposit;
    };
    static Hooks &hooks();

    const PaymentValues &values() const { return m_values; }

    // Buttons and keys.
    void MoLing();
    void ToggleMore();
    void Confirm();
    void ChooseVouchers();
    void ChooseCard();
    void ChooseDeposit();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chainFromCharged();
    void chainFromCashDue();
    void chainFromPaid();
    void collect();
    void applyLayout();

    PaymentValues m_values;
    bool m_more = false;
    bool m_chaining = false;

    QFrame *Panel_Left;
    QFrame *Panel_Right;
    QLineEdit *LabeledEdit_ShiShouJinE;
    QLineEdit *LabeledEdit_KeHuFuKuan;
    QLineEdit *LabeledEdit_ZhaoLing;
    QLineEdit *LabeledEdit_FaPiao;
    QLineEdit *LabeledEdit_DaiJinQuan;
    QLineEdit *LabeledEdit_ChuZhiKa;
    QLineEdit *LabeledEdit_DingJinQianKuan;
    QLineEdit *LabeledEdit_QiTaJinE;
    QLabel *Label_QiTaJinE;
    QComboBox *ComboBoxEx_ZhiFuShouDuan;
    QPushButton *BitBtn_MoLing;
    QPushButton *BitBtn_More;
    QPushButton *BitBtn_DingJin;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_DaiJinQuan;
    QPushButton *BitBtn_ChuZhiKa;
};
