#pragma once

// Hangs the order windows on the main window (TForm_Main::Provide) and fills the
// payment dialog's deposit hook. Called once by the program before the main
// window is created.
void RegisterOrdersWindows();
