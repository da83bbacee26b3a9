/*
 * Builds the widgets and the card lookup that the member card dialogs share. Each widget is
 * parented to the dialog passed in, and database work runs through RunOnMemberConnection, with any
 * failure shown to the user.
 */
#include "CardDialogParts.h"

#include "Database.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "TopUp.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

QLineEdit *CardDialogBox(QWidget *dialog, const char *objectName, bool readOnly, int minimumWidth)
{
    auto *box = new QLineEdit(dialog);
    box->setObjectName(QLatin1String(objectName));
    box->setReadOnly(readOnly);
    box->setMinimumWidth(minimumWidth);
    if (readOnly)
        box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QHBoxLayout *SexRow(QWidget *dialog, QRadioButton **man, QRadioButton **woman)
{
    *man = new QRadioButton(QStringLiteral("男"), dialog);
    (*man)->setObjectName(QStringLiteral("RadioButton_Man"));
    *woman = new QRadioButton(QStringLiteral("女"), dialog);
    (*woman)->setObjectName(QStringLiteral("RadioButton_Woman"));
    (*man)->setChecked(true);
    // The layout has no parent: the caller adds it to its own layout, which then owns it.
    auto *row = new QHBoxLayout;
    for (QRadioButton *sex : {*man, *woman}) {
        sex->setEnabled(false);
        row->addWidget(sex);
    }
    row->addStretch();
    return row;
}

bool IsEnterPress(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

CardLookUp LookUpCardBox(const QLineEdit *cardBox)
{
    CardLookUp result;
    const QString card = cardBox->text().trimmed();
    // A box that is empty or holds only blanks opens no connection, and looked stays false.
    if (card.isEmpty()) {
        ShowMsg(QString::fromUtf8(SwipeCardText));
        return result;
    }
    // A database failure or a stored amount that is no number is said in words.
    if (!RunMemberWorkShowingFailure([&](const QSqlDatabase &members) {
            result.member = FindMemberCard(members, card);
            result.looked = true;
        }))
        result = CardLookUp();
    return result;
}

bool RunMemberWorkShowingFailure(const std::function<void(const QSqlDatabase &members)> &work)
{
    const QString failure = RunOnMemberConnection(work);
    // An empty failure text means the work ran; any other text is shown and reported as false.
    if (!failure.isEmpty())
        ShowMsg(failure);
    return failure.isEmpty();
}
