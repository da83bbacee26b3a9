#include "CashWindows.h"

#include "Unit_Main.h"

void RegisterCashWindows()
{
}
