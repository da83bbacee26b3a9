/*
 * Builds and runs the payment dialog for one open ticket. A right panel, always shown, holds the
 * charged total, the amount paid and the ZhaoLing box; ToggleMore shows or hides a left panel with
 * FaPiao, voucher, card, DingJinQianKuan and QiTaJinE amounts. The amounts are linked in a chain.
 * Editing ShiShouJinE, DaiJinQuan or ChuZhiKa recomputes QiTaJinE through ComputeCashDue. A new
 * QiTaJinE is copied into KeHuFuKuan. Editing KeHuFuKuan recomputes ZhaoLing and DingJinQianKuan
 * through ComputeChange. Vouchers, cards and deposits are chosen through the shared hooks().
 * Confirm copies the boxes into m_values, checks them and commits the sale, and only then accepts
 * the dialog.
 */
#include "Unit_SellMessage.h"

#include "AppGlobals.h"
#include "CounterTicket.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "UiStyle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// RightWidth is the dialog's width when only the right panel shows. The panel itself is made 24
// narrower (306) to leave room for the layout's two 12-pixel margins. FullWidth is the width with
// both panels.
constexpr int RightWidth = 330;
constexpr int FullWidth = 672;

// The cashier can type only into boxes made with typed set. All other boxes are read-only and are
// filled by the code.
QLineEdit *moneyBox(const QString &name, bool typed, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(!typed);
    if (typed) {
        // Typed keys are checked one by one (with a message); this also keeps out
        // anything pasted or dropped that is not digits and points.
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), box));
    }
    box->setAlignment(Qt::AlignRight);
    box->setMinimumHeight(34);
    return box;
}
} // namespace

// A function-local static, so every dialog shares one Hooks, created on first use. An empty
// function hides or disables its button below and makes the matching Choose method return at once.
TForm_SellMessage::Hooks &TForm_SellMessage::hooks()
{
    static Hooks all;
    return all;
}

