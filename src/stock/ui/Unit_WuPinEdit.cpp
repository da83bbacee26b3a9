/*
 * Implements the goods edit dialog, used both to add goods under a category path (m_PIDs) and to
 * edit an existing item by ID. setGoods stores both values and clears m_loaded, so the next
 * showEvent either fills in a suggested code or loads the item. While adding, the made-to-order
 * box and the opening stock drive each other. OK gathers the raw text into GoodsFields and lets
 * GoodsCatalogue add or update it. A refusal puts focus on the field at fault, and after an add
 * the form can be cleared for the next item.
 */
#include "Unit_WuPinEdit.h"

#include "AppGlobals.h"
#include "Database.h"
#include "GoodsCatalogue.h"
#include "Logging.h"
#include "Messages.h"
#include "NumberKeyFilter.h"
#include "Utils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QLineEdit *makeEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumHeight(26);
    return edit;
}

// Read-only edits get a grey style so they look locked; an empty style sheet restores the normal
// look.
void setGreyedReadOnly(QLineEdit *edit, bool readOnly)
{
    edit->setReadOnly(readOnly);
    edit->setStyleSheet(readOnly ? QStringLiteral("QLineEdit { background: #ececec; color: #555; }") : QString());
}

} // namespace

TForm_WuPinEdit::TForm_WuPinEdit(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_WuPinEdit"));
    setWindowTitle(QStringLiteral("物品信息"));
    buildUi();
}

void TForm_WuPinEdit::buildUi()
{
    CheckBox_YuDing = new QCheckBox(QStringLiteral("需要现做（现做商品没有库存也可销售）"), this);
    CheckBox_YuDing->setObjectName(QStringLiteral("CheckBox_YuDing"));
    LabeledEdit_Name = makeEdit(this, "LabeledEdit_Name");
    LabeledEdit_DanJia = makeEdit(this, "LabeledEdit_DanJia");
    LabeledEdit_ChengBenJia = makeEdit(this, "LabeledEdit_ChengBenJia");
    LabeledEdit_ShuLiang = makeEdit(this, "LabeledEdit_ShuLiang");
    LabeledEdit_BianHao = makeEdit(this, "LabeledEdit_BianHao");
    LabeledEdit_DanWei = makeEdit(this, "LabeledEdit_DanWei");
    LabeledEdit_BaoZhiQi = makeEdit(this, "LabeledEdit_BaoZhiQi");
    Memo_BeiZhu = new QPlainTextEdit(this);
    Memo_BeiZhu->setObjectName(QStringLiteral("Memo_BeiZhu"));
    Memo_BeiZhu->setTabChangesFocus(true);
    Memo_BeiZhu->setFixedHeight(64);
    // NumberKeyFilter goes on the price, cost, stock and shelf-life edits only; name, code and
    // unit take free text.
    for (QLineEdit *number : {LabeledEdit_DanJia, LabeledEdit_ChengBenJia, LabeledEdit_ShuLiang, LabeledEdit_BaoZhiQi})
        NumberKeyFilter::install(number);
    LabeledEdit_ChengBenJia->setText(QStringLiteral("0"));
    LabeledEdit_DanWei->setText(QStringLiteral("个"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(9);
    int row = 0;
    grid->addWidget(CheckBox_YuDing, row++, 1, 1, 2);
    // addRow captures row by reference and advances it, so rows fall in call order. It returns the
    // caption label so a caller can retitle or realign it, as the stock and memo rows do.
    auto addRow = [&](const QString &caption, QWidget *field, const QString &suffix = QString()) {
        auto *label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        if (!suffix.isEmpty())
            grid->addWidget(new QLabel(suffix, this), row, 2);
        ++row;
        return label;
    };
    addRow(QStringLiteral("商品名称："), LabeledEdit_Name);
    addRow(QStringLiteral("零售价："), LabeledEdit_DanJia, QStringLiteral("元"));
    addRow(QStringLiteral("成本价："), LabeledEdit_ChengBenJia, QStringLiteral("元"));
    Label_ShuLiang = addRow(QStringLiteral("原始库存："), LabeledEdit_ShuLiang);
    Label_ShuLiang->setObjectName(QStringLiteral("Label_ShuLiang"));
    addRow(QStringLiteral("条码/编号："), LabeledEdit_BianHao);
    addRow(QStringLiteral("单位："), LabeledEdit_DanWei);
    addRow(QStringLiteral("保质期："), LabeledEdit_BaoZhiQi, QStringLiteral("天"));
    QLabel *memoLabel = addRow(QStringLiteral("备注："), Memo_BeiZhu);
    memoLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    // Column 2 holds the 元 and 天 suffix labels, and its minimum width keeps it at least 18 px wide
    // for them.
    grid->setColumnMinimumWidth(2, 18);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogApplyButton);
    BitBtn_Cancel = dialogButton("BitBtn_Cancel", QStringLiteral("取消"), QStyle::SP_DialogCancelButton);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_WuPinEdit::BitBtn_OKClick);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    QHBoxLayout *buttons = buttonRow({BitBtn_OK, BitBtn_Cancel});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    resize(400, 430);

    setTabOrder(CheckBox_YuDing, LabeledEdit_Name);
    setTabOrder(LabeledEdit_Name, LabeledEdit_DanJia);
    setTabOrder(LabeledEdit_DanJia, LabeledEdit_ChengBenJia);
    setTabOrder(LabeledEdit_ChengBenJia, LabeledEdit_ShuLiang);
    setTabOrder(LabeledEdit_ShuLiang, LabeledEdit_BianHao);
    setTabOrder(LabeledEdit_BianHao, LabeledEdit_DanWei);
    setTabOrder(LabeledEdit_DanWei, LabeledEdit_BaoZhiQi);
    setTabOrder(LabeledEdit_BaoZhiQi, Memo_BeiZhu);
    setTabOrder(Memo_BeiZhu, BitBtn_OK);
    setTabOrder(BitBtn_OK, BitBtn_Cancel);

    connect(CheckBox_YuDing, &QCheckBox::toggled, this, &TForm_WuPinEdit::madeToOrderToggled);
    // Enter moves on from the box and the memo as well.
    CheckBox_YuDing->installEventFilter(this);
    Memo_BeiZhu->installEventFilter(this);
    // The stock edit is watched for focus-out, which runs stockLeft.
    LabeledEdit_ShuLiang->installEventFilter(this);
}

