#pragma once

#include <QString>
#include <QtGlobal>

class QSettings;

// The logged-in user; empty until the first successful login.
struct UserRecord
{
    QString UserID;
    QString UserName;
    QString UserPwdHash;
    QString Permissions;
};

// Application-wide values read by every window. One instance, reached through App();
// tests start each case from a fresh one with ResetApp().
struct AppGlobals
{
    QString AppDir;                // folder of the installation, with a trailing '/'
    QString DatabasePath;          // AppDir + "data/Corvane.db"
    QSettings *IniFile = nullptr;  // AppDir + "CorvaneManager.ini", owned by the data module
    QString NumberFormat = QStringLiteral("0.##");
    QString MoneyFormat = QStringLiteral("0.##元");
    QString SystemTitle = QStringLiteral("沐岚川蛋糕房经营管理系统");
    double PointsRate = 1.0;
    int FeedLines = 2;
    int LanguageIndex = 0;
    QString StoreNumber;
    QString StoreName;
    QString UserConfigName = QStringLiteral("CorvaneManager.ini");
    UserRecord CurrentUser;

    // Tray icon state chosen by LoadDisplaySettings; the main window applies it.
    QString TrayHint;
    bool TrayEnabled = false;
};

AppGlobals &App();
void ResetApp();

// Workstation name written into every HostID column.
QString HostID();

// Row colours of the goods lists, as 0xRRGGBB.
inline constexpr quint32 OutOfStockColor = 0xFF8040;   // orange
inline constexpr quint32 PromotionColor = 0x00CC99;    // green

// Program version and the database schema version it works with.
inline constexpr auto SchemaVersionText = "4.9";
inline constexpr double SchemaVersion = 4.9;
