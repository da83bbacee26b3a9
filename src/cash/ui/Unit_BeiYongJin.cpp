/*
 * Petty-cash dialog that opens a shift. On first show it asks PettyCash::Begin for the starting
 * figures and picks one of two modes. In first-use mode the declared float is typed and copied
 * into the actual float. Otherwise the declared float is fixed and only the actual float can be
 * edited. On OK the three field texts go to PettyCash::OpenShift. A refusal is shown and focus
 * moves to the field it names, when that field can take focus. Database errors are logged and
 * shown, and the dialog stays open.
 */
#include "Unit_BeiYongJin.h"

#include "AmountKeyFilter.h"
#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "PettyCash.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TForm_BeiYongJin::TForm_BeiYongJin(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_BeiYongJin"));
    setWindowTitle(QStringLiteral("备用金"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    const auto makeEdit = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMinimumWidth(200);
        return edit;
    };
    LabeledEdit_YiLiuJinE = makeEdit(QStringLiteral("LabeledEdit_YiLiuJinE"));
    LabeledEdit_ShiJiJinE = makeEdit(QStringLiteral("LabeledEdit_ShiJiJinE"));
    LabeledEdit_BeiZhu = makeEdit(QStringLiteral("LabeledEdit_BeiZhu"));
    LabeledEdit_YiLiuJinE->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabeledEdit_ShiJiJinE->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only the actual-float field gets the amount key filter. In first-use mode that field is
    // read-only and is filled from the declared float.
    AmountKeyFilter::install(LabeledEdit_ShiJiJinE);

    BitBtn_OK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"), this);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    BitBtn_Cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("取消"), this);
    BitBtn_Cancel->setObjectName(QStringLiteral("BitBtn_Cancel"));
    for (QPushButton *button : {BitBtn_OK, BitBtn_Cancel}) {
        button->setAutoDefault(true);   // Enter on a focused button presses it
        button->setMinimumSize(84, 30);
    }

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(12);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("上一班遗留备用金："), LabeledEdit_YiLiuJinE);
    form->addRow(QStringLiteral("实际遗留备用金："), LabeledEdit_ShiJiJinE);
    form->addRow(QStringLiteral("备注信息："), LabeledEdit_BeiZhu);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn_OK);
    buttons->addSpacing(12);
    buttons->addWidget(BitBtn_Cancel);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 18);
    layout->setSpacing(20);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(400, 210);

    // First use: the declared float is typed and the actual float follows it.
    connect(LabeledEdit_YiLiuJinE, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The read-only test limits the copying to first-use mode. FormShow sets the modes before
        // it fills the fields, so setText on the fixed declared float never overwrites the actual
        // float.
        if (!LabeledEdit_YiLiuJinE->isReadOnly())
            LabeledEdit_ShiJiJinE->setText(text);
    });
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_BeiYongJin::BitBtn_OKClick);
    connect(BitBtn_Cancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
}

void TForm_BeiYongJin::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // showEvent runs on every show. The flag loads the figures only the first time, so values
    // already typed survive a re-show.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_BeiYongJin::setEditable(QLineEdit *edit, bool editable)
{
    edit->setReadOnly(!editable);
    edit->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);   // read-only fields are skipped by Tab
    QPalette colours = edit->palette();
    // Read-only fields take the dialog's button colour as background, so they stand apart from the
    // editable one.
    colours.setColor(QPalette::Base, editable ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
    edit->setPalette(colours);
}

void TForm_BeiYongJin::FormShow()
{
    PettyCash::Start start;
    // If Begin throws, start keeps its default-constructed value, and the mode chosen below
    // follows whatever that holds.
    try {
        start = PettyCash::Begin();
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "reading the last shift:" << error.text();
        ShowMsg(error.text());
    }
    m_firstUse = start.firstUse;
    if (m_firstUse) {
        setEditable(LabeledEdit_YiLiuJinE, true);
        setEditable(LabeledEdit_ShiJiJinE, false);
        LabeledEdit_YiLiuJinE->clear();
        LabeledEdit_ShiJiJinE->clear();
        LabeledEdit_BeiZhu->setText(start.BeiZhu);
        LabeledEdit_YiLiuJinE->setFocus();
        return;
    }
    setEditable(LabeledEdit_YiLiuJinE, false);
    setEditable(LabeledEdit_ShiJiJinE, true);
    LabeledEdit_YiLiuJinE->setText(start.YiLiuJinE);
    LabeledEdit_ShiJiJinE->setText(start.ShiJiJinE);
    LabeledEdit_ShiJiJinE->setFocus();
    // The suggested amount is selected, so typing replaces it at once.
    LabeledEdit_ShiJiJinE->selectAll();
}

void TForm_BeiYongJin::BitBtn_OKClick()
{
    PettyCash::Result result;
    try {
        // The amounts go as raw text. Any refusal comes back in result.refusal, together with the
        // field it concerns.
        result = PettyCash::OpenShift(
            {LabeledEdit_YiLiuJinE->text(), LabeledEdit_ShiJiJinE->text(), LabeledEdit_BeiZhu->text()});
    } catch (const DbError &error) {
        qCWarning(lcCash).noquote() << "opening the shift:" << error.text();
        ShowMsg(error.text());
        // On a database error the dialog stays open, so the cashier can try again.
        return;
    }
    if (result.opened) {
        done(ResultOK);
        return;
    }
    ShowMsg(result.refusal);
    QLineEdit *field = nullptr;
    switch (result.field) {
    case PettyCash::Field::YiLiuJinE:
        field = LabeledEdit_YiLiuJinE;
        break;
    case PettyCash::Field::ShiJiJinE:
        field = LabeledEdit_ShiJiJinE;
        break;
    case PettyCash::Field::BeiZhu:
        field = LabeledEdit_BeiZhu;
        break;
    case PettyCash::Field::None:
        break;
    }
    // The focus-policy test skips a field that setEditable made read-only. For example, a refusal
    // about the declared float outside first-use mode leaves focus where it was.
    if (field && field->focusPolicy() != Qt::NoFocus) {
        field->setFocus();
        field->selectAll();
    }
}
