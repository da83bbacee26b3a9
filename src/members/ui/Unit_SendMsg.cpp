/*
 * A dialog for sending a text message to checked members and for asking the gateway for the
 * account balance. On its first show it loads the saved message text and fills the check tree,
 * either with every member or with today's birthday list. Selecting a member reads that member's
 * details from the database. Send gathers the mobiles of the checked members and lets
 * SmsGateway::Batches combine them with the test numbers. It then starts a request on a freshly
 * built SmsGateway, whose pageLoaded and finished signals fill the reply and status and release
 * the buttons. Every close through done writes the message text back under the same config key.
 */
#include "Unit_SendMsg.h"

#include "Clock.h"
#include "DailyReminder.h"
#include "Database.h"
#include "Gbk.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "SmsGateway.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Read in showEvent and written in done, so the last message typed comes back the next time.
const QString MessageKey = QStringLiteral("ShortMsg");
// Passed as the scope argument to both the config read and the config write, so the two use the
// same value.
constexpr int PerUser = 0;
// Member items carry an ID under IdRole; the root item has none, which is how showMember and
// BitBtn_SendClick tell it apart from members.
constexpr int IdRole = Qt::UserRole;
constexpr int MobileRole = Qt::UserRole + 1;

QLineEdit *makeEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

TForm_SendMsg::TForm_SendMsg(Mode mode, QWidget *owner)
    : TForm_DialogTemplate(owner)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("Form_SendMsg"));
    setWindowTitle(QStringLiteral("短信群发、生日祝福"));

    // Left: the members, each with a check box.
    auto *pages = new QTabWidget(this);
    RzCheckTree_GeZhuList = new QTreeWidget(pages);
    RzCheckTree_GeZhuList->setObjectName(QStringLiteral("RzCheckTree_GeZhuList"));
    RzCheckTree_GeZhuList->setHeaderHidden(true);
    pages->addTab(RzCheckTree_GeZhuList, QStringLiteral("会员列表"));
    pages->setFixedWidth(230);

    // Right: the member chosen, the account, the message, the reply.
    auto *info = new QGroupBox(QStringLiteral("基本信息"), this);
    LabeledEdit_Name = makeEdit(info, "LabeledEdit_Name");
    LabeledEdit_Name->setReadOnly(true);
    RadioButton_Male = new QRadioButton(QStringLiteral("男"), info);
    RadioButton_Male->setObjectName(QStringLiteral("RadioButton_Male"));
    RadioButton_Female = new QRadioButton(QStringLiteral("女"), info);
    RadioButton_Female->setObjectName(QStringLiteral("RadioButton_Female"));
    RadioButton_Male->setEnabled(false);
    RadioButton_Female->setEnabled(false);
    LabeledEdit_Phone = makeEdit(info, "LabeledEdit_Phone");
    LabeledEdit_Phone->setReadOnly(true);
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->addWidget(new QLabel(QStringLiteral("姓名："), info));
    infoLayout->addWidget(LabeledEdit_Name, 1);
    infoLayout->addWidget(RadioButton_Male);
    infoLayout->addWidget(RadioButton_Female);
    infoLayout->addWidget(new QLabel(QStringLiteral("电话/手机："), info));
    infoLayout->addWidget(LabeledEdit_Phone, 1);

    auto *account = new QGroupBox(QStringLiteral("短信账号"), this);
    LabeledEdit_ZhangHao = makeEdit(account, "LabeledEdit_ZhangHao");
    LabeledEdit_Pwd = makeEdit(account, "LabeledEdit_Pwd");
    LabeledEdit_Pwd->setEchoMode(QLineEdit::Password);
    BitBtn_Query = dialogButton("BitBtn_Query", QStringLiteral("查询帐户余额"), QStyle::SP_FileDialogInfoView);
    auto *accountLayout = new QHBoxLayout(account);
    accountLayout->addWidget(new QLabel(QStringLiteral("账号："), account));
    accountLayout->addWidget(LabeledEdit_ZhangHao, 1);
    accountLayout->addWidget(new QLabel(QStringLiteral("密码："), account));
    accountLayout->addWidget(LabeledEdit_Pwd, 1);
    accountLayout->addWidget(BitBtn_Query);

    auto *content = new QGroupBox(QStringLiteral("短信内容"), this);
    // The caption states the length limits, but nothing here enforces them; updateCounter only
    // reports the byte count.
    auto *caption = new QLabel(QStringLiteral("短信内容（仅限于140个纯英文字符,中英混排不能超过70个字符）"), content);
    Memo_Msg = new QPlainTextEdit(content);
    Memo_Msg->setObjectName(QStringLiteral("Memo_Msg"));
    Memo_Msg->setTabChangesFocus(true);
    Label_Count = new QLabel(content);
    Label_Count->setObjectName(QStringLiteral("Label_Count"));
    BitBtn_Send = dialogButton("BitBtn_Send", QStringLiteral("发送"), QStyle::SP_ArrowRight);
    BitBtn_Clear = dialogButton("BitBtn_Clear", QStringLiteral("清除"), QStyle::SP_DialogResetButton);
    auto *testCaption = new QLabel(
        QStringLiteral("监测号码（多个号码请用英文的分号“;”隔开，最后一个号码后面无需添加分号）"), content);
    testCaption->setWordWrap(true);
    LabeledEdit_Test = makeEdit(content, "LabeledEdit_Test");
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(Label_Count, 1);
    countRow->addWidget(BitBtn_Send);
    countRow->addWidget(BitBtn_Clear);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(caption);
    contentLayout->addWidget(Memo_Msg, 1);
    contentLayout->addLayout(countRow);
    contentLayout->addWidget(testCaption);
    contentLayout->addWidget(LabeledEdit_Test);

    auto *reply = new QGroupBox(QStringLiteral("返回信息"), this);
    // The gateway's answer as plain text: a page is never laid out (nothing it
    // names is loaded, no script runs, and nested tables cannot stall the window).
    WebBrowser_Reply = new QPlainTextEdit(reply);
    WebBrowser_Reply->setObjectName(QStringLiteral("WebBrowser_Reply"));
    WebBrowser_Reply->setReadOnly(true);
    Label_Status = new QLabel(reply);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    // Plain text, so a status string from the gateway is shown literally and never read as rich
    // text.
    Label_Status->setTextFormat(Qt::PlainText);
    Label_Status->setWordWrap(true);
    auto *replyLayout = new QVBoxLayout(reply);
    replyLayout->addWidget(WebBrowser_Reply, 1);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(QStringLiteral("发送状态："), reply));
    statusRow->addWidget(Label_Status, 1);
    replyLayout->addLayout(statusRow);

    auto *right = new QVBoxLayout;
    right->addWidget(info);
    right->addWidget(account);
    right->addWidget(content, 3);
    right->addWidget(reply, 2);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(right, 1);
    setFixedSize(900, 680);

    connect(Memo_Msg, &QPlainTextEdit::textChanged, this, &TForm_SendMsg::updateCounter);
    // Only the new current item is used; the previous one is ignored.
    connect(RzCheckTree_GeZhuList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { showMember(item); });
    connect(BitBtn_Send, &QPushButton::clicked, this, &TForm_SendMsg::BitBtn_SendClick);
    connect(BitBtn_Query, &QPushButton::clicked, this, &TForm_SendMsg::BitBtn_QueryClick);
    connect(BitBtn_Clear, &QPushButton::clicked, this, &TForm_SendMsg::BitBtn_ClearClick);
    // Shows the count for the empty memo before any saved text is loaded.
    updateCounter();
}

