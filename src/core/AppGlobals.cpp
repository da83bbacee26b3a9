/*
 * Holds the single AppGlobals behind App(), and ResetApp restores its defaults.
 */
#include "AppGlobals.h"

namespace {
AppGlobals &instance()
{
    static AppGlobals globals;
    return globals;
}
}

AppGlobals &App()
{
    return instance();
}

void ResetApp()
{
    // The data module's settings file is kept across the reset.
    QSettings *ini = instance().IniFile;
    instance() = AppGlobals{};
    instance().IniFile = ini;
}

QString HostID()
{
    return QStringLiteral("LocalHost");
}
