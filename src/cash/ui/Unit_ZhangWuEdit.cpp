/*
 * A dialog for one cash-book entry: a name combo listing AccountBook's names, an income/expense
 * choice, an amount, a time and a note. With a non-negative id, the constructor fills the fields
 * from AccountBook::Load and OK updates that entry. Otherwise OK adds a new entry and can keep the
 * dialog open for more. AccountBook decides whether an entry is accepted and returns a refusal
 * text when it is not.
 */
#include "Unit_ZhangWuEdit.h"

#include "AccountBook.h"
#include "AmountKeyFilter.h"
#include "Clock.h"
#include "Database.h"
#include "Messages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TForm_ZhangWuEdit::TForm_ZhangWuEdit(QWidget *owner, qint64 id)
    : TForm_DialogTemplate(owner), m_id(id)
{
    setObjectName(QStringLiteral("Form_ZhangWuEdit"));
    setWindowTitle(QStringLiteral("编辑账务信息"));

    ComboBox_Name = new QComboBox(this);
    ComboBox_Name->setObjectName(QStringLiteral("ComboBox_Name"));
    // The combo is editable so any name can be typed, and NoInsert keeps typed text out of the
    // list, which only loadNames fills.
    ComboBox_Name->setEditable(true);
    ComboBox_Name->setInsertPolicy(QComboBox::NoInsert);
    RadioButton_ShouRu = new QRadioButton(AccountBook::Income, this);
    RadioButton_ShouRu->setObjectName(QStringLiteral("RadioButton_ShouRu"));
    RadioButton_ZhiChu = new QRadioButton(AccountBook::Expense, this);
    RadioButton_ZhiChu->setObjectName(QStringLiteral("RadioButton_ZhiChu"));
    // The group keeps the two radio buttons exclusive; income is checked by default.
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(RadioButton_ShouRu);
    kinds->addButton(RadioButton_ZhiChu);
    RadioButton_ShouRu->setChecked(true);
    LabeledEdit_JinE = new QLineEdit(QStringLiteral("0"), this);
    LabeledEdit_JinE->setObjectName(QStringLiteral("LabeledEdit_JinE"));
    // The amount is kept as text, starts at 0, and its keystrokes go through AmountKeyFilter.
    AmountKeyFilter::install(LabeledEdit_JinE);
    DateTimePicker_FaSheng = new QDateTimeEdit(this);
    DateTimePicker_FaSheng->setObjectName(QStringLiteral("DateTimePicker_FaSheng"));
    DateTimePicker_FaSheng->setCalendarPopup(true);
    DateTimePicker_FaSheng->setDisplayFormat(QStringLiteral("yyyy-M-d H:mm:ss"));
    DateTimePicker_FaSheng->setDateTime(Clock::now());
    Memo_BeiZhu = new QPlainTextEdit(this);
    Memo_BeiZhu->setObjectName(QStringLiteral("Memo_BeiZhu"));
    Memo_BeiZhu->setFixedHeight(70);
    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogOkButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);

    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(RadioButton_ShouRu);
    kindRow->addWidget(RadioButton_ZhiChu);
    kindRow->addStretch();
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("名称："), ComboBox_Name);
    form->addRow(QStringLiteral("类别："), kindRow);
    form->addRow(QStringLiteral("金额："), LabeledEdit_JinE);
    form->addRow(QStringLiteral("发生时间："), DateTimePicker_FaSheng);
    form->addRow(QStringLiteral("备注："), Memo_BeiZhu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addLayout(form);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Close}));
    resize(400, 320);

    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_ZhangWuEdit::BitBtn_OKClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });

    // A database error while loading is shown, and the dialog still opens with whatever fields
    // were set before the error.
    try {
        loadNames();
        if (m_id >= 0) {
            // If Load finds nothing, the fields keep their defaults.
            if (const auto entry = AccountBook::Load(m_id)) {
                ComboBox_Name->setEditText(entry->Name);
                (entry->LeiBie == AccountBook::Income ? RadioButton_ShouRu : RadioButton_ZhiChu)->setChecked(true);
                LabeledEdit_JinE->setText(entry->JinE);
                // An invalid stored time leaves the picker at the current time.
                if (entry->FaShengDt.isValid())
                    DateTimePicker_FaSheng->setDateTime(entry->FaShengDt);
                Memo_BeiZhu->setPlainText(entry->BeiZhu);
            }
        }
    } catch (const DbError &error) {
        ShowMsg(error.text());
    }
}

void TForm_ZhangWuEdit::loadNames()
{
    // The typed text is read before clear(), which would wipe it. It is put back after index -1
    // leaves no list item selected.
    const QString typed = ComboBox_Name->currentText();
    ComboBox_Name->clear();
    ComboBox_Name->addItems(AccountBook::Names());
    ComboBox_Name->setCurrentIndex(-1);
    ComboBox_Name->setEditText(typed);
}

void TForm_ZhangWuEdit::showEvent(QShowEvent *event)
{
    TForm_DialogTemplate::showEvent(event);
    // Focus is set after the base class shows the dialog, so it lands on the name.
    ComboBox_Name->setFocus();
}

void TForm_ZhangWuEdit::BitBtn_OKClick()
{
    AccountBook::Entry entry;
    entry.ID = m_id;
    entry.Name = ComboBox_Name->currentText();
    entry.JinE = LabeledEdit_JinE->text();
    entry.LeiBie = RadioButton_ShouRu->isChecked() ? AccountBook::Income : AccountBook::Expense;
    entry.FaShengDt = DateTimePicker_FaSheng->dateTime();
    entry.BeiZhu = Memo_BeiZhu->toPlainText();
    // A non-negative id updates and any other id adds; an empty result means success.
    const QString refusal = m_id >= 0 ? AccountBook::Update(entry) : AccountBook::Add(entry);
    if (!refusal.isEmpty()) {
        ShowMsg(refusal);
        // Focus goes to the first blank field, name before amount, judged after trimming. For
        // example, a name of two spaces takes focus even if the amount is blank too; if neither is
        // blank, focus stays where it was.
        if (entry.Name.trimmed().isEmpty())
            ComboBox_Name->setFocus();
        else if (entry.JinE.trimmed().isEmpty())
            LabeledEdit_JinE->setFocus();
        return;
    }
    // An edit always closes with ResultOK; an add closes unless AskMsg returns 6.
    if (m_id >= 0 || AskMsg(QStringLiteral("添加成功，是否继续添加？"), 1, 1) != 6) {
        done(ResultOK);
        return;
    }
    // To keep adding, name, note and amount are reset while kind and time stay. The names are
    // reloaded so a just-added name appears, and a reload error is shown without closing.
    ComboBox_Name->setEditText(QString());
    Memo_BeiZhu->clear();
    LabeledEdit_JinE->setText(QStringLiteral("0"));
    try {
        loadNames();
    } catch (const DbError &error) {
        ShowMsg(error.text());
    }
    ComboBox_Name->setFocus();
}