TForm_SellMessage::TForm_SellMessage(const QString &ZongJinE, const QString &SellNum, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form_SellMessage"));
    setWindowTitle(QStringLiteral("销售信息"));
    setFont(ProgramFont());
    // ZongJinE stays unchanged in m_values even after MoLing alters the total box. Confirm parses
    // it to compute the points.
    m_values.ZongJinE = ZongJinE;
    m_values.SellNum = SellNum;
    setStyleSheet(QStringLiteral(
        "TForm_SellMessage { background: white; }"
        "QLineEdit { font-size: 22px; padding: 2px 6px; border: 1px solid #9db3cf; border-radius: 3px; }"
        "QLineEdit[readOnly=\"true\"] { background: #f4f6f9; color: #1d4f8f; }"
        "#LabeledEdit_KeHuFuKuan { border: 2px solid #2f7fd8; }"
        "#LabeledEdit_ZhaoLing { color: #c0392b; font-weight: bold; }"
        "QLabel { font-size: 16px; }"
        "QPushButton { font-size: 15px; min-height: 36px; border: 1px solid #9db3cf; border-radius: 4px; "
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #e3ebf5); }"
        "#BitBtn_OK { color: white; font-weight: bold; border-color: #1f8a4c; "
        "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3cb371, stop:1 #248f55); }"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    Panel_Left = new QFrame(this);
    Panel_Left->setObjectName(QStringLiteral("Panel_Left"));
    auto *left = new QFormLayout(Panel_Left);
    left->setContentsMargins(0, 0, 0, 0);
    LabeledEdit_FaPiao = moneyBox(QStringLiteral("LabeledEdit_FaPiao"), true, Panel_Left);
    LabeledEdit_DaiJinQuan = moneyBox(QStringLiteral("LabeledEdit_DaiJinQuan"), false, Panel_Left);
    LabeledEdit_ChuZhiKa = moneyBox(QStringLiteral("LabeledEdit_ChuZhiKa"), false, Panel_Left);
    LabeledEdit_DingJinQianKuan = moneyBox(QStringLiteral("LabeledEdit_DingJinQianKuan"), false, Panel_Left);
    LabeledEdit_QiTaJinE = moneyBox(QStringLiteral("LabeledEdit_QiTaJinE"), false, Panel_Left);
    Label_QiTaJinE = new QLabel(QStringLiteral("现金："), Panel_Left);
    ComboBoxEx_ZhiFuShouDuan = new QComboBox(Panel_Left);
    ComboBoxEx_ZhiFuShouDuan->setObjectName(QStringLiteral("ComboBoxEx_ZhiFuShouDuan"));
    ComboBoxEx_ZhiFuShouDuan->addItems(PaymentMeans());
    ComboBoxEx_ZhiFuShouDuan->setMinimumHeight(34);
    left->addRow(QStringLiteral("发票："), LabeledEdit_FaPiao);
    left->addRow(QStringLiteral("代金券："), LabeledEdit_DaiJinQuan);
    left->addRow(QStringLiteral("储值卡："), LabeledEdit_ChuZhiKa);
    left->addRow(QStringLiteral("订金欠款："), LabeledEdit_DingJinQianKuan);
    left->addRow(Label_QiTaJinE, LabeledEdit_QiTaJinE);
    left->addRow(QStringLiteral("支付方式："), ComboBoxEx_ZhiFuShouDuan);
    auto *leftButtons = new QHBoxLayout;
    BitBtn_DaiJinQuan = new QPushButton(QStringLiteral("代金券"), Panel_Left);
    BitBtn_DaiJinQuan->setObjectName(QStringLiteral("BitBtn_DaiJinQuan"));
    BitBtn_ChuZhiKa = new QPushButton(QStringLiteral("储值卡"), Panel_Left);
    BitBtn_ChuZhiKa->setObjectName(QStringLiteral("BitBtn_ChuZhiKa"));
    leftButtons->addWidget(BitBtn_DaiJinQuan);
    leftButtons->addWidget(BitBtn_ChuZhiKa);
    left->addRow(leftButtons);
    layout->addWidget(Panel_Left);

    Panel_Right = new QFrame(this);
    Panel_Right->setObjectName(QStringLiteral("Panel_Right"));
    // 330 - 24 = 306, so the panel plus the outer margins fill the collapsed width exactly.
    Panel_Right->setFixedWidth(RightWidth - 24);
    auto *right = new QVBoxLayout(Panel_Right);
    right->setContentsMargins(0, 0, 0, 0);
    auto *rightForm = new QFormLayout;
    LabeledEdit_ShiShouJinE = moneyBox(QStringLiteral("LabeledEdit_ShiShouJinE"), false, Panel_Right);
    LabeledEdit_KeHuFuKuan = moneyBox(QStringLiteral("LabeledEdit_KeHuFuKuan"), true, Panel_Right);
    LabeledEdit_ZhaoLing = moneyBox(QStringLiteral("LabeledEdit_ZhaoLing"), false, Panel_Right);
    rightForm->addRow(QStringLiteral("总额："), LabeledEdit_ShiShouJinE);
    rightForm->addRow(QStringLiteral("付款："), LabeledEdit_KeHuFuKuan);
    rightForm->addRow(QStringLiteral("找零："), LabeledEdit_ZhaoLing);
    right->addLayout(rightForm);
    auto *rightButtons = new QGridLayout;
    BitBtn_MoLing = new QPushButton(QStringLiteral("抹零"), Panel_Right);
    BitBtn_MoLing->setObjectName(QStringLiteral("BitBtn_MoLing"));
    BitBtn_More = new QPushButton(QStringLiteral("<<更多"), Panel_Right);
    BitBtn_More->setObjectName(QStringLiteral("BitBtn_More"));
    BitBtn_DingJin = new QPushButton(QStringLiteral("订金、配送"), Panel_Right);
    BitBtn_DingJin->setObjectName(QStringLiteral("BitBtn_DingJin"));
    BitBtn_OK = new QPushButton(QStringLiteral("确认(Enter)"), Panel_Right);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    rightButtons->addWidget(BitBtn_MoLing, 0, 0);
    rightButtons->addWidget(BitBtn_More, 0, 1);
    rightButtons->addWidget(BitBtn_DingJin, 1, 0);
    rightButtons->addWidget(BitBtn_OK, 1, 1);
    right->addLayout(rightButtons);
    right->addStretch();
    layout->addWidget(Panel_Right);

    // A QDialog makes an auto-default button the default when it has focus, and then Enter presses
    // it. With auto-default off, Enter reaches keyPressEvent and the event filter instead.
    for (QPushButton *button : {BitBtn_MoLing, BitBtn_More, BitBtn_DingJin, BitBtn_OK, BitBtn_DaiJinQuan, BitBtn_ChuZhiKa})
        button->setAutoDefault(false);
    // Only these two typed boxes are filtered. In them Enter confirms, Escape cancels, keys other
    // than digits and '.' are refused, and gaining focus selects the whole text.
    for (QLineEdit *box : {LabeledEdit_KeHuFuKuan, LabeledEdit_FaPiao})
        box->installEventFilter(this);

    connect(BitBtn_MoLing, &QPushButton::clicked, this, &TForm_SellMessage::MoLing);
    connect(BitBtn_More, &QPushButton::clicked, this, &TForm_SellMessage::ToggleMore);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_SellMessage::Confirm);
    connect(BitBtn_DaiJinQuan, &QPushButton::clicked, this, &TForm_SellMessage::ChooseVouchers);
    connect(BitBtn_ChuZhiKa, &QPushButton::clicked, this, &TForm_SellMessage::ChooseCard);
    connect(BitBtn_DingJin, &QPushButton::clicked, this, &TForm_SellMessage::ChooseDeposit);
    // The first link of the chain: any change to the total, vouchers or card recomputes the cash
    // due.
    for (QLineEdit *box : {LabeledEdit_ShiShouJinE, LabeledEdit_DaiJinQuan, LabeledEdit_ChuZhiKa})
        connect(box, &QLineEdit::textChanged, this, &TForm_SellMessage::chainFromCharged);
    connect(LabeledEdit_QiTaJinE, &QLineEdit::textChanged, this, &TForm_SellMessage::chainFromCashDue);
    connect(LabeledEdit_KeHuFuKuan, &QLineEdit::textChanged, this, &TForm_SellMessage::chainFromPaid);
    connect(ComboBoxEx_ZhiFuShouDuan, &QComboBox::currentTextChanged, this,
            [this](const QString &means) { Label_QiTaJinE->setText(means + QStringLiteral("：")); });

    // A hook that is not set hides the voucher and card buttons, but only disables the deposit
    // button.
    BitBtn_DaiJinQuan->setVisible(bool(hooks().vouchers));
    BitBtn_ChuZhiKa->setVisible(bool(hooks().storedValue));
    BitBtn_DingJin->setEnabled(bool(hooks().deposit));

    // Values when the dialog opens.
    try {
        // Fills the member fields of m_values for this ticket. A failure here is only logged, so
        // the dialog still opens without member data.
        LoadTicketMember(m_values);
    } catch (const std::exception &error) {   // a database failure or a stored amount that is not a number
        qCWarning(lcCounter).noquote() << "reading the ticket's member:" << QString::fromUtf8(error.what());
    }
    // While m_chaining is set, putting "0" into the voucher and card boxes does not start the
    // chain. The chain starts instead from the total set just below. At that point m_chaining is
    // false, so ShiShouJinE's textChanged computes QiTaJinE, KeHuFuKuan and ZhaoLing in turn.
    m_chaining = true;   // the amount chain starts once the total is in
    LabeledEdit_FaPiao->setText(QStringLiteral("0"));
    LabeledEdit_ChuZhiKa->setText(QStringLiteral("0"));
    LabeledEdit_DaiJinQuan->setText(QStringLiteral("0"));
    LabeledEdit_DingJinQianKuan->setText(QStringLiteral("0"));
    m_chaining = false;
    LabeledEdit_ShiShouJinE->setText(ZongJinE);
    ComboBoxEx_ZhiFuShouDuan->setCurrentIndex(0);
    // m_more is still false here, so the dialog opens collapsed at 330 x 232.
    applyLayout();
}

void TForm_SellMessage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres the dialog on the owner. For example, owner centre (640,400) minus the centre
    // (164,115) of a 330 x 232 dialog moves it to (476,285). This runs after QDialog::showEvent,
    // so rect() already has the fixed size.
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    // KeHuFuKuan already holds the exact cash due, so selecting it lets the first typed digit
    // replace the whole amount.
    LabeledEdit_KeHuFuKuan->setFocus();
    LabeledEdit_KeHuFuKuan->selectAll();
}

