/*
 * Returns one sold line. TForm_TuiHuo shows the line read-only, recomputes the refund as the
 * quantity is typed, and on OK hands the typed texts to SaleReturns::ReturnLine, staying open when
 * refused. ReturnSaleLine opens the line through SaleReturns::OpenLineReturn before showing the
 * dialog modally. ReturnWholeSale confirms twice before calling SaleReturns::ReturnWholeSale. Both
 * free functions have the signatures of the sales window's return hooks.
 */
#include "Unit_TuiHuo.h"

#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "NumberKeyFilter.h"
#include "Utils.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


TForm_TuiHuo::TForm_TuiHuo(const SoldLine &line, QWidget *owner) : TForm_DialogTemplate(owner), m_line(line)
{
    setObjectName(QStringLiteral("Form_TuiHuo"));
    setWindowTitle(QStringLiteral("退货"));
    buildUi();
    LabeledEdit_Name->setText(m_line.Name);
    LabeledEdit_ShuLiang->setText(FormatNumber(m_line.ShuLiang));
    LabeledEdit_JinE->setText(m_line.JinE.text());
    // The return starts as the whole line: both typed fields are preset to the sold quantity and
    // amount, so pressing OK at once returns everything.
    LabeledEdit_TuiHuoShuLiang->setText(FormatNumber(m_line.ShuLiang));
    LabeledEdit_TuiHuoJinE->setText(m_line.JinE.text());
}

void TForm_TuiHuo::buildUi()
{
    // The line as sold is shown read-only (grey); what is returned is typed.
    setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: #f0f0f0; color: #333; }"));
    auto *form = new QFormLayout;
    form->setVerticalSpacing(8);
    // Each row gives the address of the member to fill, its object name, its caption and whether
    // it is typed; untyped fields become read-only with ClickFocus, so Tab passes over them.
    const struct
    {
        QLineEdit **edit;
        const char *name;
        const char *caption;
        bool typed;
    } fields[] = {
        {&LabeledEdit_Name, "LabeledEdit_Name", "名称：", false},
        {&LabeledEdit_ShuLiang, "LabeledEdit_ShuLiang", "数量：", false},
        {&LabeledEdit_JinE, "LabeledEdit_JinE", "金额：", false},
        {&LabeledEdit_TuiHuoShuLiang, "LabeledEdit_TuiHuoShuLiang", "退货数量：", true},
        {&LabeledEdit_TuiHuoJinE, "LabeledEdit_TuiHuoJinE", "退还金额：", true},
        {&LabeledEdit_BeiZhu, "LabeledEdit_BeiZhu", "备注：", true},
    };
    for (const auto &field : fields) {
        *field.edit = new QLineEdit(this);
        (*field.edit)->setObjectName(QLatin1String(field.name));
        (*field.edit)->setMinimumHeight(26);
        (*field.edit)->setReadOnly(!field.typed);
        if (!field.typed)
            (*field.edit)->setFocusPolicy(Qt::ClickFocus);
        form->addRow(QString::fromUtf8(field.caption), *field.edit);
    }
    NumberKeyFilter::install(LabeledEdit_TuiHuoShuLiang);
    NumberKeyFilter::install(LabeledEdit_TuiHuoJinE);
    // textEdited: only what the user types, never the texts set here.
    connect(LabeledEdit_TuiHuoShuLiang, &QLineEdit::textEdited, this, [this] { LabeledEdit_TuiHuoShuLiangChange(); });

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogApplyButton);
    BitBtn_Cancel = dialogButton("BitBtn_Cancel", QStringLiteral("取消"), QStyle::SP_DialogCancelButton);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_TuiHuo::BitBtn_OKClick);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, &TForm_TuiHuo::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(12);
    layout->addLayout(form);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Cancel}));
    setFixedWidth(340);

    // Tab runs from quantity to refund, note, OK and Cancel; the read-only fields are left out of
    // the chain.
    setTabOrder(LabeledEdit_TuiHuoShuLiang, LabeledEdit_TuiHuoJinE);
    setTabOrder(LabeledEdit_TuiHuoJinE, LabeledEdit_BeiZhu);
    setTabOrder(LabeledEdit_BeiZhu, BitBtn_OK);
    setTabOrder(BitBtn_OK, BitBtn_Cancel);
}