void TForm_WuPinEdit::setGoods(qint64 id, const QString &PIDs)
{
    // Resetting m_loaded makes the next show load again, so setGoods must come before the dialog
    // is shown for its data to appear.
    m_id = id;
    m_PIDs = PIDs;
    m_loaded = false;
    // The stock caption reads as opening stock when adding and as current stock when editing.
    Label_ShuLiang->setText(isAdding() ? QStringLiteral("原始库存：") : QStringLiteral("当前库存："));
}

void TForm_WuPinEdit::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    try {
        if (isAdding()) {
            // A new item starts with the code suggested by GoodsCatalogue. A database error is
            // shown, but the dialog still opens with focus on the name.
            LabeledEdit_BianHao->setText(GoodsCatalogue::suggestedCode());
        } else {
            loadGoods();
        }
    } catch (const DbError &error) {
        ShowMsg(error.text());
    }
    LabeledEdit_Name->setFocus();
}

void TForm_WuPinEdit::loadGoods()
{
    const std::optional<GoodsItem> goods = GoodsCatalogue::loadGoods(m_id);
    // An ID with no goods leaves every field as it was.
    if (!goods)
        return;
    // Blocking signals keeps setChecked from running madeToOrderToggled while the form is filled.
    const QSignalBlocker block(CheckBox_YuDing);
    CheckBox_YuDing->setChecked(goods->madeToOrder());
    LabeledEdit_Name->setText(goods->Name);
    LabeledEdit_DanJia->setText(goods->DanJia.text());
    LabeledEdit_ChengBenJia->setText(goods->ChengBenJia.text());
    LabeledEdit_ShuLiang->setText(FormatNumber(goods->ShuLiang));
    LabeledEdit_BianHao->setText(goods->BianHao);
    LabeledEdit_DanWei->setText(goods->DanWei);
    LabeledEdit_BaoZhiQi->setText(goods->BaoZhiQi);
    Memo_BeiZhu->setPlainText(goods->BeiZhu);
    // Stock and code are not edited here.
    setGreyedReadOnly(LabeledEdit_ShuLiang, true);
    setGreyedReadOnly(LabeledEdit_BianHao, true);
}

void TForm_WuPinEdit::madeToOrderToggled()
{
    // Only a new item's opening stock follows the box; an existing item's stock is
    // shown as it is and never saved from here.
    if (!isAdding())
        return;
    // Any toggle while adding resets the opening stock to 0; ticking the box locks the field, and
    // unticking frees it for typing.
    LabeledEdit_ShuLiang->setText(QStringLiteral("0"));
    setGreyedReadOnly(LabeledEdit_ShuLiang, CheckBox_YuDing->isChecked());
}

void TForm_WuPinEdit::stockLeft()
{
    // Runs only while adding and while the stock is editable; once the field is locked, only
    // unticking the box frees it again.
    if (!isAdding() || LabeledEdit_ShuLiang->isReadOnly())
        return;
    bool ok = false;
    const double stock = LabeledEdit_ShuLiang->text().trimmed().toDouble(&ok);
    // Text that does not parse, such as an empty field, leaves the box alone.
    if (!ok)
        return;
    // For example, leaving the field at 0 ticks the box and locks the stock, while 5 unticks it
    // and keeps it editable. Signals are blocked so the toggle handler does not overwrite the
    // typed value with 0.
    const QSignalBlocker block(CheckBox_YuDing);
    CheckBox_YuDing->setChecked(stock == 0);
    setGreyedReadOnly(LabeledEdit_ShuLiang, stock == 0);
}

