#pragma once

// Hangs the shift and account windows on the main window (TForm_Main::Provide, hooks).
// Called once by the program before the main window is created.
void RegisterCashWindows();
