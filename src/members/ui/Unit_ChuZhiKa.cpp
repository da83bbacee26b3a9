/*
 * Stored-value payment dialog. A StoredValuePayment holds the card state and the rules, and the
 * dialog moves texts in and out of it. Every payment call goes through onMembers, which lends the
 * payment the member connection for that one call only. Enter leads the user from the card number
 * to LookUp, from the password to PasswordEntered, and from the amount to BitBtn_OKClick. The
 * password check and the final agreement run under checkOnMembers, which rests the controls and
 * blocks Enter and Esc until the call returns. The amount agreed is kept in m_amount for the
 * checkout to read after ResultOK.
 */
#include "Unit_ChuZhiKa.h"

#include "AmountKeyFilter.h"
#include "CardDialogParts.h"
#include "Database.h"
#include "Messages.h"
#include "MyDataModule.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Puts an edit and a 元 label in one row widget, so the form field carries its unit beside it.
QWidget *withUnit(QLineEdit *edit, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit, 1);
    row->addWidget(new QLabel(QStringLiteral("元"), box));
    return box;
}

} // namespace

TForm_ChuZhiKa::TForm_ChuZhiKa(const QString &card, Money due, QWidget *owner)
    : TForm_DialogTemplate(owner)
    , m_payment(QSqlDatabase(), due)
    , m_initialCard(card.trimmed())
{
    setObjectName(QStringLiteral("Form_ChuZhiKa"));
    setWindowTitle(QStringLiteral("储值卡"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    const auto makeEdit = [this](const char *name, bool readOnly) { return CardDialogBox(this, name, readOnly, 190); };
    LabeledEdit_CID = makeEdit("LabeledEdit_CID", false);
    LabeledEdit_Name = makeEdit("LabeledEdit_Name", true);
    LabeledEdit_YuE = makeEdit("LabeledEdit_YuE", true);
    LabeledEdit_Pwd = makeEdit("LabeledEdit_Pwd", false);
    LabeledEdit_Pwd->setEchoMode(QLineEdit::Password);
    LabeledEdit_BenCiShiYong = makeEdit("LabeledEdit_BenCiShiYong", false);
    for (QLineEdit *amount : {LabeledEdit_YuE, LabeledEdit_BenCiShiYong})
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AmountKeyFilter::install(LabeledEdit_BenCiShiYong);
    Label_Info = new QLabel(this);
    Label_Info->setObjectName(QStringLiteral("Label_Info"));
    Label_Info->setWordWrap(true);   // a long reason (head office out of reach) stays readable
    Label_Info->setStyleSheet(QStringLiteral("color: #c0392b;"));

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("卡号："), LabeledEdit_CID);
    form->addRow(QStringLiteral("姓名："), LabeledEdit_Name);
    form->addRow(QStringLiteral("余额："), withUnit(LabeledEdit_YuE, this));
    form->addRow(QStringLiteral("密码："), LabeledEdit_Pwd);
    form->addRow(QStringLiteral("本次使用："), withUnit(LabeledEdit_BenCiShiYong, this));

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogOkButton);
    BitBtn_Cancel = dialogButton("BitBtn_Cancel", QStringLiteral("取消"), QStyle::SP_DialogCancelButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addLayout(form);
    layout->addWidget(Label_Info);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Cancel, BitBtn_Close}));
    resize(380, 290);

    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_ChuZhiKa::BitBtn_OKClick);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, &TForm_ChuZhiKa::BitBtn_CancelClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
    // The dialog starts from the same empty state that LookUp resets to.
    forget();
}

// Clears everything tied to a looked-up card, including the agreed amount. The card number box is
// kept.
void TForm_ChuZhiKa::forget()
{
    m_amount = Money();
    LabeledEdit_Name->clear();
    LabeledEdit_YuE->clear();
    LabeledEdit_BenCiShiYong->clear();
    LabeledEdit_Pwd->clear();
    Label_Info->clear();
}

void TForm_ChuZhiKa::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (m_initialCard.isEmpty()) {
        LabeledEdit_CID->setFocus();
        LabeledEdit_CID->selectAll();
        return;
    }
    // A card from the ticket is looked up at once. Focus then goes to the password, even if the
    // lookup failed.
    LabeledEdit_CID->setText(m_initialCard);
    LookUp();
    LabeledEdit_Pwd->setFocus();
    LabeledEdit_Pwd->selectAll();
}

void TForm_ChuZhiKa::reject()
{
    // While a check runs, Esc is ignored so the dialog cannot close in the middle of a call.
    // Otherwise Esc ends with ResultClose, the same as 关闭.
    if (m_checking)
        return;
    done(ResultClose);
}

void TForm_ChuZhiKa::setChecking(bool checking)
{
    m_checking = checking;
    // The editable boxes and all three buttons are rested; the read-only boxes are left as they
    // are.
    for (QWidget *control : std::initializer_list<QWidget *>{LabeledEdit_CID, LabeledEdit_Pwd, LabeledEdit_BenCiShiYong,
                                                             BitBtn_OK, BitBtn_Cancel, BitBtn_Close})
        control->setEnabled(!checking);
    if (checking) {
        Label_Info->setStyleSheet(QStringLiteral("color: #1b3a60;"));
        Label_Info->setText(QStringLiteral("正在验证密码，请稍候……"));
        // Each setChecking(true) pushes an override cursor and each setChecking(false) pops one,
        // so the two calls must stay paired, as checkOnMembers keeps them.
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
        Label_Info->clear();
        Label_Info->setStyleSheet(QStringLiteral("color: #c0392b;"));
    }
}

