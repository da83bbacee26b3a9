/*
 * Holds the keys and defaults of settings read in several places; each read goes through the data
 * module's config store, shop-wide or per user. ChainEdition compares the stored edition text with
 * the chain edition's name, so any other stored text counts as the stand-alone edition.
 */
#include "SystemSettings.h"

#include "AppGlobals.h"
#include "MyDataModule.h"

namespace {

const QString TitleKey = QStringLiteral("LabeledEdit_Title");
const QString EditionKey = QStringLiteral("ComboBox_Type");
const QString DefaultCardPasswordKey = QStringLiteral("DefaultCardPassword");
const QString DisplayPortKey = QStringLiteral("Form_PosConfig_LabeledEdit_KeXianPort");

constexpr int ShopWide = 1;
constexpr int PerUser = 0;

} // namespace

QString SystemSettings::Title()
{
    return MyDataModule()->GetConfigStr(TitleKey, QStringLiteral("沐岚川蛋糕房经营管理系统"), ShopWide);
}

bool SystemSettings::ChainEdition()
{
    return Edition() == QStringLiteral("连锁版");
}

QString SystemSettings::Edition()
{
    return MyDataModule()->GetConfigStr(EditionKey, QStringLiteral("单机版"), ShopWide);
}

QString SystemSettings::BackgroundPicture()
{
    // The default is built from AppDir at each call, so a user without the setting gets the
    // picture under the program's folder.
    return MyDataModule()->GetConfigStr(QStringLiteral("BGPIC"), App().AppDir + QStringLiteral("Files/PIC/default.jpg"),
                                        PerUser);
}

QString SystemSettings::DefaultCardPassword()
{
    return MyDataModule()->GetConfigStr(DefaultCardPasswordKey, StandardCardPassword(), ShopWide);
}

QString SystemSettings::StandardCardPassword()
{
    return QStringLiteral("315926");
}

QString SystemSettings::DisplayPort()
{
    return MyDataModule()->GetConfigStr(DisplayPortKey, QStringLiteral("COM1"), PerUser);
}

void SystemSettings::SetDisplayPort(const QString &port)
{
    // Written per user, the same scope DisplayPort reads.
    MyDataModule()->SetConfigStr(DisplayPortKey, port, PerUser);
}
