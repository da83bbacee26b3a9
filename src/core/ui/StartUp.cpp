#include "StartUp.h"

#include "AppGlobals.h"
#include "Installation.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "TiShiMessageSink.h"
#include "UiStyle.h"
#include "Unit_Login.h"
#include "Unit_Main.h"
#include "Unit_ShowInfo.h"

#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

int RunStartUp(const QString &appDir)
{
    QApplication::setFont(ProgramFont());
    // The window title of the whole application.
    QApplication::setApplicationName(QStringLiteral("CorvaneManager"));

    // Qt's own dialogs (the file dialogs of backup and restore) speak Chinese.
    static QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    static TiShiMessageSink sink;
    SetMessageSink(&sink);
    InstallShowInfoWindow();

    EnsureShippedFiles(appDir);
    TMyDataModule dataModule(appDir);
    // A database that must not be opened or replaced: the message said what to do.
    if (!dataModule.DatabaseRefusal().isEmpty())
        return 1;
    // Dates and times are formatted by the program itself ("yyyy-M-d", "H:mm:ss"),
    // so the system's regional settings are left as the user has them.
    try {
        dataModule.CheckSchemaVersion();
    } catch (const std::exception &error) {
        ShowMsgIcon(QString::fromUtf8(error.what()), 2);
    }
    dataModule.CheckCompactSchedule();

    // The login window decides whether the program goes on: its Tag is 1 after a
    // login and -1 when it was closed without one.
    int tag = 0;
    QApplication::setQuitOnLastWindowClosed(false);
    {
        TForm_Login login;
        QEventLoop wait;
        QObject::connect(&login, &TForm_Login::tagChanged, &wait, [&](int value) {
            tag = value;
            wait.quit();
        });
        login.show();
        login.raise();
        login.activateWindow();
        wait.exec();
    }
    if (tag != 1)
        return 0;

    TForm_Main mainWindow;
    // Maximised; the geometry also fills the screen where no window manager maximises.
    mainWindow.setGeometry(QApplication::primaryScreen()->availableGeometry());
    mainWindow.showMaximized();
    QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}
