#pragma once

#include "Unit_DialogTemplate.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "网络测试": the head-office connection's settings and their test. OK once the
// connection opened and the settings were stored (the password in the secret store).
// It shows whether the link is encrypted and the server verified (the open session
// connection's when it opens, the tested one's after a test).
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
    QLineEdit *LabeledEdit_CaFile = nullptr;
    QPushButton *BitBtn_CaFile = nullptr;
    QLabel *Label_LinkState = nullptr;
    QPushButton *BitBtn_Test = nullptr;

    void BitBtn_TestClick();
    void BitBtn_CaFileClick();

    // Asks for the certificate authority's file (replaceable in tests); empty: cancelled.
    static std::function<QString(QWidget *owner, const QString &current)> &caFileChooser();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_loaded = false;
};
