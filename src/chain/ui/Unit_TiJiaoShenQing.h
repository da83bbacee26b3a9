#pragma once

#include "Registration.h"
#include "Unit_DialogTemplate.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "提交申请" / "修改信息": registers this shop as a store of the chain at head office,
// or changes its registered details. Head office is called on a worker thread over
// the settings of the connection test.
class TForm_TiJiaoShenQing : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_TiJiaoShenQing(QWidget *owner = nullptr);

    QLineEdit *Edit_DianPuName = nullptr;
    QLineEdit *Edit_DianZhangName = nullptr;
    QLineEdit *Edit_Addr = nullptr;
    QLineEdit *Edit_DianLiDianHua = nullptr;
    QLineEdit *Edit_DianZhangDianHua = nullptr;
    QPlainTextEdit *Memo_BeiZhu = nullptr;
    QPushButton *BitBtn_Submit = nullptr;
    QPushButton *BitBtn_Clear = nullptr;

    void BitBtn_SubmitClick();
    void BitBtn_ClearClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Registration::StoreDetails details() const;
    void loadDetails();

    bool m_loaded = false;
    qint64 m_rowId = 0;   // DianPuList.ID read when the dialog opened
};
