#pragma once

#include "MemberRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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
// The same workbook with rows (texts of the columns in order) from row 2 on.
int WriteMemberWorkbook(const QString &path, const QList<QStringList> &rows, QString *failure = nullptr);

// What an import needs from the program: who issues the cards, the default
// card password and who hears of the progress. Taken on the GUI thread
// (current), so that the import itself runs on any thread.
struct MemberImportSettings
{
    IssueContext issuer;
    QString defaultPassword;
    // Told (0, 0) every few hundred rows while the workbook is read, the rows
    // read (done 0) and then after every row; false stops the import there.
    // Empty: runs to the end.
    std::function<bool(int done, int total)> progress;

    // The application's current user, store, clock and default card password.
    static MemberImportSettings current();
};

// Said after the rows were imported when their results could not be written.
inline constexpr auto ResultsNotWrittenText = "导入结果未能写入工作簿：";

// Imports the members of the sheet "会员信息" of a workbook, .xlsx or .xls (told
// by the file's content, not its name), one write per row (a failed row leaves
// nothing), from row 2 until the first row without a name, and writes the
// results, "导入成功" or "导入失败" and why, on every row into a new workbook
// "<name>_导入结果.xlsx" beside it (replaced when it exists): the workbook read
// is never written. 1 when every row
// was imported (also when there was none), n + 1 when n rows failed, -1 when the workbook could not be read
// (message then says why: not a workbook, no sheet "会员信息", too large …).
// resultFile gets the workbook holding the results; when they could not be
// written it stays empty and message says so (ResultsNotWrittenText + why).
// 0 when progress stopped it: then no member of the file stays imported and
// no results are written (the workbook is as it was). db is the calling
// thread's connection to the shop database.
int ImportMembers(const QSqlDatabase &db, const QString &path, const MemberImportSettings &settings,
                  QString *message = nullptr, QString *resultFile = nullptr);
// The same on the GUI thread's connection with the current settings.
int ImportMembers(const QString &path, QString *message = nullptr, QString *resultFile = nullptr);
