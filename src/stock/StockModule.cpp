#include "StockModule.h"
