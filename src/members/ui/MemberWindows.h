#pragma once

// Hangs the member windows on the main window (TForm_Main::Provide, hooks).
// Called once by the program before the main window is created.
void RegisterMemberWindows();
