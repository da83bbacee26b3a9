#include "MemberWindows.h"

#include "Unit_Main.h"
#include "Unit_POS.h"

void RegisterMemberWindows()
{
}
