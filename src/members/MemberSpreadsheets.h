#pragma once

#include <QString>

// The member workbook: a template the shop fills with its customers.

// "[ID]Name" of every member category except the root, joined with ","; empty
// when there are none or the statement fails.
QString MemberCategoryList();

// The category ID of a cell "[12]Gold" ("12"); "-1" for an empty cell, empty
// for a text without "]".
QString CategoryIdFromCell(const QString &text);

// Writes the member import workbook at path: the sheet "会员信息" with its
// headings, drop-down lists on the category, sex and calendar columns (the
// categories come from a hidden sheet, so a long list is never cut), and the
// text format "@" on the card number, mobile and telephone columns so that
// leading zeros stay. The file is written beside path and renamed into place.
// 1 on success, -1 otherwise (failure then holds the reason).
int PrepareMemberTemplate(const QString &path, QString *failure = nullptr);
