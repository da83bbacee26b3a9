#pragma once

#include "Unit_DialogTemplate.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "会员信息": the counter's member lookup. The cashier swipes or types a card
// number and presses Enter; the member's name, balance, points, level and discount
// are shown. "确定" attaches the card to the ticket (ResultOK), "取消" or Esc removes
// it after a question (ResultCancel), "关闭" leaves the ticket as it was (ResultClose).
class TForm_HuiYuanInfo : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_HuiYuanInfo(QWidget *owner = nullptr);

    // The card number on the ticket; looked up when the dialog is shown.
    void setCard(const QString &card);
    // The card found last and the name shown (what "确定" hands back).
    QString card() const { return m_card; }
    QString memberName() const;

    void LookUp(const QString &card);
    void BitBtn_OKClick();
    void BitBtn_CancelClick();

    QLineEdit *LabeledEdit_CID;
    QLineEdit *LabeledEdit_Name;
    QLineEdit *LabeledEdit_YuE;
    QLineEdit *LabeledEdit_JiFen;
    QLineEdit *LabeledEdit_JiBie;
    QLineEdit *LabeledEdit_ZheKou;
    QLabel *Label_Info;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Cancel;
    QPushButton *BitBtn_Close;

    void reject() override;   // Esc and the close box act as "取消"

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resetDisplay();

    QString m_card;          // the card number found last (empty when none)
    QString m_initialCard;   // given by the counter, looked up at the first show
    bool m_shown = false;
};
