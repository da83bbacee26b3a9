/*
 * Adds or edits a member category's name, discount and remark. Unless the ID is "-1", the
 * constructor fills the fields from MemberCategories::byId. BitBtn_OKClick checks the name, turns
 * an empty discount into 10 and passes everything to MemberCategories::save, which may refuse with
 * a message and the object name of a box to focus. Only a successful save closes the dialog with
 * ResultOK.
 */
#include "Unit_HuiYuanFenLeiEdit.h"

#include "Database.h"
#include "Logging.h"
#include "MemberCategories.h"
#include "Messages.h"
#include "Utils.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_HuiYuanFenLeiEdit::TForm_HuiYuanFenLeiEdit(const QString &categoryId, QWidget *owner)
    : TForm_DialogTemplate(owner), m_id(categoryId)
{
    setObjectName(QStringLiteral("Form_HuiYuanFenLeiEdit"));
    setWindowTitle(QStringLiteral("会员分类"));

    LabeledEdit_Name = new QLineEdit(this);
    LabeledEdit_Name->setObjectName(QStringLiteral("LabeledEdit_Name"));
    // The discount box starts at 10, which is also the value an emptied box is reset to on save.
    LabeledEdit_ZheKou = new QLineEdit(QStringLiteral("10"), this);
    LabeledEdit_ZheKou->setObjectName(QStringLiteral("LabeledEdit_ZheKou"));
    Memo_BeiZhu = new QPlainTextEdit(this);
    Memo_BeiZhu->setObjectName(QStringLiteral("Memo_BeiZhu"));
    Memo_BeiZhu->setTabChangesFocus(true);
    Memo_BeiZhu->setFixedHeight(70);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("分类名称："), LabeledEdit_Name);
    form->addRow(QStringLiteral("享受折扣："), LabeledEdit_ZheKou);
    form->addRow(QStringLiteral("备注："), Memo_BeiZhu);

    BitBtn_OK = dialogButton("BitBtn_OK", QStringLiteral("确定"), QStyle::SP_DialogApplyButton);
    BitBtn_Close = dialogButton("BitBtn_Close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);
    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_HuiYuanFenLeiEdit::BitBtn_OKClick);
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 12);
    layout->setSpacing(14);
    layout->addLayout(form);
    layout->addLayout(buttonRow({BitBtn_OK, BitBtn_Close}));
    resize(340, 240);

    // For "-1" nothing is read and the fields keep their defaults. An ID that matches no category
    // also leaves them as they are, because byId then returns nothing.
    if (m_id != QStringLiteral("-1")) {
        try {
            if (const auto category = MemberCategories::byId(Db::connection(), m_id)) {
                LabeledEdit_Name->setText(category->Name);
                // The stored discount is converted to a number and shown as FormatNumber writes
                // it, not as it was stored.
                LabeledEdit_ZheKou->setText(FormatNumber(category->ZheKou.toDouble()));
                Memo_BeiZhu->setPlainText(category->BeiZhu);
            }
        } catch (const DbError &error) {
            qCWarning(lcMembers).noquote() << "reading a member category:" << error.text();
            ShowMsg(error.text());
        }
    }
}

void TForm_HuiYuanFenLeiEdit::BitBtn_OKClick()
{
    if (LabeledEdit_Name->text().trimmed().isEmpty()) {
        ShowMsg(QString::fromUtf8(CategoryNameEmptyText));
        LabeledEdit_Name->setFocus();
        return;
    }
    // An emptied discount is saved as 10 rather than refused; any other text goes to save without
    // a check here.
    if (LabeledEdit_ZheKou->text().trimmed().isEmpty())
        LabeledEdit_ZheKou->setText(QStringLiteral("10"));
    try {
        const CategoryWrite result = MemberCategories::save(Db::connection(), m_id, LabeledEdit_Name->text(),
                                                            LabeledEdit_ZheKou->text(), Memo_BeiZhu->toPlainText());
        // A refusal names the box to focus by its object name. An empty name, or one that matches
        // no QLineEdit child of this dialog, leaves focus where it is. Either way the dialog stays
        // open.
        if (!result) {
            ShowMsg(result.refusal);
            if (auto *box = findChild<QLineEdit *>(result.focus); box && !result.focus.isEmpty()) {
                box->setFocus();
                box->selectAll();
            }
            return;
        }
    } catch (const DbError &error) {
        // Nothing is saved and the dialog stays open.
        qCWarning(lcMembers).noquote() << "saving a member category:" << error.text();
        return;
    }
    // This is reached only after save succeeded, so callers such as the member list reload their
    // tree only then.
    done(ResultOK);
}
