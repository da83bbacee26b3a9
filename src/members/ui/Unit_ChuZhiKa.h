#pragma once

#include "StoredValuePayment.h"
#include "Unit_DialogTemplate.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// "储值卡": the checkout's stored-value card. Finds the card, checks its password
// and agrees the amount to take from it. ResultOK with the card and amount agreed;
// ResultCancel on "取消" (the checkout removes the card payment); ResultClose on
// "关闭" or Esc (the checkout stays as it was).
class TForm_ChuZhiKa : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    // card: the member card already on the ticket (may be empty); due: the amount
    // left to pay by the chosen payment means.
    TForm_ChuZhiKa(const QString &card, Money due, QWidget *owner = nullptr);

    // What was agreed (valid after ResultOK).
    const std::optional<MemberCard> &member() const { return m_payment.card(); }
    Money amount() const { return m_amount; }

    void reject() override;   // Esc: nothing changes

    void LookUp();
    void PasswordEntered();
    // Runs one call of the payment where member data lives: empty, or the failure to show.
    QString onMembers(const std::function<void()> &call);
    void BitBtn_OKClick();
    void BitBtn_CancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void forget();
    // While a password is checked (slow on purpose): a busy cursor, a word on the
    // information line, and the boxes and buttons resting so nothing starts twice.
    void setChecking(bool checking);
    QString checkOnMembers(const std::function<void()> &call);

    StoredValuePayment m_payment;
    QString m_initialCard;
    Money m_amount;
    bool m_shown = false;
    bool m_checking = false;

    QLineEdit *LabeledEdit_CID;
    QLineEdit *LabeledEdit_Name;
    QLineEdit *LabeledEdit_YuE;
    QLineEdit *LabeledEdit_Pwd;
    QLineEdit *LabeledEdit_BenCiShiYong;
    QLabel *Label_Info;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Cancel;
    QPushButton *BitBtn_Close;
};
