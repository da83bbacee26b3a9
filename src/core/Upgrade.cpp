#include "Schema.h"

// Placeholder: the upgrade lands with its own change.
void UpgradeDatabase(int)
{
}
