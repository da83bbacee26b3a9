#pragma once

#include "ChoiceOutcome.h"
#include "Money.h"
#include "Unit_DialogTemplate.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "配送": moves one delivery order to a state, choosing who delivers it; completing
// it settles the balance (with vouchers when the voucher box holds an amount).
class TForm_PeiSong : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    struct Order
    {
        QString SellNum;
        QString PeiSongNum;
        int PeiSongRenID = -1;
        QString PeiSongRen;
        QString YuKuan = QStringLiteral("0");
        QString PeiSongState;
        int PeiSongStateID = 0;
    };
    explicit TForm_PeiSong(const Order &order, QWidget *owner = nullptr);

    // The voucher redemption for the order's ticket, provided by the vouchers'
    // windows: Chosen with the total redeemed, Removed (none) or Unchanged.
    struct VoucherChoice
    {
        ChoiceOutcome outcome = ChoiceOutcome::Unchanged;
        Money amount;
    };
    static std::function<VoucherChoice(QWidget *, const QString &sellNum)> &voucherHook();

    // Sets the voucher amount as a redemption would and recomputes the balance box.
    void SetVoucherAmount(Money amount);
    void BitBtn_OKClick();

    QComboBox *ComboBoxEx_YuanGong;
    QComboBox *ComboBoxEx_State;
    QLineEdit *LabeledEdit_YuKuan;
    QLineEdit *LabeledEdit_DaiJinQuan;
    QLabel *Label_YuKuan;
    QLabel *Label_DaiJinQuan;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stateChanged();
    void openVouchers();

    Order m_order;
    Money m_vouchers;
};
