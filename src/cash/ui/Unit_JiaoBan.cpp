/*
 * Shift handover dialog. On first show it fills in the user handing over and asks ShiftHandover
 * for the shift's figures. It lists each payment line and shows the previous float and the cash
 * total. Typing the amount taken recomputes the float left for the next shift through
 * FloatLeftForNextShift. OK runs ShiftHandover::Check, a second time if a zero float had to be
 * confirmed, then asks once more. After that it passes the figures computed at show time and the
 * typed input to Store. m_figures links the two steps, so the figures stored are the ones that
 * were displayed.
 */
#include "Unit_JiaoBan.h"

#include "AmountKeyFilter.h"
#include "AppGlobals.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Read-only edits get NoFocus, which drops them from the Tab order. Callers can relax that
// afterwards, as the constructor does for the next shift's float.
QLineEdit *makeEdit(QWidget *parent, const QString &name, bool readOnly, bool amount)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(190);
    if (amount)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (readOnly) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        QPalette colours = edit->palette();
        // The colour comes from parent, not from the edit, so every read-only field gets the
        // dialog's button colour.
        colours.setColor(QPalette::Base, parent->palette().color(QPalette::Button));
        edit->setPalette(colours);
    }
    return edit;
}

} // namespace

TForm_JiaoBan::TForm_JiaoBan(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_JiaoBan"));
    setWindowTitle(QStringLiteral("交班"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    LabeledEdit_JiaoBanRen = makeEdit(this, QStringLiteral("LabeledEdit_JiaoBanRen"), true, false);
    LabeledEdit_ShangCiYiLiu = makeEdit(this, QStringLiteral("LabeledEdit_ShangCiYiLiu"), true, true);
    LabeledEdit_XianJinZongE = makeEdit(this, QStringLiteral("LabeledEdit_XianJinZongE"), true, true);
    LabeledEdit_TiZou = makeEdit(this, QStringLiteral("LabeledEdit_TiZou"), false, true);
    LabeledEdit_BenCiYiLiu = makeEdit(this, QStringLiteral("LabeledEdit_BenCiYiLiu"), true, true);
    LabeledEdit_BenCiYiLiu->setFocusPolicy(Qt::ClickFocus);   // focused by the checks, skipped by Tab
    // Starts at 0, so the float shows a value before anything is taken. LabeledEdit_TiZouChange
    // replaces it only once both the cash total and the amount taken are non-blank.
    LabeledEdit_BenCiYiLiu->setText(QStringLiteral("0"));
    LabeledEdit_LiuYan = makeEdit(this, QStringLiteral("LabeledEdit_LiuYan"), false, false);
    AmountKeyFilter::install(LabeledEdit_TiZou);
    QFont strong = LabeledEdit_XianJinZongE->font();
    strong.setBold(true);
    LabeledEdit_XianJinZongE->setFont(strong);
    LabeledEdit_BenCiYiLiu->setFont(strong);

    ListView_Detail = new QTreeWidget(this);
    ListView_Detail->setObjectName(QStringLiteral("ListView_Detail"));
    ListView_Detail->setColumnCount(2);
    ListView_Detail->setHeaderLabels({QStringLiteral("支付方式"), QStringLiteral("金额")});
    // The amount column is right-aligned in the header and in each row (see ComputeShiftFigures),
    // so the figures line up.
    ListView_Detail->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    ListView_Detail->setRootIsDecorated(false);
    ListView_Detail->setStyleSheet(QStringLiteral("QTreeView::item { height: 26px; }"));
    ListView_Detail->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is for display only. NoFocus keeps Tab moving between the form fields.
    ListView_Detail->setFocusPolicy(Qt::NoFocus);
    ListView_Detail->setAlternatingRowColors(true);
    ListView_Detail->header()->setStretchLastSection(false);
    ListView_Detail->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView_Detail->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListView_Detail->header()->resizeSection(1, 130);
    ListView_Detail->setMinimumSize(270, 300);

    BitBtn_OK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"), this);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    BitBtn_Cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("取消"), this);
    BitBtn_Cancel->setObjectName(QStringLiteral("BitBtn_Cancel"));
    BitBtn_Close = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("关闭"), this);
    BitBtn_Close->setObjectName(QStringLiteral("BitBtn_Close"));
    for (QPushButton *button : {BitBtn_OK, BitBtn_Cancel, BitBtn_Close}) {
        button->setAutoDefault(true);   // Enter on a focused button presses it
        button->setMinimumSize(84, 30);
    }

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(14);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("交班人："), LabeledEdit_JiaoBanRen);
    form->addRow(QStringLiteral("上一班遗留备用金："), LabeledEdit_ShangCiYiLiu);
    form->addRow(QStringLiteral("当前现金总计："), LabeledEdit_XianJinZongE);
    form->addRow(QStringLiteral("实际提走现金金额："), LabeledEdit_TiZou);
    form->addRow(QStringLiteral("本班遗留备用金："), LabeledEdit_BenCiYiLiu);
    form->addRow(QStringLiteral("备注信息："), LabeledEdit_LiuYan);

    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch(1);

    auto *top = new QHBoxLayout;
    top->setSpacing(20);
    top->addWidget(ListView_Detail, 1);
    top->addLayout(right);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn_OK);
    buttons->addSpacing(12);
    buttons->addWidget(BitBtn_Cancel);
    buttons->addSpacing(12);
    buttons->addWidget(BitBtn_Close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(16);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(680, 380);

    // textChanged also fires when the text is set from code, so any change to the amount taken
    // refreshes the float.
    connect(LabeledEdit_TiZou, &QLineEdit::textChanged, this, &TForm_JiaoBan::LabeledEdit_TiZouChange);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_JiaoBan::BitBtn_OKClick);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    // Cancel and Close end with different results, so a caller can tell them apart. The shown
    // callers treat only ResultOK as a stored handover.
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
}

