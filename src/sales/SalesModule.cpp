#include "SalesModule.h"
