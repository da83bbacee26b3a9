#pragma once

// Hangs the daily reminder and the text-message windows on the main window: the
// reminder check at the main window's first activation and the menu items
// "祝福短信" and "广告短信"; also the SMS gateway test of the settings window. Called once by the program before the main window is
// created.
void RegisterReminderWindows();

// Gives the settings window's "测试" of the SMS gateway its balance query.
void RegisterSmsGatewayTest();