void TForm_TuiHuo::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // m_started limits this setup to the first show, so a dialog shown again keeps its focus and
    // does not repeat the message.
    if (m_started)
        return;
    m_started = true;
    LabeledEdit_TuiHuoShuLiang->setFocus();
    LabeledEdit_TuiHuoShuLiang->selectAll();
    // Selecting everything lets the first digit typed replace the preset quantity. When
    // SaleReturns::RefundFor finds no refund for the full quantity, ZeroLineText is shown, and the
    // dialog still stays open.
    if (!SaleReturns::RefundFor(m_line, m_line.ShuLiang))
        ShowMsg(QString::fromUtf8(ZeroLineText));
}

void TForm_TuiHuo::LabeledEdit_TuiHuoShuLiangChange()
{
    // SaleReturns::QuantityTyped gives nullopt for text it cannot use, and both fields then keep
    // what they hold; otherwise it gives the quantity to show and the matching refund.
    const auto typed = SaleReturns::QuantityTyped(m_line, LabeledEdit_TuiHuoShuLiang->text());
    if (!typed)
        return;
    // The box is rewritten only when the normalised quantity differs from the trimmed text, so
    // ordinary typing keeps its cursor; setText does not raise textEdited, so this method does not
    // call itself again. Any refund typed earlier is replaced.
    if (typed->quantity != LabeledEdit_TuiHuoShuLiang->text().trimmed())
        LabeledEdit_TuiHuoShuLiang->setText(typed->quantity);
    LabeledEdit_TuiHuoJinE->setText(typed->refund);
}

void TForm_TuiHuo::BitBtn_OKClick()
{
    // The texts are sent as typed; parsing and the checks happen in SaleReturns::ReturnLine, not
    // here.
    const LineReturnRequest request{m_line.ID, LabeledEdit_TuiHuoShuLiang->text(), LabeledEdit_TuiHuoJinE->text(),
                                    LabeledEdit_BeiZhu->text()};
    const ReturnResult result = SaleReturns::ReturnLine(request);
    if (!result) {
        ShowMsg(result.refusal);
        // On a refusal the dialog stays open, with focus moved to the field the result names; any
        // other focus value leaves focus where it was.
        if (result.focus == ReturnResult::Focus::Quantity)
            LabeledEdit_TuiHuoShuLiang->setFocus();
        else if (result.focus == ReturnResult::Focus::Refund)
            LabeledEdit_TuiHuoJinE->setFocus();
        return;
    }
    MsgBoxLines({QStringLiteral("退货完成！"), QStringLiteral("物品名称：") + m_line.Name,
                 QStringLiteral("退货数量：") + request.quantityText.trimmed(),
                 QStringLiteral("退还金额：") + request.refundText.trimmed() + QStringLiteral("元")},
                0, 0);
    done(ResultOK);
}

bool ReturnSaleLine(QWidget *parent, qint64 sellRecordId)
{
    try {
        // A DbError raised while opening the line or while the dialog runs is logged under
        // lcCounter and shown, and the answer is false.
        const ReturnOpening opening = SaleReturns::OpenLineReturn(sellRecordId);
        if (!opening.line) {
            ShowMsg(opening.refusal);
            return false;
        }
        // The dialog lives on this stack frame and runs modally; the answer is true only when it
        // ended with ResultOK, which BitBtn_OKClick sets after a successful ReturnLine.
        TForm_TuiHuo dialog(*opening.line, parent);
        return dialog.exec() == TForm_DialogTemplate::ResultOK;
    } catch (const DbError &error) {
        qCWarning(lcCounter).noquote() << "opening a return:" << error.text();
        ShowMsg(error.text());
        return false;
    }
}

bool ReturnWholeSale(QWidget *parent, const QString &sellNum)
{
    Q_UNUSED(parent);
    // Each question must return 6 to go on; any other answer stops with false before SaleReturns
    // is called.
    if (AskMsg(QStringLiteral("确定要删除销售记录？删除后将无法恢复！"), 1, 2) != 6)
        return false;
    if (AskMsg(QStringLiteral("再次确定要删除销售记录？删除后将无法恢复！"), 1, 2) != 6)
        return false;
    const ReturnResult result = SaleReturns::ReturnWholeSale(sellNum);
    // A database failure rolls back without a message (it is logged); a sale paid
    // with vouchers or stored value says why it stays.
    if (result.refusal == QString::fromUtf8(StoredValueRefundText))
        ShowMsg(result.refusal);
    // Only the stored-value refusal is shown; any other refusal or failure returns quietly, and
    // saleDeleted decides the answer.
    return result.saleDeleted;
}
