#include "MemberSpreadsheetsMenu.h"

#include "Database.h"
#include "Logging.h"
#include "MemberSpreadsheets.h"
#include "Messages.h"
#include "Unit_Main.h"
#include "WorkerProgress.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

std::function<QString(QWidget *, const QString &)> &memberTemplateFileChooser()
{
    static std::function<QString(QWidget *, const QString &)> chooser = [](QWidget *owner, const QString &proposed) {
        QFileDialog dialog(owner, QStringLiteral("导出会员模版"), QDir::home().filePath(proposed),
                           QStringLiteral("Excel (*.xlsx)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("xlsx"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    return chooser;
}

std::function<QString(QWidget *)> &memberImportFileChooser()
{
    static std::function<QString(QWidget *)> chooser = [](QWidget *owner) {
        QFileDialog dialog(owner, QStringLiteral("导入会员信息"), QDir::homePath(),
                           QStringLiteral("Excel (*.xlsx *.xls)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    return chooser;
}

void RegisterMemberSpreadsheetMenus()
{
    TForm_Main::Provide(QStringLiteral("MenuItem_ExportMemberTemplate"), [](TForm_Main *main) {
        if (MemberCategoryList().isEmpty()
            && AskMsg(QStringLiteral("最好先初始化会员分类等基本信息然后再导出模版。"), 1, 2) == 7)
            return;
        const QString file = memberTemplateFileChooser()(main, QStringLiteral("会员信息导入模板.xlsx"));
        if (file.isEmpty())
            return;
        QString failure;
        if (PrepareMemberTemplate(file, &failure) != 1) {
            qCWarning(lcMembers).noquote() << "member template:" << failure;
            ShowMsg(QStringLiteral("会员模版导出失败！"));
            return;
        }
        ShowMsg(QStringLiteral("会员模版导出成功！"));
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    });

    // "导入会员信息": the rows are imported on a worker thread behind a progress
    // dialog whose "取消" undoes the whole file. The results go to a new
    // workbook beside the one read (which is never written): the user is told
    // where, and on any failure it is opened so that the result column shows
    // (or the user is told why the workbook could not be read).
    TForm_Main::Provide(QStringLiteral("MenuItem_ImportMembers"), [](TForm_Main *main) {
        const QString file = memberImportFileChooser()(main);
        if (file.isEmpty())
            return;
        QString reason;
        QString results;
        int result = -1;
        try {
            // Everything the import reads from the program is taken here; the
            // rows are written on a worker thread with its own connection.
            const Db::ConnectionSpec shop = Db::localDatabaseSpec();
            MemberImportSettings settings = MemberImportSettings::current();
            WorkerProgress progress;
            settings.progress = [&progress](int done, int total) { return progress.report(done, total); };
            RunWithProgress(main, QStringLiteral("导入会员信息"), QStringLiteral("正在导入会员信息……"), progress, [&] {
                const Db::ThreadConnection connection(shop);
                result = ImportMembers(connection.database(), file, settings, &reason, &results);
            });
        } catch (const DbError &error) {
            reason = error.text();
        }
        // Stopped by the user: the whole file was undone and its workbook left as it was.
        if (result == 0) {
            ShowMsg(QStringLiteral("已取消导入，没有导入任何会员信息。"));
            return;
        }
        if (result < 0) {
            ShowMsgIcon(QStringLiteral("导入会员信息失败！") + reason, 2);
            return;
        }
        // The members are in even when their results could not be written (reason says so).
        const QString where = results.isEmpty() ? QStringLiteral("\n") + reason
                                                : QStringLiteral("\n导入结果已写入：") + QDir::toNativeSeparators(results);
        if (result == 1) {
            ShowMsg(QStringLiteral("导入会员信息成功！") + where);
            return;
        }
        ShowMsg(QStringLiteral("导入会员信息失败！") + where);
        if (!results.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(results));
    });
}
