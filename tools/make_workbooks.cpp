// Writes the two workbooks that ship in Files/Excel: the base workbook of list
// exports (one empty sheet) and the member import workbook (the member sheet
// with its headings and lists, over a new shop's empty category list). Run by
// the build: make_workbooks <output folder>.

#include "AppGlobals.h"
#include "Database.h"
#include "MemberSpreadsheets.h"
#include "Schema.h"
#include "XlsxExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: make_workbooks <output folder>\n");
        return 2;
    }
    const QDir out(arguments.at(1));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "make_workbooks: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    QString failure;
    if (WriteGridXlsx(GridSheet(), out.filePath(QStringLiteral("MoBan.xlsx")), {}, &failure) != GridSheetResult::Written) {
        std::fprintf(stderr, "make_workbooks: %s\n", qPrintable(failure));
        return 1;
    }
    QTemporaryDir shop;
    try {
        App().DatabasePath = shop.filePath(QStringLiteral("Corvane.db"));
        CreateDatabase(App().DatabasePath);
        if (WriteMemberWorkbook(out.filePath(QStringLiteral("会员信息导入模板.xlsx")), {}, &failure) != 1) {
            std::fprintf(stderr, "make_workbooks: %s\n", qPrintable(failure));
            return 1;
        }
        Db::closeAll();
        // Shipped files: readable by everyone like the rest of the installation.
        for (const QString &name : {QStringLiteral("MoBan.xlsx"), QStringLiteral("会员信息导入模板.xlsx")})
            QFile::setPermissions(out.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                          | QFile::ReadOther);
    } catch (const DbError &error) {
        std::fprintf(stderr, "make_workbooks: %s\n", qPrintable(error.text()));
        return 1;
    }
    return 0;
}
