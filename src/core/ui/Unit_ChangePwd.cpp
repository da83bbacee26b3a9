/*
 * Runs the change-password dialog: three masked boxes for old, new and repeated password, whose
 * texts BitBtn_OKClick hands to ChangeCurrentUserPassword; the result's message is always shown,
 * and its flags decide whether the dialog closes or which box the user goes back to.
 */
#include "Unit_ChangePwd.h"

#include "Database.h"
#include "Logging.h"
#include "Messages.h"
#include "Users.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QLineEdit *makePasswordEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(180);
    return edit;
}

} // namespace

TForm_ChangePwd::TForm_ChangePwd(QWidget *owner)
    : TForm_DialogTemplate(owner)
{
    setObjectName(QStringLiteral("Form_ChangePwd"));
    setWindowTitle(QStringLiteral("修改密码"));
    // The dialog stays above other windows while it is open.
    setWindowFlag(Qt::WindowStaysOnTopHint);

    LabeledEdit_OldPwd = makePasswordEdit(this, QStringLiteral("LabeledEdit_OldPwd"));
    LabeledEdit_NewPwd = makePasswordEdit(this, QStringLiteral("LabeledEdit_NewPwd"));
    LabeledEdit_NewPwd2 = makePasswordEdit(this, QStringLiteral("LabeledEdit_NewPwd2"));

    BitBtn_OK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"), this);
    BitBtn_OK->setObjectName(QStringLiteral("BitBtn_OK"));
    BitBtn_Close = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("关闭"), this);
    BitBtn_Close->setObjectName(QStringLiteral("BitBtn_Close"));
    for (QPushButton *button : {BitBtn_OK, BitBtn_Close}) {
        // Without auto-default, Enter in a box does not press 确定 by itself; eventFilter decides
        // what Enter does.
        button->setAutoDefault(false);
        button->setMinimumSize(84, 28);
    }

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(12);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("旧密码："), LabeledEdit_OldPwd);
    form->addRow(QStringLiteral("新密码："), LabeledEdit_NewPwd);
    form->addRow(QStringLiteral("新密码确认："), LabeledEdit_NewPwd2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn_OK);
    buttons->addSpacing(12);
    buttons->addWidget(BitBtn_Close);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 18);
    layout->setSpacing(18);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(330, 200);

    connect(BitBtn_OK, &QPushButton::clicked, this, &TForm_ChangePwd::BitBtn_OKClick);
    // 关闭 ends the dialog with ResultClose without changing anything.
    connect(BitBtn_Close, &QPushButton::clicked, this, [this] { done(ResultClose); });
    LabeledEdit_OldPwd->setFocus();
}

void TForm_ChangePwd::BitBtn_OKClick()
{
    ChangePasswordResult result;
    // A database error is logged and shown, and leaves the dialog open with every box as typed.
    try {
        result = ChangeCurrentUserPassword(LabeledEdit_OldPwd->text(), LabeledEdit_NewPwd->text(),
                                           LabeledEdit_NewPwd2->text());
    } catch (const DbError &error) {
        qCWarning(lcUi).noquote() << "changing the password failed:" << error.text();
        ShowMsg(error.text());
        return;
    }
    // The message is shown whether or not the change worked.
    ShowMsg(result.message);
    if (result.ok) {
        done(ResultOK);
        return;
    }
    // clearNew sends the user back to retype both new boxes; otherwise the old password is
    // selected so the next keystroke replaces it.
    if (result.clearNew) {
        LabeledEdit_NewPwd->clear();
        LabeledEdit_NewPwd2->clear();
        LabeledEdit_NewPwd->setFocus();
    } else {
        LabeledEdit_OldPwd->selectAll();
        LabeledEdit_OldPwd->setFocus();
    }
}

bool TForm_ChangePwd::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the last box confirms; in the others it moves on (the template).
    if (watched == LabeledEdit_NewPwd2 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Masking out KeypadModifier lets the keypad's Enter count like Return, while Shift, Ctrl
        // or Alt with Enter fall through to the template.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            BitBtn_OKClick();
            // Returning true consumes the key, so the template's move-on handling never sees it.
            return true;
        }
    }
    return TForm_DialogTemplate::eventFilter(watched, event);
}
