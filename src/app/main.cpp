#include "AdminCommands.h"
#include "CashWindows.h"
#include "ChainWindows.h"
#include "GuardedApplication.h"
#include "Installation.h"
#include "SalesWindows.h"
#include "StartUp.h"
#include "StockWindows.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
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
    RegisterStockWindows();
    RegisterSalesWindows();
    RegisterCashWindows();
    RegisterChainWindows();
    return RunStartUp(ResolveAppDir(DataDirArgument(arguments)));
}
