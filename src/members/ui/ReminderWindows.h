#pragma once

// Hangs the daily reminder and the text-message windows on the main window: the
// reminder check at the main window's first activation and the menu items
// "祝福短信" and "广告短信". Called once by the program before the main window is
// created.
void RegisterReminderWindows();