void TForm_SellMessage::applyLayout()
{
    Panel_Left->setVisible(m_more);
    BitBtn_More->setText(m_more ? QStringLiteral("更多>>") : QStringLiteral("<<更多"));
    // The left panel's rows and its voucher and card buttons must fit in full.
    const int height = m_more ? qMax(232, Panel_Left->sizeHint().height() + 24) : 232;
    // Each toggle resizes the fixed dialog. For example, a left panel hint of 300 gives 672 x 324;
    // a hint of 150 keeps the 232 minimum. The focus then moves into the panel that has just
    // become relevant.
    setFixedSize(m_more ? FullWidth : RightWidth, height);
    if (m_more) {
        ComboBoxEx_ZhiFuShouDuan->setFocus();
    } else {
        LabeledEdit_KeHuFuKuan->setFocus();
        LabeledEdit_KeHuFuKuan->selectAll();
    }
}

void TForm_SellMessage::ToggleMore()
{
    m_more = !m_more;
    applyLayout();
}

// Each call recomputes the cash due from the charged total, the vouchers and the card.
void TForm_SellMessage::chainFromCharged()
{
    if (m_chaining)
        return;
    // An emptied voucher or card box is turned into "0". That setText re-enters this slot through
    // textChanged and does the computing, so this call stops.
    for (QLineEdit *box : {LabeledEdit_DaiJinQuan, LabeledEdit_ChuZhiKa}) {
        if (box->text().trimmed().isEmpty()) {
            box->setText(QStringLiteral("0"));
            return;   // the change of text runs the chain again
        }
    }
    const std::optional<Money> charged = AmountOfBox(LabeledEdit_ShiShouJinE->text());
    const std::optional<Money> vouchers = AmountOfBox(LabeledEdit_DaiJinQuan->text(), true);
    const std::optional<Money> card = AmountOfBox(LabeledEdit_ChuZhiKa->text(), true);
    // If an amount cannot be read, ZhaoLing is cleared so that no stale change stays on screen.
    // QiTaJinE keeps its last value.
    if (!charged || !vouchers || !card) {
        ShowMsgIcon(QString::fromUtf8(BadAmountText), 2);
        LabeledEdit_ZhaoLing->clear();
        return;
    }
    const QString due = ComputeCashDue(*charged, *vouchers, *card).text();
    // QLineEdit only emits textChanged when the text differs. When the due is unchanged, the next
    // link is therefore called directly, so that KeHuFuKuan is still reset to it.
    if (LabeledEdit_QiTaJinE->text() == due)
        chainFromCashDue();
    else
        LabeledEdit_QiTaJinE->setText(due);
}

