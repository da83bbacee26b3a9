#pragma once

#include "Unit_DialogTemplate.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTreeWidget;

struct MemberInput;
struct MemberRecord;

// "发新卡": issues member cards, edits a member, gives a member a new card number
// and sets its card password. Opened for a new card (member ID -1) it stays open
// after each card for the next one; opened for a member it closes with ResultOK
// after a saved edit. Every save announces itself with AppEvents::refreshShangPin
// (queued), which the member list answers by reloading.
class TForm_FaXinKa : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    // memberId -1 issues new cards; otherwise the member with that ID and card.
    explicit TForm_FaXinKa(qint64 memberId = -1, const QString &card = QString(), QWidget *owner = nullptr);
    ~TForm_FaXinKa() override;

    qint64 memberId() const { return m_id; }
    QString chosenCategory() const { return m_category; }

    void LoadCard(const QString &card);
    void ChooseCategory();
    void BitBtn_OKClick();
    void BitBtn_HuanXinKaClick();
    void BitBtn_ChangePwdClick();
    void ResetFields();

    QTreeWidget *TreeView_FenLei;
    QLineEdit *LabeledEdit_KaHao;
    QPushButton *BitBtn_HuanXinKa;
    QLineEdit *LabeledEdit_Name;
    QLineEdit *LabeledEdit_Pwd;
    QPushButton *BitBtn_ChangePwd;
    QLineEdit *LabeledEdit_JiFen;
    QLineEdit *LabeledEdit_ChuZhi;
    QLineEdit *LabeledEdit_PID;
    QRadioButton *RadioButton_Nan;
    QRadioButton *RadioButton_Nv;
    QDateEdit *DateTimePicker_ShengRi;
    QComboBox *ComboBox1;
    QCheckBox *CheckBox_TiXing;
    QLineEdit *LabeledEdit_Phone;
    QLineEdit *LabeledEdit_Mobile;
    QPlainTextEdit *Memo_BeiZhu;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MemberInput input() const;
    void showMember(const MemberRecord &member);
    void setPointsEditable(bool editable);
    void focusBox(const QString &objectName);
    void announce();
    void loadTree();

    qint64 m_id;
    QString m_card;        // the card number the dialog was opened for
    QString m_category;    // chosen category ID, empty when none
    QSplitter *m_splitter = nullptr;
    bool m_shown = false;
};
