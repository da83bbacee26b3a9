/*
 * Top-up dialog. Looking up a card number fills the read-only balance, name, phone and sex boxes.
 * The top-up button hands the boxes' texts to TopUpCard on the member connection. On success the
 * new balance goes back into the balance box, a row is added to the list of this session's
 * top-ups, and the refresh notice goes out. On a refusal, focus moves to the box the result names.
 * Typing in the card number box empties the looked-up boxes.
 */
#include "Unit_ChongZhi.h"

#include "AmountKeyFilter.h"
#include "AppEvents.h"
#include "CardDialogParts.h"
#include "Database.h"
#include "MemberCard.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "TopUp.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm_ChongZhi::TForm_ChongZhi(const QString &card, QWidget *owner)
    : TForm_DialogTemplate(owner)
    , m_initialCard(card.trimmed())
{
    setObjectName(QStringLiteral("Form_ChongZhi"));
    setWindowTitle(QStringLiteral("会员卡充值"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    // Every box comes from CardDialogBox at width 180. The read-only ones show only what LookUp or
    // a top-up writes there.
    const auto makeEdit = [this](const char *name, bool readOnly) { return CardDialogBox(this, name, readOnly, 180); };
    LabeledEdit_KaHao = makeEdit("LabeledEdit_KaHao", false);
    LabeledEdit_YuZhi = makeEdit("LabeledEdit_YuZhi", true);
    LabeledEdit_ChongZhi = makeEdit("LabeledEdit_ChongZhi", false);
    LabeledEdit_Name = makeEdit("LabeledEdit_Name", true);
    LabeledEdit_Phone = makeEdit("LabeledEdit_Phone", true);
    for (QLineEdit *amount : {LabeledEdit_YuZhi, LabeledEdit_ChongZhi})
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The top-up amount is the only typed amount, so it alone gets the key filter.
    AmountKeyFilter::install(LabeledEdit_ChongZhi, true);
    QHBoxLayout *sexRow = SexRow(this, &RadioButton_Man, &RadioButton_Woman);

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("卡号："), LabeledEdit_KaHao);
    form->addRow(QStringLiteral("账号余值："), LabeledEdit_YuZhi);
    form->addRow(QStringLiteral("本次充值："), LabeledEdit_ChongZhi);
    form->addRow(QStringLiteral("客户姓名："), LabeledEdit_Name);
    form->addRow(QStringLiteral("电话："), LabeledEdit_Phone);
    form->addRow(QString(), sexRow);

    ListView_List = new QTreeWidget(this);
    ListView_List->setObjectName(QStringLiteral("ListView_List"));
    ListView_List->setRootIsDecorated(false);
    ListView_List->setHeaderLabels({QStringLiteral("客户姓名"), QStringLiteral("本次充值"), QStringLiteral("卡上余额")});
    ListView_List->header()->setStretchLastSection(true);
    ListView_List->setColumnWidth(0, 90);
    ListView_List->setColumnWidth(1, 80);
    ListView_List->setMinimumWidth(270);
    ListView_List->setFocusPolicy(Qt::NoFocus);
    // Right-clicking the list offers 清空列表. It clears only the rows shown here; stored top-ups are
    // not touched.
    ListView_List->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *clearList = new QAction(QStringLiteral("清空列表"), ListView_List);
    clearList->setObjectName(QStringLiteral("MenuItem_ClearList"));
    connect(clearList, &QAction::triggered, ListView_List, &QTreeWidget::clear);
    ListView_List->addAction(clearList);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("充值"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addStretch();
    left->addLayout(buttonRow({BitBtn_OK, BitBtn_Close}));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(left);
    layout->addWidget(ListView_List, 1);
    resize(640, 300);

    // Another card number typed: the member shown no longer goes with it, so the
    // top-up asks for the card to be looked up first.
    connect(LabeledEdit_KaHao, &QLineEdit::textEdited, this, [this] {
        LabeledEdit_YuZhi->clear();
        LabeledEdit_Name->clear();
        LabeledEdit_Phone->clear();
    });
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_ChongZhi::BitBtn_OKClick);
    // 关闭 ends the dialog with ResultCancel.
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultCancel); });
}

