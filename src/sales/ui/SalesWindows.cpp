#include "SalesWindows.h"

#include "Unit_Main.h"

void RegisterSalesWindows()
{
}
