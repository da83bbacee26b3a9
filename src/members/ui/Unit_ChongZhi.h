#pragma once

#include "Unit_DialogTemplate.h"

class QListWidget;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// "会员卡充值": puts money on a member card, or takes it off again with a negative
// amount (a refund of stored value). The member stays loaded for another top-up;
// the list on the right shows the top-ups made while the dialog is open.
class TForm_ChongZhi : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    // card: the member list's selected card, or empty. After each top-up the
    // member list's refresh notice goes out (AppEvents::refreshShangPin).
    explicit TForm_ChongZhi(const QString &card = QString(), QWidget *owner = nullptr);

    void LookUp();
    void BitBtn_OKClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_initialCard;
    bool m_shown = false;

    QLineEdit *LabeledEdit_KaHao;
    QLineEdit *LabeledEdit_YuZhi;
    QLineEdit *LabeledEdit_ChongZhi;
    QLineEdit *LabeledEdit_Name;
    QLineEdit *LabeledEdit_Phone;
    QRadioButton *RadioButton_Man;
    QRadioButton *RadioButton_Woman;
    QTreeWidget *ListView_List;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;
};
