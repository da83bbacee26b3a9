#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// The main window's "导出会员模版" (asks when no member categories exist yet,
// lets the user choose the file, writes the template there and opens it) and
// "导入会员信息" (imports a chosen workbook off the window's thread, with progress
// and "取消", and shows the rows' results).
void RegisterMemberSpreadsheetMenus();

// The file chooser of the template export (replaceable in tests); empty when cancelled.
std::function<QString(QWidget *owner, const QString &proposed)> &memberTemplateFileChooser();
// The file chooser of the import (replaceable in tests); empty when cancelled.
std::function<QString(QWidget *owner)> &memberImportFileChooser();