// Every new cash due discards what the cashier had typed as payment and starts again from exact
// payment.
void TForm_SellMessage::chainFromCashDue()
{
    if (m_chaining)
        return;
    // Enter right away means exact payment.
    LabeledEdit_KeHuFuKuan->setText(LabeledEdit_QiTaJinE->text());
    LabeledEdit_ZhaoLing->setText(QStringLiteral("0"));
    chainFromPaid();
}

// This is not gated by m_chaining. It runs on every keystroke in KeHuFuKuan and at the end of the
// other two links. It stops quietly while either box is empty.
void TForm_SellMessage::chainFromPaid()
{
    const QString paid = LabeledEdit_KeHuFuKuan->text();
    const QString due = LabeledEdit_QiTaJinE->text();
    if (paid.isEmpty() || due.isEmpty())
        return;
    const std::optional<Money> money = AmountOfBox(paid);
    const std::optional<Money> cashDue = AmountOfBox(due);
    if (!money || !cashDue) {
        LabeledEdit_ZhaoLing->clear();
        return;
    }
    // The third argument tells ComputeChange whether a delivery order is attached. Its two results
    // fill ZhaoLing and DingJinQianKuan.
    const ChangeResult change = ComputeChange(*money, *cashDue, !m_values.PeiSongNum.isEmpty());
    LabeledEdit_ZhaoLing->setText(change.ZhaoLing.text());
    LabeledEdit_DingJinQianKuan->setText(change.DingJinQianKuan.text());
}