void TForm_JiaoBan::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // Only the first show computes the figures. A re-show keeps m_figures and whatever was typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_JiaoBan::FormShow()
{
    LabeledEdit_JiaoBanRen->setText(App().CurrentUser.UserName);
    ComputeShiftFigures();
    // Fields are found by object name, the same way Check names them. Focus starts in the amount
    // taken, with its text selected.
    focusField(QStringLiteral("LabeledEdit_TiZou"), true);
}

void TForm_JiaoBan::ComputeShiftFigures()
{
    // The list is cleared first, so a failed computation leaves it empty rather than showing stale
    // lines.
    ListView_Detail->clear();
    try {
        m_figures = ShiftHandover::ComputeShiftFigures();
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "computing the shift figures:" << error.text();
        ShowMsg(error.text());
        // After a database error the figures are reset, so the list and both amount fields come
        // out empty.
        m_figures = {};
    }
    // std::as_const keeps the range-for from detaching the implicitly shared list.
    for (const ShiftFigureLine &line : std::as_const(m_figures.lines)) {
        auto *item = new QTreeWidgetItem(ListView_Detail, {line.Name, line.CValue});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    LabeledEdit_ShangCiYiLiu->setText(m_figures.ShangCiYiLiu);
    LabeledEdit_XianJinZongE->setText(m_figures.XianJinZongE);
}

void TForm_JiaoBan::LabeledEdit_TiZouChange()
{
    const QString cash = LabeledEdit_XianJinZongE->text();
    const QString taken = LabeledEdit_TiZou->text();
    // Nothing is computed while either field is blank. Clearing the amount taken therefore leaves
    // the last float on screen; it is not reset.
    if (cash.trimmed().isEmpty() || taken.trimmed().isEmpty())
        return;
    LabeledEdit_BenCiYiLiu->setText(ShiftHandover::FloatLeftForNextShift(cash, taken));
}

void TForm_JiaoBan::focusField(const QString &name, bool select)
{
    // For an unknown name findChild returns null, and focus is left alone.
    auto *edit = findChild<QLineEdit *>(name);
    if (!edit)
        return;
    edit->setFocus();
    if (select)
        edit->selectAll();
}

void TForm_JiaoBan::BitBtn_OKClick()
{
    // The same input object goes to both Check calls and to Store.
    const HandoverInput input{LabeledEdit_BenCiYiLiu->text(), LabeledEdit_TiZou->text(), LabeledEdit_LiuYan->text()};
    // The first check passes false. Once the zero float has been confirmed twice, the check runs
    // again with true, and that run can still refuse.
    HandoverCheck check = ShiftHandover::Check(input, false);
    if (check.outcome == HandoverCheck::Outcome::AskZeroFloat) {
        // Asked twice, the second time with the warning picture.
        if (AskMsg(check.message, 1, 1) != 6 || AskMsg(check.message, 1, 2) != 6) {
            // Declining either question stops here. Focus goes to the field Check named, without
            // selecting its text.
            focusField(check.field, false);
            return;
        }
        check = ShiftHandover::Check(input, true);
    }
    if (check.outcome == HandoverCheck::Outcome::Refused) {
        ShowMsg(check.message);
        // Only a refused amount taken is selected, so it can be retyped at once. Other fields just
        // get focus.
        focusField(check.field, check.field == QStringLiteral("LabeledEdit_TiZou"));
        return;
    }
    // A last confirmation before anything is written. Declining it leaves the dialog open and the
    // focus unchanged.
    if (AskMsg(QString::fromUtf8(HandoverQuestionText), 1, 1) != 6)
        return;
    // A failed store is rolled back and the window stays open.
    if (ShiftHandover::Store(m_figures, input))
        done(ResultOK);
}
