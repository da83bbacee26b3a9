#pragma once

#include "Unit_DialogTemplate.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// "网络测试": the head-office connection's settings and their test. OK once the
// connection opened and the settings were stored (the password in the secret store).
class TForm_NetTest : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    explicit TForm_NetTest(QWidget *owner = nullptr);

    QLineEdit *LabeledEdit_DBName = nullptr;
    QLineEdit *LabeledEdit_DBID = nullptr;
    QLineEdit *LabeledEdit_DBPwd = nullptr;
    QLineEdit *LabeledEdit_IP = nullptr;
    QComboBox *ComboBox_SslMode = nullptr;
    QPushButton *BitBtn_Test = nullptr;

    void BitBtn_TestClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_loaded = false;
};
