/*
 * A dialog that takes points off a member card. Pressing Enter in the card box runs LookUp, which
 * fills the read-only member boxes and the available points from the card. BitBtn_OKClick packs
 * the boxes' current text into a PointsExchangeInput and runs ExchangePoints through
 * RunMemberWorkShowingFailure. A refusal puts the focus back on the box it names. A success shows
 * the message, announces refreshShangPin, shows the points left and empties the card box. The
 * dialog stays open between exchanges.
 */
#include "Unit_JiFenDuiHuan.h"

#include "AmountKeyFilter.h"
#include "AppEvents.h"
#include "CardDialogParts.h"
#include "Database.h"
#include "MemberCard.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "PointsExchange.h"
#include "TopUp.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TForm_JiFenDuiHuan::TForm_JiFenDuiHuan(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_JiFenDuiHuan"));
    setWindowTitle(QStringLiteral("积分兑换"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    // Every box is a CardDialogBox parented to this dialog at the same width; readOnly marks the
    // boxes that only show what a lookup found.
    const auto makeEdit = [this](const char *name, bool readOnly) { return CardDialogBox(this, name, readOnly, 170); };
    LabeledEdit_KaHao = makeEdit("LabeledEdit_KaHao", false);
    LabeledEdit_JiFen = makeEdit("LabeledEdit_JiFen", true);
    LabeledEdit_DuiHuan = makeEdit("LabeledEdit_DuiHuan", false);
    for (QLineEdit *points : {LabeledEdit_JiFen, LabeledEdit_DuiHuan})
        points->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only the points-to-use box gets the key filter, since it is the only points box the user
    // types into.
    AmountKeyFilter::install(LabeledEdit_DuiHuan);
    Memo_BeiZhu = new QPlainTextEdit(this);
    Memo_BeiZhu->setObjectName(QStringLiteral("Memo_BeiZhu"));
    Memo_BeiZhu->setTabChangesFocus(true);
    Memo_BeiZhu->setFixedHeight(70);
    LabeledEdit_Name = makeEdit("LabeledEdit_Name", true);
    LabeledEdit_Phone = makeEdit("LabeledEdit_Phone", true);
    LabeledEdit_Mobile = makeEdit("LabeledEdit_Mobile", true);
    QHBoxLayout *sexRow = SexRow(this, &RadioButton_Man, &RadioButton_Woman);
    DateTimePicker_Birthday = new QDateEdit(this);
    DateTimePicker_Birthday->setObjectName(QStringLiteral("DateTimePicker_Birthday"));
    DateTimePicker_Birthday->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    // Display only: the date comes from the looked-up card and is never typed.
    DateTimePicker_Birthday->setEnabled(false);

    auto *exchange = new QFormLayout;
    exchange->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    exchange->setVerticalSpacing(10);
    exchange->addRow(QStringLiteral("卡号："), LabeledEdit_KaHao);
    exchange->addRow(QStringLiteral("可用积分："), LabeledEdit_JiFen);
    exchange->addRow(QStringLiteral("本次使用："), LabeledEdit_DuiHuan);
    exchange->addRow(QStringLiteral("备注："), Memo_BeiZhu);

    auto *memberBox = new QGroupBox(QStringLiteral("会员信息"), this);
    auto *member = new QFormLayout(memberBox);
    member->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    member->setVerticalSpacing(10);
    member->addRow(QStringLiteral("客户姓名："), LabeledEdit_Name);
    member->addRow(QString(), sexRow);
    member->addRow(QStringLiteral("电话："), LabeledEdit_Phone);
    member->addRow(QStringLiteral("手机："), LabeledEdit_Mobile);
    member->addRow(QStringLiteral("生日："), DateTimePicker_Birthday);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("兑换"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭(&C)"), QStyle::SP_DialogCloseButton);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    columns->addLayout(exchange);
    columns->addWidget(memberBox);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    layout->addLayout(columns);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Close}));
    resize(620, 290);

    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_JiFenDuiHuan::BitBtn_OKClick);
    // Only Close ends the dialog; a successful exchange leaves it open for the next card.
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultCancel); });
}

void TForm_JiFenDuiHuan::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // Focus returns to the card box on each show, so the card number can be entered straight away.
    LabeledEdit_KaHao->setFocus();
}

void TForm_JiFenDuiHuan::LookUp()
{
    const CardLookUp found = LookUpCardBox(LabeledEdit_KaHao);
    const std::optional<MemberCard> &member = found.member;
    if (!member)
        return;   // the boxes keep what they held
    LabeledEdit_JiFen->setText(member->JiFen.text());
    LabeledEdit_Name->setText(member->Name);
    (member->female() ? RadioButton_Woman : RadioButton_Man)->setChecked(true);
    LabeledEdit_Mobile->setText(member->Mobile);
    LabeledEdit_Phone->setText(member->Phone);
    // A card without a valid birthday leaves the picker at its previous date, which may be the
    // date of the card looked up before.
    if (member->HBirthday.isValid())
        DateTimePicker_Birthday->setDate(member->HBirthday);
    // Selecting the points-to-use text means the amount typed next replaces whatever was there.
    LabeledEdit_DuiHuan->setFocus();
    LabeledEdit_DuiHuan->selectAll();
}

void TForm_JiFenDuiHuan::BitBtn_OKClick()
{
    PointsExchangeResult result;
    // The available points and the name are read from the boxes, so the exchange works with what
    // the last LookUp wrote or with the balance left by the previous exchange.
    const PointsExchangeInput input{LabeledEdit_KaHao->text(), LabeledEdit_JiFen->text(), LabeledEdit_DuiHuan->text(),
                                    Memo_BeiZhu->toPlainText(), LabeledEdit_Name->text()};
    // In a chain the points are taken at head office, off this thread; failed,
    // nothing of the exchange was stored.
    if (!RunMemberWorkShowingFailure([&](const QSqlDatabase &members) { result = ExchangePoints(members, input); }))
        return;
    // A falsy result is a refusal; its text is shown and select tells which box to send the user
    // back to.
    if (!result) {
        ShowMsg(result.refusal);
        // Any select other than DuiHuan sends the focus to the card box.
        QLineEdit *box = result.select == PointsExchangeResult::Box::DuiHuan ? LabeledEdit_DuiHuan : LabeledEdit_KaHao;
        box->setFocus();
        box->selectAll();
        return;
    }
    ShowMsg(result.message);
    emit AppEvents::instance()->refreshShangPin();
    // Only the card box is emptied; name, phones and birthday keep the previous member's values
    // until the next LookUp.
    LabeledEdit_JiFen->setText(result.after.text());
    LabeledEdit_KaHao->clear();
    LabeledEdit_KaHao->setFocus();
}

bool TForm_JiFenDuiHuan::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the Enter press here, so the base filter never sees it.
    if (watched == LabeledEdit_KaHao && IsEnterPress(event)) {
        LookUp();
        return true;
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}
