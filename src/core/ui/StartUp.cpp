#include "StartUp.h"

#include "AppGlobals.h"
#include "DataFolderLock.h"
#include "Database.h"
#include "Installation.h"
#include "Logging.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "SystemSettings.h"
#include "TiShiMessageSink.h"
#include "UiStyle.h"
#include "Unit_Login.h"
#include "Unit_Main.h"
#include "Unit_ShowInfo.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

namespace {

// How long a program started anew by its predecessor (re-login, restore) waits
// for that one to end and let go of the data folder.
constexpr std::chrono::seconds PredecessorWait{60};

// Takes the data folder for this program; false (after saying why) when another
// running program has it.
bool lockDataFolder(DataFolderLock &folderLock)
{
    const qint64 predecessor = qEnvironmentVariable(RestartedFromVariable).toLongLong();
    qunsetenv(RestartedFromVariable);
    DataFolderLock::Result locked = folderLock.lock();
    if (locked == DataFolderLock::Result::InUse && predecessor > 0 && folderLock.holder() == predecessor)
        locked = folderLock.lock(PredecessorWait);
    if (locked == DataFolderLock::Result::Unavailable) {
        // Nothing can be written there: opening the database says so in its own words.
        qCWarning(lcUi).noquote() << "locking the data folder:" << folderLock.lockFilePath();
        return true;
    }
    if (locked == DataFolderLock::Result::Locked)
        return true;
    const QString folder = QDir::toNativeSeparators(folderLock.folder());
    qCCritical(lcCore).noquote() << "the program is already running on the data folder" << folder << "(process"
                                 << QString::number(folderLock.holder()) + QLatin1Char(')');
    MsgBoxLines({QStringLiteral("程序已经在运行，不能再次启动。"),
                 QStringLiteral("数据文件夹 %1 正由另一个程序（进程号 %2）使用。").arg(folder).arg(folderLock.holder())},
                0, 2);
    return false;
}

} // namespace

void InstallProgramLanguage()
{
    // Qt's own dialogs (the file dialogs of backup and restore) speak Chinese.
    static QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    // So do the names of months and days in the calendar pop-ups, also where the
    // system speaks no Chinese (a till started by a service under LANG=C). The
    // program formats its dates and numbers itself, with fixed formats.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void ApplyShopTitle()
{
    try {
        App().SystemTitle = SystemSettings::Title();
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "reading the shop title:" << QString::fromUtf8(error.what());
    }
    QApplication::setApplicationDisplayName(App().SystemTitle);
}

int RunStartUp(const QString &appDir)
{
    QApplication::setFont(ProgramFont());
    // The window title of the whole application.
    QApplication::setApplicationName(QStringLiteral("CorvaneManager"));

    InstallProgramLanguage();

    static TiShiMessageSink sink;
    SetMessageSink(&sink);
    InstallShowInfoWindow();

    DataFolderLock folderLock(appDir);
    if (!lockDataFolder(folderLock))
        return 1;
    // The folder is this program's now: so is its log (a refused second start only
    // said so on stderr).
    const QString logRefusal = Logging::OpenFile(Logging::FolderIn(appDir));
    if (!logRefusal.isEmpty())
        qCWarning(lcCore).noquote() << logRefusal;
    qCInfo(lcCore).noquote() << "started on the data folder" << QDir::toNativeSeparators(appDir) << "version"
                             << QLatin1String(SchemaVersionText);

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
    ApplyShopTitle();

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