// Writes the RoundDownToYuan result into the total box, and that edit reruns the whole chain. An
// unreadable or zero total is left alone.
void TForm_SellMessage::MoLing()
{
    const std::optional<Money> charged = AmountOfBox(LabeledEdit_ShiShouJinE->text());
    if (!charged || charged->isZero())
        return;
    LabeledEdit_ShiShouJinE->setText(RoundDownToYuan(*charged).text());
}

// Must run before CheckConfirmation, which reads only m_values. An empty FaPiao box is stored as
// "0", and the box shows that too.
void TForm_SellMessage::collect()
{
    if (LabeledEdit_FaPiao->text().trimmed().isEmpty())
        LabeledEdit_FaPiao->setText(QStringLiteral("0"));
    m_values.DingJinQianKuan = LabeledEdit_DingJinQianKuan->text();
    m_values.ShiShouJinE = LabeledEdit_ShiShouJinE->text();
    m_values.KeHuFuKuan = LabeledEdit_KeHuFuKuan->text();
    m_values.ZhaoLing = LabeledEdit_ZhaoLing->text();
    m_values.ZhiFuShouDuan = ComboBoxEx_ZhiFuShouDuan->currentText();
    m_values.DaiJinQuan = LabeledEdit_DaiJinQuan->text();
    m_values.ChuZhiKa = LabeledEdit_ChuZhiKa->text();
    m_values.FaPiao = LabeledEdit_FaPiao->text();
    m_values.CashDue = LabeledEdit_QiTaJinE->text();
}

// The steps run in a fixed order: copy the boxes, check them, compute points, commit, report
// devices, accept. Until the commit succeeds, any early return leaves the dialog open with all its
// amounts.
void TForm_SellMessage::Confirm()
{
    collect();
    const ConfirmCheck check = CheckConfirmation(m_values);
    if (!check.message.isEmpty()) {
        ShowMsgIcon(check.message, check.picture);
        // When the check asks for it, focus moves to ZhaoLing with its text selected.
        if (check.focusChange) {
            LabeledEdit_ZhaoLing->setFocus();
            LabeledEdit_ZhaoLing->selectAll();
        }
        return;
    }
    // CheckConfirmation has read every amount, the total included.
    m_values.BenCiJiFen = ComputeBenCiJiFen(m_values.HuiYuanKaHao, *Money::parse(m_values.ZongJinE)).text();
    // BenCiJiFen is set before this call, so the values handed to CommitSale already carry it.
    const SaleCommit committed = CommitSale(m_values);
    if (!committed) {
        // Nothing of the sale was stored: the ticket stays open and so does the payment.
        ShowMsg(committed.refusal);
        return;
    }
    // The sale is stored; a device that fails is reported and nothing else.
    for (const QString &message : ShowAndPrintSale(m_values))
        ShowMsg(message);
    // The dialog is accepted even if some device messages were shown. The caller then reads
    // values().
    done(QDialog::Accepted);
}

