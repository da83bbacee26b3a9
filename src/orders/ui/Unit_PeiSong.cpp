/*
 * Runs the dialog that sets a delivery order's courier and state and, when completing it, the
 * balance and vouchers returned. The constructor fills the courier list, with pick-up as the first
 * entry, and the state list from DeliveryOrders, and preselects both from the order. Vouchers are
 * chosen through an outside hook, reached by double-clicking or typing in the read-only voucher
 * box, and each choice recomputes the balance shown. 确定 sends the courier, state and voucher
 * amount to DeliveryOrders::ChangeState, then closes with ResultOK, or with ResultClose when it
 * refuses.
 */
#include "Unit_PeiSong.h"

#include "Database.h"
#include "DeliveryOrders.h"
#include "Logging.h"
#include "Messages.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// One process-wide hook, empty until some caller assigns it; while it is empty the voucher box
// does nothing.
std::function<TForm_PeiSong::VoucherChoice(QWidget *, const QString &)> &TForm_PeiSong::voucherHook()
{
    static std::function<VoucherChoice(QWidget *, const QString &)> hook;
    return hook;
}

TForm_PeiSong::TForm_PeiSong(const Order &order, QWidget *owner)
    : TForm_DialogTemplate(owner), m_order(order)
{
    setObjectName(QStringLiteral("Form_PeiSong"));
    setWindowTitle(QStringLiteral("配送"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    ComboBoxEx_YuanGong = new QComboBox(this);
    ComboBoxEx_YuanGong->setObjectName(QStringLiteral("ComboBoxEx_YuanGong"));
    // Pick-up is item 0 with data -1, so choosing it sends a courier ID of -1.
    ComboBoxEx_YuanGong->addItem(QStringLiteral("自取"), -1);
    try {
        for (const DeliveryOrders::Courier &courier : DeliveryOrders::Couriers())
            ComboBoxEx_YuanGong->addItem(courier.Name, courier.ID);
    } catch (const DbError &error) {
        qCWarning(lcOrders).noquote() << "listing employees:" << error.text();
    }
    ComboBoxEx_YuanGong->setCurrentIndex(0);
    // Matches the order's courier by name from item 1 on; with no match, pick-up stays selected.
    for (int i = 1; i < ComboBoxEx_YuanGong->count(); ++i) {
        if (ComboBoxEx_YuanGong->itemText(i) == order.PeiSongRen) {
            ComboBoxEx_YuanGong->setCurrentIndex(i);
            break;
        }
    }
    ComboBoxEx_State = new QComboBox(this);
    ComboBoxEx_State->setObjectName(QStringLiteral("ComboBoxEx_State"));
    ComboBoxEx_State->addItems(DeliveryOrders::StateTexts());
    // The index is the stored state ID plus one, clamped to the list: ID -1 gives index 0, and an
    // ID past the end gives the last entry.
    ComboBoxEx_State->setCurrentIndex(qBound(0, order.PeiSongStateID + 1, ComboBoxEx_State->count() - 1));

    LabeledEdit_YuKuan = new QLineEdit(this);
    LabeledEdit_YuKuan->setObjectName(QStringLiteral("LabeledEdit_YuKuan"));
    LabeledEdit_YuKuan->setReadOnly(true);
    LabeledEdit_DaiJinQuan = new QLineEdit(QStringLiteral("0"), this);
    LabeledEdit_DaiJinQuan->setObjectName(QStringLiteral("LabeledEdit_DaiJinQuan"));
    // Read-only, so its value changes only through the voucher hook, which the event filter opens.
    LabeledEdit_DaiJinQuan->setReadOnly(true);
    LabeledEdit_DaiJinQuan->installEventFilter(this);
    // A balance that does not parse is shown as a default Money.
    LabeledEdit_YuKuan->setText(Money::parse(order.YuKuan).value_or(Money()).text());
    Label_YuKuan = new QLabel(QStringLiteral("余款："), this);
    Label_YuKuan->setObjectName(QStringLiteral("Label_YuKuan"));
    Label_DaiJinQuan = new QLabel(QStringLiteral("代金券："), this);
    Label_DaiJinQuan->setObjectName(QStringLiteral("Label_DaiJinQuan"));

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogOkButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_PeiSong::BitBtn_OKClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
    connect(ComboBoxEx_State, &QComboBox::currentIndexChanged, this, &TForm_PeiSong::stateChanged);

    const auto withUnit = [this](QLineEdit *edit) {
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(new QLabel(QStringLiteral("元"), this));
        return row;
    };
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("配送人："), ComboBoxEx_YuanGong);
    form->addRow(QStringLiteral("配送状态："), ComboBoxEx_State);
    form->addRow(Label_YuKuan, withUnit(LabeledEdit_YuKuan));
    form->addRow(Label_DaiJinQuan, withUnit(LabeledEdit_DaiJinQuan));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(16);
    layout->addLayout(form);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Close}));
    resize(340, 230);
    // Called once here so the labels fit the preselected state; the signal handles later changes.
    stateChanged();
}

