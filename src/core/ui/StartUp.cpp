#include "StartUp.h"

#include "AppGlobals.h"
#include "Installation.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "TiShiMessageSink.h"
#include "UiStyle.h"
#include "Unit_ShowInfo.h"

#include <QApplication>

int RunStartUp(const QString &appDir)
{
    QApplication::setApplicationDisplayName(QString());
    QApplication::setFont(ProgramFont());
    // The window title of the whole application.
    QApplication::setApplicationName(QStringLiteral("CorvaneManager"));

    static TiShiMessageSink sink;
    SetMessageSink(&sink);
    InstallShowInfoWindow();

    EnsureShippedFiles(appDir);
    TMyDataModule dataModule(appDir);
    // Dates and times are formatted by the program itself ("yyyy-M-d", "H:mm:ss"),
    // so the system's regional settings are left as the user has them.
    try {
        dataModule.CheckSchemaVersion();
    } catch (const std::exception &error) {
        ShowMsgIcon(QString::fromUtf8(error.what()), 2);
    }
    dataModule.CheckCompactSchedule();

    return 0;
}