bool TForm_WuPinEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Focus-out is only observed, not consumed, so the edit still receives it.
    if (watched == LabeledEdit_ShuLiang && event->type() == QEvent::FocusOut)
        stockLeft();
    if ((watched == CheckBox_YuDing || watched == Memo_BeiZhu) && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Plain Enter on the box or the memo moves focus on and is consumed, so the memo gets no
        // line break from it. With a modifier such as Shift, the key passes through.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}

QLineEdit *TForm_WuPinEdit::fieldEdit(int field) const
{
    // Maps the field named in a refusal to its edit; None has no edit and yields null, as does any
    // value outside the enum.
    switch (static_cast<GoodsField>(field)) {
    case GoodsField::Name: return LabeledEdit_Name;
    case GoodsField::DanJia: return LabeledEdit_DanJia;
    case GoodsField::ChengBenJia: return LabeledEdit_ChengBenJia;
    case GoodsField::ShuLiang: return LabeledEdit_ShuLiang;
    case GoodsField::BaoZhiQi: return LabeledEdit_BaoZhiQi;
    case GoodsField::BianHao: return LabeledEdit_BianHao;
    case GoodsField::DanWei: return LabeledEdit_DanWei;
    case GoodsField::None: break;
    }
    return nullptr;
}

void TForm_WuPinEdit::BitBtn_OKClick()
{
    // Fields go as raw text; GoodsCatalogue answers with an outcome, a message and the field at
    // fault.
    GoodsFields fields;
    fields.YuDing = CheckBox_YuDing->isChecked();
    fields.Name = LabeledEdit_Name->text();
    fields.DanJia = LabeledEdit_DanJia->text();
    fields.ChengBenJia = LabeledEdit_ChengBenJia->text();
    fields.ShuLiang = LabeledEdit_ShuLiang->text();
    fields.BianHao = LabeledEdit_BianHao->text();
    fields.DanWei = LabeledEdit_DanWei->text();
    fields.BaoZhiQi = LabeledEdit_BaoZhiQi->text();
    fields.BeiZhu = Memo_BeiZhu->toPlainText();

    GoodsSaveResult result;
    try {
        result = isAdding() ? GoodsCatalogue::addGoods(fields, m_PIDs) : GoodsCatalogue::updateGoods(m_id, fields);
    } catch (const DbError &error) {
        // A database error is folded into the Failed outcome so that one switch handles every
        // case.
        result.outcome = GoodsSaveResult::Outcome::Failed;
        result.error = error.text();
    }
    switch (result.outcome) {
    case GoodsSaveResult::Outcome::Refused:
        ShowMsg(result.message);
        // Focus goes to the refused field with its text selected for retyping; a field with no
        // edit leaves focus where it was.
        if (QLineEdit *edit = fieldEdit(int(result.field))) {
            edit->setFocus();
            edit->selectAll();
        }
        return;
    case GoodsSaveResult::Outcome::Failed:
        // Nothing was written; the dialog stays open as it is.
        qCWarning(lcStock).noquote() << "goods not saved:" << result.error;
        return;
    case GoodsSaveResult::Outcome::Saved:
        break;
    }
    if (!isAdding()) {
        ShowMsg(QStringLiteral("商品信息修改成功！"));
        done(ResultOK);
        return;
    }
    // After an add, any answer other than 6 closes the dialog; 6 keeps it open for another item
    // under the same m_PIDs.
    if (AskMsg(QStringLiteral("新商品添加成功，是否继续？"), 1, 1) != 6) {
        done(ResultOK);
        return;
    }
    clearForNext();
}

void TForm_WuPinEdit::clearForNext()
{
    {
        // Signals are blocked so that unticking does not run madeToOrderToggled and write 0 into
        // the stock field that is being cleared.
        const QSignalBlocker block(CheckBox_YuDing);
        CheckBox_YuDing->setChecked(false);
    }
    // The unit is not in this list, so the last unit typed carries over to the next item, and cost
    // goes back to 0.
    for (QLineEdit *edit : {LabeledEdit_Name, LabeledEdit_DanJia, LabeledEdit_ShuLiang, LabeledEdit_BianHao,
                            LabeledEdit_BaoZhiQi})
        edit->clear();
    setGreyedReadOnly(LabeledEdit_ShuLiang, false);
    LabeledEdit_ChengBenJia->setText(QStringLiteral("0"));
    Memo_BeiZhu->clear();
    try {
        LabeledEdit_BianHao->setText(GoodsCatalogue::suggestedCode());
    } catch (const DbError &error) {
        // A failed code suggestion is only logged, and the code field stays empty for the user to
        // fill.
        qCWarning(lcStock).noquote() << "suggested code:" << error.text();
    }
    LabeledEdit_Name->setFocus();
}