// The hook opens the voucher dialog for this SellNum. Chosen writes the amount into the box and
// into the ticket's DaiJinQuan field. Removed writes "0" to both. Unchanged touches neither. Any
// change to the box then reruns the chain through textChanged.
void TForm_SellMessage::ChooseVouchers()
{
    if (!hooks().vouchers)
        return;
    const VoucherChoice choice = hooks().vouchers(this, m_values.SellNum);
    try {
        // The ticket object is pointed at this dialog's SellNum before any SetSellValue call.
        CounterTicket ticket;
        ticket.CurrentSellNum = m_values.SellNum;
        if (choice.outcome == ChoiceOutcome::Chosen) {
            LabeledEdit_DaiJinQuan->setText(choice.amount.text());
            ticket.SetSellValue(QStringLiteral("DaiJinQuan"), choice.amount.text());
        } else if (choice.outcome == ChoiceOutcome::Removed) {
            LabeledEdit_DaiJinQuan->setText(QStringLiteral("0"));
            ticket.SetSellValue(QStringLiteral("DaiJinQuan"), QStringLiteral("0"));
        }
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
}

// The hook receives the current member card number and the cash due. If QiTaJinE cannot be read,
// the hook is not called. Chosen replaces the member data in m_values and writes the card amount
// and card number to the ticket. Removed clears the member data, sets the original points to "0"
// and zeroes the card amount.
void TForm_SellMessage::ChooseCard()
{
    if (!hooks().storedValue)
        return;
    const std::optional<Money> cashDue = AmountOfBox(LabeledEdit_QiTaJinE->text(), true);
    if (!cashDue) {
        ShowMsgIcon(QString::fromUtf8(BadAmountText), 2);
        return;
    }
    const CardChoice choice = hooks().storedValue(this, m_values.HuiYuanKaHao, *cashDue);
    try {
        CounterTicket ticket;
        ticket.CurrentSellNum = m_values.SellNum;
        if (choice.outcome == ChoiceOutcome::Chosen) {
            m_values.HuiYuanKaHao = choice.HuiYuanKaHao;
            m_values.YuanShiJiFen = choice.JiFen.text();
            m_values.HuiYuanLeiBie = choice.HuiYuanLeiBie;
            m_values.HuiYuanName = choice.HuiYuanName;
            LabeledEdit_ChuZhiKa->setText(choice.amount.text());
            ticket.SetSellValue(QStringLiteral("ChuZhiKa"), choice.amount.text());
            ticket.SetSellValue(QStringLiteral("HuiYuanKaHao"), choice.HuiYuanKaHao);
        } else if (choice.outcome == ChoiceOutcome::Removed) {
            m_values.HuiYuanKaHao.clear();
            m_values.HuiYuanLeiBie.clear();
            m_values.HuiYuanName.clear();
            m_values.YuanShiJiFen = QStringLiteral("0");
            LabeledEdit_ChuZhiKa->setText(QStringLiteral("0"));
            ticket.SetSellValue(QStringLiteral("ChuZhiKa"), QStringLiteral("0"));
        }
    } catch (const DbError &error) {
        ShowMsgIcon(error.text(), 2);
    }
}

// The hook receives the sale, the card and any delivery order already attached. Only Chosen or
// Removed change PeiSongNum. The change is then recomputed, because ComputeChange depends on
// whether PeiSongNum is empty.
void TForm_SellMessage::ChooseDeposit()
{
    if (!hooks().deposit)
        return;
    const DepositChoice choice = hooks().deposit(this, m_values.SellNum, m_values.HuiYuanKaHao, m_values.PeiSongNum);
    if (choice.outcome == ChoiceOutcome::Chosen)
        m_values.PeiSongNum = choice.PeiSongNum;
    else if (choice.outcome == ChoiceOutcome::Removed)
        m_values.PeiSongNum.clear();
    else
        return;
    chainFromPaid();
}

// Reached for keys that the filtered boxes do not consume. Enter moves to the next control rather
// than confirming, so only Enter in KeHuFuKuan or FaPiao confirms.
void TForm_SellMessage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm_SellMessage::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    // The filter only acts on QLineEdit objects. Events from anything else go straight to the base
    // filter.
    if (box && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Confirm();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        const QString text = key->text();
        // Only printable text is checked, so Backspace, arrows and other editing keys pass
        // through. QChar::isDigit also accepts digits from other scripts, and the code below 128
        // limits the check to '0' through '9'.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            const QChar ch = text.at(0);
            if (!(ch.isDigit() && ch.unicode() < 128) && ch != QLatin1Char('.')) {
                ShowMsg(QStringLiteral("请输入数字！"));
                return true;
            }
        }
    }
    // The selectAll is deferred to the event loop so that it runs after the focus change
    // completes. Otherwise a mouse click that gives focus would place the cursor and drop the
    // selection.
    if (box && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    return QDialog::eventFilter(watched, event);
}
