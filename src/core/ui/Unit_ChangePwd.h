#pragma once

#include "Unit_DialogTemplate.h"

class QLineEdit;
class QPushButton;

// The change-password dialog "修改密码" of the logged-in user.
class TForm_ChangePwd : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_ChangePwd(QWidget *owner = nullptr);

    // "确定": changes the password; on success the dialog closes with ResultOK.
    void BitBtn_OKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *LabeledEdit_OldPwd;
    QLineEdit *LabeledEdit_NewPwd;
    QLineEdit *LabeledEdit_NewPwd2;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;
};
