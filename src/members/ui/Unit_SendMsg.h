/*
 * Declares the member text-message dialog. Its mode is fixed at construction and read back through
 * mode(). The query, send and clear actions are public so they can be called directly. Private
 * helpers fill the member tree, show one member, update a counter label, report status and busy
 * state, and handle the gateway's page loads and completion.
 */
#pragma once

#include "Unit_DialogTemplate.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class SmsGateway;

// "短信群发、生日祝福": text messages to members through the SMS gateway, for
// today's birthdays or as advertising to every member.
class TForm_SendMsg : public TForm_DialogTemplate
{
    Q_OBJECT

public:
    enum class Mode { Birthday, Advertising };

    explicit TForm_SendMsg(Mode mode, QWidget *owner = nullptr);
    ~TForm_SendMsg() override;

    // Opens the window modally.
    static void Open(QWidget *owner, Mode mode);

    Mode mode() const { return m_mode; }
    QString statusText() const;

    void BitBtn_SendClick();
    void BitBtn_QueryClick();
    void BitBtn_ClearClick();

    // Overrides the base's done(int), the point through which every result code passes as the
    // dialog ends.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillTree();
    void showMember(QTreeWidgetItem *item);
    void updateCounter();
    void setStatus(const QString &text);
    void setBusy(bool busy);
    bool ensureGateway();
    void onPageLoaded(const QString &text, const QString &status);
    void onFinished(const QString &failure);

    Mode m_mode;
    bool m_loaded = false;
    // Starts null. ensureGateway() is the member whose bool result reports whether a gateway is
    // ready for use.
    SmsGateway *m_gateway = nullptr;

    QTreeWidget *RzCheckTree_GeZhuList;
    QLineEdit *LabeledEdit_Name;
    QRadioButton *RadioButton_Male;
    QRadioButton *RadioButton_Female;
    QLineEdit *LabeledEdit_Phone;
    QLineEdit *LabeledEdit_ZhangHao;
    QLineEdit *LabeledEdit_Pwd;
    QPushButton *BitBtn_Query;
    QPlainTextEdit *Memo_Msg;
    QLabel *Label_Count;
    QPushButton *BitBtn_Send;
    QPushButton *BitBtn_Clear;
    QLineEdit *LabeledEdit_Test;
    QPlainTextEdit *WebBrowser_Reply;
    QLabel *Label_Status;
};
