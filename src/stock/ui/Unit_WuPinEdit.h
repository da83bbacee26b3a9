#pragma once

#include "Unit_DialogTemplate.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "物品信息": adds one goods item (ID -1, in the category path given) or edits one.
// Ends with ResultOK after a successful save.
class TForm_WuPinEdit : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_WuPinEdit(QWidget *owner = nullptr);

    // Set before showing: the goods ID to edit, or -1 to add in category path PIDs.
    void setGoods(qint64 id, const QString &PIDs = QString());
    qint64 goodsId() const { return m_id; }
    bool isAdding() const { return m_id < 0; }

    void BitBtn_OKClick();

    QCheckBox *CheckBox_YuDing = nullptr;
    QLineEdit *LabeledEdit_Name = nullptr;
    QLineEdit *LabeledEdit_DanJia = nullptr;
    QLineEdit *LabeledEdit_ChengBenJia = nullptr;
    QLineEdit *LabeledEdit_ShuLiang = nullptr;
    QLineEdit *LabeledEdit_BianHao = nullptr;
    QLineEdit *LabeledEdit_DanWei = nullptr;
    QLineEdit *LabeledEdit_BaoZhiQi = nullptr;
    QPlainTextEdit *Memo_BeiZhu = nullptr;
    QPushButton *BitBtn_OK = nullptr;
    QPushButton *BitBtn_Cancel = nullptr;
    QLabel *Label_ShuLiang = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void loadGoods();
    void clearForNext();
    void madeToOrderToggled();
    void stockLeft();
    QLineEdit *fieldEdit(int field) const;

    qint64 m_id = -1;
    QString m_PIDs;
    bool m_loaded = false;
};
