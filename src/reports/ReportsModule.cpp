#include "ReportsModule.h"
