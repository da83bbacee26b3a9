#pragma once

#include <QString>

// The program's start-up sequence: data module, schema check, compaction offer,
// login window, then the main window's message loop. Returns the exit code.
int RunStartUp(const QString &appDir);

// Qt's own texts in Chinese whatever the system's language: its translations (file
// dialogs, buttons) and the default locale (month and day names of the calendar
// pop-ups). Called once at start-up, before any window.
void InstallProgramLanguage();

// Reads the shop's title (系统配置 "软件名称") into SystemTitle and makes it the
// application's title, so that the login window already carries it.
void ApplyShopTitle();