void TForm_ChongZhi::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // showEvent runs on every show. m_shown limits filling in the card and looking it up to the
    // first one.
    if (m_shown)
        return;
    m_shown = true;
    if (m_initialCard.isEmpty()) {
        LabeledEdit_KaHao->setFocus();
        return;
    }
    // A card passed in is looked up at once, and focus goes to the amount so the user only types
    // the sum.
    LabeledEdit_KaHao->setText(m_initialCard);
    LookUp();
    LabeledEdit_ChongZhi->setFocus();
    LabeledEdit_ChongZhi->selectAll();
}

void TForm_ChongZhi::LookUp()
{
    // When looked is false no lookup took place, and every box stays as it was.
    const CardLookUp found = LookUpCardBox(LabeledEdit_KaHao);
    if (!found.looked)
        return;
    const std::optional<MemberCard> &member = found.member;
    // Card not found: the card number is selected again for another swipe, and the other boxes are
    // left untouched.
    if (!member) {
        ShowMsg(QString::fromUtf8(CardNotFoundSwipeText));
        LabeledEdit_KaHao->setFocus();
        LabeledEdit_KaHao->selectAll();
        return;
    }
    LabeledEdit_YuZhi->setText(member->ChuZhi.text());
    LabeledEdit_Name->setText(member->Name);
    (member->female() ? RadioButton_Woman : RadioButton_Man)->setChecked(true);
    LabeledEdit_Phone->setText(member->Phone);
    LabeledEdit_ChongZhi->setFocus();
    LabeledEdit_ChongZhi->selectAll();
}

void TForm_ChongZhi::BitBtn_OKClick()
{
    TopUpResult result;
    // The boxes' texts go in exactly as shown. Parsing and checking them is TopUpCard's job.
    const TopUpInput input{LabeledEdit_KaHao->text(), LabeledEdit_YuZhi->text(), LabeledEdit_Name->text(),
                           LabeledEdit_ChongZhi->text()};
    // In a chain the balance changes at head office, off this thread.
    const QString failure = RunOnMemberConnection([&](const QSqlDatabase &members) { result = TopUpCard(members, input); });
    if (!failure.isEmpty())
        result.refusal = failure;   // member data out of reach: nothing was topped up
    // The result converts to false on a refusal. select names the box to return to; when it is
    // neither balance nor amount, focus goes to the card number.
    if (!result) {
        ShowMsg(result.refusal);
        QLineEdit *box = result.select == TopUpResult::Box::YuZhi      ? LabeledEdit_YuZhi
                         : result.select == TopUpResult::Box::ChongZhi ? LabeledEdit_ChongZhi
                                                                       : LabeledEdit_KaHao;
        box->setFocus();
        box->selectAll();
        return;
    }
    // The balance box now shows the new balance and the amount resets to 0, so another top-up for
    // the same member can follow right away.
    LabeledEdit_YuZhi->setText(result.after.text());
    auto *row = new QTreeWidgetItem(ListView_List, {LabeledEdit_Name->text().trimmed(), result.amount.text(),
                                                    result.after.text()});
    ListView_List->scrollToItem(row);
    LabeledEdit_ChongZhi->setText(QStringLiteral("0"));
    LabeledEdit_ChongZhi->setFocus();
    LabeledEdit_ChongZhi->selectAll();
    // Sent only after a successful top-up.
    emit AppEvents::instance()->refreshShangPin();
}

bool TForm_ChongZhi::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the card number box runs the lookup and is consumed, so it goes no further to the
    // dialog's default handling.
    if (watched == LabeledEdit_KaHao && IsEnterPress(event)) {
        LookUp();
        return true;
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}