TForm_SendMsg::~TForm_SendMsg() = default;

void TForm_SendMsg::Open(QWidget *owner, Mode mode)
{
    // The window lives on the stack and exec blocks until it closes, so done has already saved the
    // message before the window is destroyed.
    TForm_SendMsg window(mode, owner);
    window.exec();
}

QString TForm_SendMsg::statusText() const
{
    return Label_Status->text();
}

void TForm_SendMsg::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // Loading happens only once; later shows keep the checks and the edited text.
    if (m_loaded)
        return;
    m_loaded = true;
    try {
        Memo_Msg->setPlainText(MyDataModule()->GetConfigStr(MessageKey, QString(), PerUser));
        fillTree();
    } catch (const DbError &error) {
        ShowMsg(error.text());
    }
    // Also needed when the config read threw, because the memo text was then never set and no
    // textChanged fired.
    updateCounter();
}

void TForm_SendMsg::fillTree()
{
    // Birthday mode takes DailyReminder's statement for today. Either statement must return the
    // columns Name, ID and Mobile, because the loop reads them by name.
    const SqlStatement statement =
        m_mode == Mode::Birthday
            ? DailyReminder::BirthdayStatement(Clock::today())
            : SqlStatement{QStringLiteral("select ID, Name, Sex, Mobile from HuiYuan order by Name asc"), {}};
    RzCheckTree_GeZhuList->clear();
    auto *root = new QTreeWidgetItem(RzCheckTree_GeZhuList, {QStringLiteral("会员列表")});
    // With auto-tristate, checking the root checks every member, and a mixed selection shows the
    // root as partially checked.
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    root->setCheckState(0, Qt::Unchecked);
    SqlQuery query = Exec(statement.sql, statement.params);
    while (query.next()) {
        auto *item = new QTreeWidgetItem(root, {query.value(QStringLiteral("Name")).toString()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, IdRole, query.value(QStringLiteral("ID")));
        const QVariant mobile = query.value(QStringLiteral("Mobile"));
        // A null Mobile is stored as an empty string, so such members still reach Batches with an
        // empty number.
        item->setData(0, MobileRole, mobile.isNull() ? QString() : mobile.toString());
    }
    root->setExpanded(true);
}

void TForm_SendMsg::showMember(QTreeWidgetItem *item)
{
    // Null items and the root have no ID, so they are skipped.
    if (!item || !item->data(0, IdRole).isValid())
        return;
    try {
        // The details are read fresh from HuiYuan, not from the tree, and are read back by
        // position in the select order.
        SqlQuery query = Exec(QStringLiteral("select Name, Sex, Mobile from HuiYuan where ID = :ID"),
                              {{QStringLiteral("ID"), item->data(0, IdRole)}});
        // If no row is found, for example because the member has been deleted meanwhile, the boxes
        // keep what they showed.
        if (!query.next())
            return;
        LabeledEdit_Name->setText(query.value(0).toString());
        // Any Sex other than "男" checks the female button, including an empty value.
        const bool male = query.value(1).toString() == QStringLiteral("男");
        RadioButton_Male->setChecked(male);
        RadioButton_Female->setChecked(!male);
        LabeledEdit_Phone->setText(query.value(2).toString());
    } catch (const DbError &error) {
        ShowMsg(error.text());
    }
}

void TForm_SendMsg::updateCounter()
{
    // The count is the byte size of ToGbk's result, not the character count. In GBK an ASCII
    // letter takes one byte and a Chinese character two, which matches the caption's 140 and 70
    // limits.
    Label_Count->setText(QStringLiteral("字数统计： %1 字节").arg(ToGbk(Memo_Msg->toPlainText()).size()));
}

void TForm_SendMsg::setStatus(const QString &text)
{
    Label_Status->setText(text);
}

void TForm_SendMsg::setBusy(bool busy)
{
    // Send and Query are disabled together, so only one gateway request runs at a time; Clear
    // stays usable.
    BitBtn_Send->setEnabled(!busy);
    BitBtn_Query->setEnabled(!busy);
}

// The gateway is rebuilt on every request, so changes to the shop settings are picked up. It
// returns false, after showing a message, when the settings cannot be read or are incomplete.
bool TForm_SendMsg::ensureGateway()
{
    SmsGateway::Settings settings;
    try {
        settings = SmsGateway::ShopSettings();
    } catch (const DbError &error) {
        ShowMsg(error.text());
        return false;
    }
    const QString problem = SmsGateway::ConfigurationProblem(settings);
    if (!problem.isEmpty()) {
        ShowMsg(problem);
        return false;
    }
    // Both callers return early while the previous gateway is busy, so only an idle gateway gets
    // deleted here.
    delete m_gateway;
    m_gateway = new SmsGateway(settings, this);
    connect(m_gateway, &SmsGateway::pageLoaded, this, &TForm_SendMsg::onPageLoaded);
    connect(m_gateway, &SmsGateway::finished, this, &TForm_SendMsg::onFinished);
    return true;
}

void TForm_SendMsg::BitBtn_SendClick()
{
    if (m_gateway && m_gateway->busy())
        return;
    // Blank-only values are refused, but the untrimmed text is what gets sent.
    if (LabeledEdit_ZhangHao->text().trimmed().isEmpty() || LabeledEdit_Pwd->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请填写用户名和密码！"));
        return;
    }
    // The message is not trimmed, so a message of only spaces passes this check.
    if (Memo_Msg->toPlainText().isEmpty()) {
        ShowMsg(QStringLiteral("请填写短信内容！"));
        return;
    }
    if (!ensureGateway())
        return;

    QStringList mobiles;
    QTreeWidgetItem *root = RzCheckTree_GeZhuList->topLevelItem(0);
    // Only the root's direct children are walked. Any check state other than Unchecked counts as
    // selected.
    for (int i = 0; root && i < root->childCount(); ++i) {
        const QTreeWidgetItem *item = root->child(i);
        if (item->checkState(0) != Qt::Unchecked && item->data(0, IdRole).isValid())
            mobiles << item->data(0, MobileRole).toString();
    }
    const QStringList batches = SmsGateway::Batches(mobiles, LabeledEdit_Test->text().trimmed());
    // With no member number and no test number there is nothing to send, so the status says so and
    // the gateway is never called.
    if (batches.isEmpty()) {
        setStatus(QStringLiteral("没有可发送的手机号码"));
        return;
    }
    // The reply is cleared first so that everything onPageLoaded writes belongs to this request.
    WebBrowser_Reply->clear();
    setStatus(QStringLiteral("正在发送……"));
    setBusy(true);
    // The send runs asynchronously; results arrive through pageLoaded and finished, and the
    // buttons stay disabled until finished.
    m_gateway->send(LabeledEdit_ZhangHao->text(), LabeledEdit_Pwd->text(), batches, Memo_Msg->toPlainText());
}

void TForm_SendMsg::BitBtn_QueryClick()
{
    if (m_gateway && m_gateway->busy())
        return;
    if (!ensureGateway())
        return;
    WebBrowser_Reply->clear();
    setStatus(QString());
    setBusy(true);
    m_gateway->queryBalance(LabeledEdit_ZhangHao->text(), LabeledEdit_Pwd->text());
}

void TForm_SendMsg::BitBtn_ClearClick()
{
    Memo_Msg->clear();
    setStatus(QString());
}

void TForm_SendMsg::onPageLoaded(const QString &text, const QString &status)
{
    // Each page replaces the previous text rather than adding to it.
    WebBrowser_Reply->setPlainText(text);
    setStatus(status);
}

void TForm_SendMsg::onFinished(const QString &failure)
{
    // An empty failure means success, so the status keeps whatever the last page set.
    if (!failure.isEmpty()) {
        setStatus(failure);
        WebBrowser_Reply->appendPlainText(failure);   // below the last answer, if any
    }
    setBusy(false);
}

void TForm_SendMsg::done(int result)
{
    try {
        // A failed save only shows the error; the dialog still closes.
        MyDataModule()->SetConfigStr(MessageKey, Memo_Msg->toPlainText(), PerUser);
    } catch (const DbError &error) {
        ShowMsg(error.text());
    }
    TForm_DialogTemplate::done(result);
}
