/*
 * Returns whether the user holds the right; otherwise shows the no-right message.
 */
#include "PermissionCheck.h"

#include "Messages.h"
#include "Users.h"

bool RequirePermission(int code)
{
    if (HasPermission(code))
        return true;
    ShowMsg(QString::fromUtf8(NoRightText));
    return false;
}
