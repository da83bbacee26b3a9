/*
 * Looks up a member by card number at the counter and lets the cashier attach the card, drop it or
 * leave it as it was. A card given through setCard is looked up at the first show. After that,
 * Enter presses on the card box that reach eventFilter run LookUp, which clears the display, reads
 * the member through RunOnMemberConnection and fills the read-only boxes. m_card holds the card of
 * the last successful look-up, and BitBtn_OKClick compares the card box against it. Esc and the
 * close box go through reject into the cancel question.
 */
#include "Unit_HuiYuanInfo.h"

#include "Database.h"
#include "MemberLedgers.h"
#include "MemberRecords.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "Utils.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_HuiYuanInfo::TForm_HuiYuanInfo(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_HuiYuanInfo"));
    setWindowTitle(QStringLiteral("会员信息"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    int row = 0;
    // addField puts the caption, the box and an optional unit label on the next grid row and then
    // advances row, so the order of the calls below is the order on screen.
    const auto addField = [&](const char *name, const QString &caption, const QString &unit) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMinimumWidth(200);
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        if (!unit.isEmpty())
            grid->addWidget(new QLabel(unit, this), row, 2);
        ++row;
        return edit;
    };
    LabeledEdit_CID = addField("LabeledEdit_CID", QStringLiteral("卡号："), QString());
    LabeledEdit_Name = addField("LabeledEdit_Name", QStringLiteral("姓名："), QString());
    LabeledEdit_YuE = addField("LabeledEdit_YuE", QStringLiteral("余额："), QStringLiteral("元"));
    LabeledEdit_JiFen = addField("LabeledEdit_JiFen", QStringLiteral("积分："), QStringLiteral("分"));
    LabeledEdit_JiBie = addField("LabeledEdit_JiBie", QStringLiteral("级别："), QString());
    LabeledEdit_ZheKou = addField("LabeledEdit_ZheKou", QStringLiteral("折扣："), QStringLiteral("折"));
    // Every box except the card number only displays a value and cannot take focus, so focus moves
    // only between the card box and the buttons.
    for (QLineEdit *shown : {LabeledEdit_Name, LabeledEdit_YuE, LabeledEdit_JiFen, LabeledEdit_JiBie, LabeledEdit_ZheKou}) {
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
    }
    Label_Info = new QLabel(this);
    Label_Info->setObjectName(QStringLiteral("Label_Info"));
    Label_Info->setWordWrap(true);   // a long reason (head office out of reach) stays readable
    Label_Info->setStyleSheet(QStringLiteral("color: #c00000;"));

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogApplyButton);
    BitBtn_Cancel = dialogButton("BitBtn_Cancel", QStringLiteral("取消"), QStyle::SP_DialogCancelButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    BitBtn_OK->setAutoDefault(true);   // focused after a look-up: Enter presses it
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_HuiYuanInfo::BitBtn_OKClick);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, &TForm_HuiYuanInfo::BitBtn_CancelClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 14);
    layout->setSpacing(12);
    layout->addLayout(grid);
    layout->addWidget(Label_Info);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Cancel, BitBtn_Close}));
    resize(380, 330);

    // Starts the display at its empty values: no name, balance, points and level at 0, and
    // discount at 10.
    resetDisplay();
}

void TForm_HuiYuanInfo::setCard(const QString &card)
{
    m_initialCard = card;
}

QString TForm_HuiYuanInfo::memberName() const
{
    return LabeledEdit_Name->text();
}

void TForm_HuiYuanInfo::resetDisplay()
{
    LabeledEdit_Name->clear();
    LabeledEdit_YuE->setText(QStringLiteral("0"));
    LabeledEdit_JiFen->setText(QStringLiteral("0"));
    LabeledEdit_JiBie->setText(QStringLiteral("0"));
    LabeledEdit_ZheKou->setText(QStringLiteral("10"));
    Label_Info->clear();
}

void TForm_HuiYuanInfo::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // Only the first show looks up the initial card. Later shows leave the display as it is.
    if (m_shown)
        return;
    m_shown = true;
    LabeledEdit_CID->setFocus();
    if (!m_initialCard.isEmpty())
        LookUp(m_initialCard);
}

void TForm_HuiYuanInfo::LookUp(const QString &card)
{
    // m_card and the display are cleared before the read. A failed or unknown look-up therefore
    // leaves no earlier member attached, and 确定 will not accept.
    m_card.clear();
    resetDisplay();
    std::optional<MemberRecord> member;
    // Where checkout reads the member from: in a chain, head office, off this thread.
    const QString failure = RunOnMemberConnection([&](const QSqlDatabase &members) {
        member = MemberRecords::byCard(members, card);
    });
    // A non-empty return is the failure text. It is shown both in the red label and in a message
    // box, and the boxes keep their reset values.
    if (!failure.isEmpty()) {
        Label_Info->setText(failure);
        ShowMsgIcon(failure, 2);
        return;
    }
    // No member has this card: only the label explains it, and the card box keeps what was typed.
    if (!member) {
        Label_Info->setText(QString::fromUtf8(UnknownCardText));
        return;
    }
    // The card box is overwritten with the card that was looked up. For example, " 123 " typed and
    // looked up as "123" becomes "123", which then equals m_card for 确定.
    m_card = card;
    LabeledEdit_CID->setText(card);
    LabeledEdit_Name->setText(member->Name);
    LabeledEdit_YuE->setText(AmountFieldText(member->ChuZhi));
    LabeledEdit_JiFen->setText(AmountFieldText(member->JiFen));
    LabeledEdit_JiBie->setText(member->level());
    LabeledEdit_ZheKou->setText(member->discount());
    BitBtn_OK->setFocus();
}

void TForm_HuiYuanInfo::BitBtn_OKClick()
{
    // A name is shown only after a successful look-up. The card box must still hold exactly that
    // card; if it was changed afterwards, the cashier is asked to swipe again.
    if (!LabeledEdit_Name->text().isEmpty()) {
        if (LabeledEdit_CID->text() != m_card) {
            ShowMsg(QStringLiteral("卡号不对，请刷卡！"));
            return;
        }
        done(ResultOK);
        return;
    }
    // With no member shown, an empty card box gets a message. A typed number that has not been
    // looked up gets no message, and the dialog stays open.
    if (LabeledEdit_CID->text().trimmed().isEmpty())
        ShowMsg(QStringLiteral("卡号不能为空，请刷卡！"));
}

void TForm_HuiYuanInfo::BitBtn_CancelClick()
{
    // Only the answer 6 goes on to clear and close; any other answer keeps the card and the
    // dialog.
    if (AskMsg(QStringLiteral("确实要取消会员卡的使用？"), 1, 1) != 6)
        return;
    resetDisplay();
    m_card.clear();
    done(ResultCancel);
}

// Refusing the question therefore keeps the dialog open instead of closing it.
void TForm_HuiYuanInfo::reject()
{
    BitBtn_CancelClick();
}

bool TForm_HuiYuanInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LabeledEdit_CID && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QString card = LabeledEdit_CID->text().trimmed();
            if (!card.isEmpty())
                LookUp(card);
            // Enter is consumed even when the box is empty, so Enter in the card box never reaches
            // 确定 from here.
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}