QString TForm_ChuZhiKa::checkOnMembers(const std::function<void()> &call)
{
    // A QPointer, because the focused widget may be gone when the call returns. Focus is put back
    // after the controls are enabled again.
    const QPointer<QWidget> focused = focusWidget();
    setChecking(true);
    const QString failure = onMembers(call);
    setChecking(false);
    if (focused)
        focused->setFocus();
    return failure;
}

QString TForm_ChuZhiKa::onMembers(const std::function<void()> &call)
{
    return RunOnMemberConnection([&](const QSqlDatabase &members) {
        // The payment keeps no connection between calls (a worker's is gone afterwards).
        struct Release
        {
            StoredValuePayment &payment;
            // The destructor runs whether call returns or throws, so the payment holds the
            // connection only while call runs.
            ~Release() { payment.setMembers(QSqlDatabase()); }
        } release{m_payment};
        m_payment.setMembers(members);
        call();
    });
}

void TForm_ChuZhiKa::LookUp()
{
    // An empty card box does nothing, and any card shown before stays shown.
    const QString card = LabeledEdit_CID->text().trimmed();
    if (card.isEmpty())
        return;
    // The previous card's details and amount are cleared first, so a failed lookup leaves nothing
    // of the old card.
    forget();
    QString info;
    // A database failure, head office out of reach, or a stored amount that is no number.
    const QString failure = onMembers([&] { info = m_payment.lookUp(card); });
    if (!failure.isEmpty()) {
        Label_Info->setText(failure);
        // A failure is written on the information line and also shown as a message. A refusal in
        // info goes only on the information line.
        ShowMsgIcon(failure, 2);
        return;
    }
    if (!info.isEmpty()) {
        Label_Info->setText(info);
        LabeledEdit_CID->selectAll();
        return;
    }
    // The lookup succeeded here, so card() holds the member. The card number box is rewritten as
    // the payment found it.
    const MemberCard &member = *m_payment.card();
    LabeledEdit_CID->setText(member.CID);
    LabeledEdit_Name->setText(member.Name);
    LabeledEdit_YuE->setText(member.ChuZhi.text());
    // The amount box starts with the payment's proposed amount, which is selected so it can be
    // overtyped.
    LabeledEdit_BenCiShiYong->setText(m_payment.proposed().text());
    LabeledEdit_BenCiShiYong->setFocus();
    LabeledEdit_BenCiShiYong->selectAll();
}

void TForm_ChuZhiKa::PasswordEntered()
{
    QString refusal;
    // A failure to reach member data is shown the same way as a wrong password.
    const QString failure = checkOnMembers([&] { refusal = m_payment.checkPassword(LabeledEdit_Pwd->text()); });
    if (!failure.isEmpty())
        refusal = failure;
    // A refusal clears the password box for a fresh try. Success moves on to the amount.
    if (!refusal.isEmpty()) {
        ShowMsg(refusal);
        LabeledEdit_Pwd->clear();
        LabeledEdit_Pwd->setFocus();
        return;
    }
    LabeledEdit_BenCiShiYong->setFocus();
    LabeledEdit_BenCiShiYong->selectAll();
}

void TForm_ChuZhiKa::BitBtn_OKClick()
{
    // agree is given the password again along with the amount as typed, so 确定 works even if Enter
    // was never pressed in the password box.
    StoredValuePayment::Agreement agreement;
    const QString failure = checkOnMembers([&] {
        agreement = m_payment.agree(LabeledEdit_Pwd->text(), LabeledEdit_BenCiShiYong->text());
    });
    if (!failure.isEmpty())
        agreement.refusal = failure;
    if (!agreement) {
        ShowMsg(agreement.refusal);
        // The password is cleared only when the refusal asks for it; otherwise every box stays as
        // typed, ready to correct.
        if (agreement.clearPassword) {
            LabeledEdit_Pwd->clear();
            LabeledEdit_Pwd->setFocus();
        }
        return;
    }
    // m_amount is set only here, just before ResultOK. forget and 取消 reset it.
    m_amount = agreement.amount;
    done(ResultOK);
}

void TForm_ChuZhiKa::BitBtn_CancelClick()
{
    m_amount = Money();
    done(ResultCancel);
}

bool TForm_ChuZhiKa::eventFilter(QObject *watched, QEvent *event)
{
    // While a check runs, every Enter is swallowed, whichever widget it reaches, so no second call
    // can start.
    if (m_checking && IsEnterPress(event))
        return true;
    if (IsEnterPress(event)) {
        if (watched == LabeledEdit_CID) {
            LookUp();
            return true;
        }
        if (watched == LabeledEdit_Pwd) {
            PasswordEntered();
            return true;
        }
        // Enter in the amount box does the same as 确定.
        if (watched == LabeledEdit_BenCiShiYong) {
            BitBtn_OKClick();
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}
