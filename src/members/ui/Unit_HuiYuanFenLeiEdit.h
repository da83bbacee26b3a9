#pragma once

#include "Unit_DialogTemplate.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "会员分类": adds a member category (ID "-1") or edits one. ResultOK when saved.
class TForm_HuiYuanFenLeiEdit : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_HuiYuanFenLeiEdit(const QString &categoryId = QStringLiteral("-1"), QWidget *owner = nullptr);

    void BitBtn_OKClick();

    QLineEdit *LabeledEdit_Name;
    QLineEdit *LabeledEdit_ZheKou;
    QPlainTextEdit *Memo_BeiZhu;
    QPushButton *BitBtn_OK;
    QPushButton *BitBtn_Close;

private:
    QString m_id;
};
