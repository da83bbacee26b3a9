#pragma once

#include <QString>

// The shop's general settings that more than one place reads: the only code
// that names their keys and defaults. Each read goes through the settings
// store, so a missing row is stored with its default. Throw DbError.
struct SystemSettings
{
    // Program title (shop-wide), "沐岚川蛋糕房经营管理系统" unless changed.
    static QString Title();
    // Edition (shop-wide): true when it is the chain edition "连锁版"; the
    // stand-alone "单机版" is the default.
    static bool ChainEdition();
    // The password a member card gets when none is typed (shop-wide), "315926"
    // unless changed. StandardCardPassword is that default, which the schema
    // upgrade gives every card of an older database.
    static QString DefaultCardPassword();
    static QString StandardCardPassword();

    // Edition text as stored (shop-wide), "单机版" unless changed.
    static QString Edition();

    // The main window's background picture (per user): a file path, empty for
    // none; AppDir + "Files/PIC/default.jpg" unless changed.
    static QString BackgroundPicture();

    // The customer display's port (per user), "COM1" unless changed. The data
    // module test-opens it at login; the counter settings edit it.
    static QString DisplayPort();
    static void SetDisplayPort(const QString &port);
};
