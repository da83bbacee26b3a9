#include "CashModule.h"
