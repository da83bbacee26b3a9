#include "MemberWindows.h"

#include "StoredValueWindows.h"

#include "Unit_Main.h"
#include "Unit_POS.h"

void RegisterMemberWindows()
{
    RegisterStoredValueWindows();
}
