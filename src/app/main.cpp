#include "AdminCommands.h"
#include "CashWindows.h"
#include "GridReport.h"
#include "ChainWindows.h"
#include "GuardedApplication.h"
#include "Installation.h"
#include "Logging.h"
#include "MemberWindows.h"
#include "OrdersWindows.h"
#include "SalesWindows.h"
#include "StartUp.h"
#include "StockWindows.h"
#include "Unit_Main.h"

#include <QCoreApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Every message from here on carries its time, level and category; the log file
    // is opened once the data folder is this program's.
    Logging::Install();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    {
        QCoreApplication console(argc, argv);
        const int adminResult = RunAdminCommand(arguments);
        if (adminResult >= 0)
            return adminResult;
    }

    GuardedApplication app(argc, argv);
    // The installed desktop entry: the desktop shows its name and icon for the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.corvane.Manager"));
    // The title the windows carry until the main window sets the shop's own.
    QApplication::setApplicationDisplayName(TForm_Main::StartUpTitle());
    QApplication::setWindowIcon(TForm_Main::ApplicationIcon());
    TForm_Main::hooks().exportGrid = [](QWidget *owner, DataGrid *grid) {
        ExportGridToExcel(owner, grid, QStringLiteral("导出数据"));
    };
    RegisterStockWindows();
    RegisterSalesWindows();
    RegisterCashWindows();
    RegisterMemberWindows();
    RegisterOrdersWindows();
    RegisterChainWindows();
    return RunStartUp(ResolveAppDir(DataDirArgument(arguments)));
}
