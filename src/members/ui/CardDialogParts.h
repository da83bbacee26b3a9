#pragma once

#include "MemberCard.h"

#include <functional>

#include <optional>

class QEvent;
class QHBoxLayout;
class QLineEdit;
class QRadioButton;
class QSqlDatabase;
class QWidget;

// Parts the member card dialogs (top-up, stored value, points exchange) share.

// A box of the dialog's form: named, at least minimumWidth wide; a read-only box
// shows the member's data and takes no focus (Tab and Enter pass it by).
QLineEdit *CardDialogBox(QWidget *dialog, const char *objectName, bool readOnly, int minimumWidth);

// The member's sex as the disabled radio buttons "男" and "女" (RadioButton_Man,
// RadioButton_Woman; "男" checked until a member is shown), in one row.
QHBoxLayout *SexRow(QWidget *dialog, QRadioButton **man, QRadioButton **woman);

// Member work where member data lives (in a chain at head office, off the
// window's thread); a failure is said in words (ShowMsg). True when the work ran.
bool RunMemberWorkShowingFailure(const std::function<void(const QSqlDatabase &members)> &work);

// True for a key press of Enter or Return.
bool IsEnterPress(const QEvent *event);

// Enter in a dialog's card box: the member of the trimmed card number, read where
// member data lives. An empty box is answered with "请刷卡！" and a database
// failure with its text; both give looked false. A card without a member gives
// looked true and no member.
struct CardLookUp
{
    bool looked = false;
    std::optional<MemberCard> member;
};
CardLookUp LookUpCardBox(const QLineEdit *cardBox);
