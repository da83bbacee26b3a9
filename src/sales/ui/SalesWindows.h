#pragma once

// Hangs the subsystem's windows on the main window's menus (TForm_Main::Provide).
// Called once by the program before the main window is created.
void RegisterSalesWindows();
