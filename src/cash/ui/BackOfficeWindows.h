#pragma once

// Hangs the back-office windows (cash book, monthly settlement, employees,
// operation log, system settings) on the main window. Called by RegisterCashWindows.
void RegisterBackOfficeWindows();