void TForm_PeiSong::stateChanged()
{
    // Completing the order turns both labels into return labels shown in red.
    const bool completing = ComboBoxEx_State->currentIndex() == DeliveryOrders::Completed;
    Label_YuKuan->setText(completing ? QStringLiteral("返还余款：") : QStringLiteral("余款："));
    Label_DaiJinQuan->setText(completing ? QStringLiteral("返还代金券：") : QStringLiteral("代金券："));
    const QString colour = completing ? QStringLiteral("color: red;") : QString();
    Label_YuKuan->setStyleSheet(colour);
    Label_DaiJinQuan->setStyleSheet(colour);
}

void TForm_PeiSong::SetVoucherAmount(Money amount)
{
    m_vouchers = amount;
    LabeledEdit_DaiJinQuan->setText(amount.text());
    // The balance is worked out from the order's own balance each time, not from the shown one, so
    // choosing vouchers twice does not deduct them twice.
    const Money balance = Money::parse(m_order.YuKuan).value_or(Money());
    LabeledEdit_YuKuan->setText(DeliveryOrders::BalanceAfterVouchers(balance, amount).text());
}

void TForm_PeiSong::openVouchers()
{
    if (!voucherHook())
        return;
    // Chosen sets the amount, Removed resets it to zero, and any other outcome keeps the current
    // amount.
    const VoucherChoice choice = voucherHook()(this, m_order.SellNum);
    if (choice.outcome == ChoiceOutcome::Chosen)
        SetVoucherAmount(choice.amount);
    else if (choice.outcome == ChoiceOutcome::Removed)
        SetVoucherAmount(Money());
}

bool TForm_PeiSong::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click opens the voucher chooser and is consumed.
    if (watched == LabeledEdit_DaiJinQuan && event->type() == QEvent::MouseButtonDblClick) {
        openVouchers();
        return true;
    }
    // A key typed into the voucher box redeems; the keys that move the focus still move it.
    if (watched == LabeledEdit_DaiJinQuan && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Return && key != Qt::Key_Enter
            && key != Qt::Key_Escape) {
            openVouchers();
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}

void TForm_PeiSong::BitBtn_OKClick()
{
    if (ComboBoxEx_YuanGong->currentText().isEmpty()) {
        ShowMsg(QStringLiteral("请选择配送人！"));
        ComboBoxEx_YuanGong->setFocus();
        return;
    }
    if (ComboBoxEx_State->currentIndex() < 0) {
        ShowMsg(QStringLiteral("请选状态！"));
        ComboBoxEx_State->setFocus();
        return;
    }
    const int state = ComboBoxEx_State->currentIndex();
    // Completing needs confirmation; any reply other than 6 stops before anything is sent.
    if (state == DeliveryOrders::Completed
        && AskMsg(QStringLiteral("配送完成后将不能进行其它操作，是否继续？"), 1, 1) != 6)
        return;
    DeliveryOrders::StateChange change;
    change.PeiSongNum = m_order.PeiSongNum;
    change.PeiSongStateID = state;
    change.PeiSongRen = ComboBoxEx_YuanGong->currentText();
    change.PeiSongRenID = ComboBoxEx_YuanGong->currentData().toInt();
    // Sends the amount last set by SetVoucherAmount.
    change.voucherAmount = m_vouchers;
    const DeliveryOrders::ChangeResult result = DeliveryOrders::ChangeState(change);
    if (!result) {
        // Nothing was written: the reserved vouchers are released as after "关闭",
        // and the window shows the order as it is.
        ShowMsg(result.refusal);
        done(ResultClose);
        return;
    }
    done(ResultOK);
}
