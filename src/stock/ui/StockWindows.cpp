#include "StockWindows.h"

#include "Unit_Main.h"

void RegisterStockWindows()
{
}
