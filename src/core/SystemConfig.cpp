/*
 * Loads and saves the values of the settings dialog. Load reads most values through the data
 * module's config store, the title, edition and background picture through SystemSettings, and the
 * SaveLastUID flag from the ini file. Save validates the edited values first, then writes only the
 * settings that changed inside one WriteGuard. After the commit it writes the ini flag and updates
 * the desktop autostart entry. Each setting is shop-wide or per user, chosen by the last argument
 * of the config calls.
 */
#include "SystemConfig.h"

#include "AppGlobals.h"
#include "Autostart.h"
#include "Database.h"
#include "Logging.h"
#include "MyDataModule.h"
#include "SystemSettings.h"

#include <QSettings>
#include <QUrl>

namespace {

// The scope argument of the config getters and setters: 1 for a setting shared by the shop, 0 for
// one kept per user.
constexpr int ShopWide = 1;
constexpr int PerUser = 0;
// Kept in the local ini file rather than the database, so it is read and written through IniFile.
const QString IniSaveLastUID = QStringLiteral("Config/SaveLastUID");

} // namespace

ConfigValues SystemConfig::Load()
{
    TMyDataModule *dm = MyDataModule();
    ConfigValues v;
    v.AutoRun = dm->GetConfigBool(QStringLiteral("AutoRun"), false, PerUser);
    v.SaveLastUID = dm->IniFile().value(IniSaveLastUID, true).toBool();
    v.AutoOpenShangPinManager = dm->GetConfigBool(QStringLiteral("CheckBox_AutoOpenShangPinManager"), false, PerUser);
    v.Title = SystemSettings::Title();
    v.TiCheng = dm->GetConfigStr(QStringLiteral("LabeledEdit_TiCheng"), QStringLiteral("2"), ShopWide);
    v.JiFen = dm->GetConfigStr(QStringLiteral("LabeledEdit_JiFen"), QStringLiteral("1.0"), ShopWide);
    v.BGPIC = SystemSettings::BackgroundPicture();
    v.Edition = SystemSettings::Edition();
    v.PiaoTitle = dm->GetConfigStr(QStringLiteral("LabeledEdit_PiaoTitle"), QStringLiteral("沐岚川蛋糕房"), ShopWide);
    v.PiaoWei = dm->GetConfigStr(QStringLiteral("LabeledEdit_PiaoWei"), QStringLiteral("谢谢光临,欢迎下次惠顾!"), ShopWide);
    v.TiaoMaMuBanIndex = dm->GetConfigInt(QStringLiteral("ComboBox_TiaoMaMuBanIndex"), 0, ShopWide);
    v.TiaoMaPrinterName = dm->GetConfigStr(QStringLiteral("ComboBox_TiaoMaPrinterName"), QString(), ShopWide);
    v.BaoBiaoPrinterName = dm->GetConfigStr(QStringLiteral("ComboBox_BaoBiaoPrinterName"), QString(), ShopWide);
    v.GridTitleFontColor = dm->GetConfigStr(QStringLiteral("ColorBox_GridTitleFontColor"), QStringLiteral("0"), ShopWide);
    v.SmsGatewayUrl = dm->GetConfigStr(QStringLiteral("SmsGatewayUrl"), QString(), ShopWide);
    v.SmsEncoding = dm->GetConfigStr(QStringLiteral("SmsEncoding"), QStringLiteral("UTF-8"), ShopWide);
    return v;
}

SystemConfig::SaveResult SystemConfig::Save(const ConfigValues &loaded, const ConfigValues &edited,
                                            const QString &program)
{
    if (edited.TiCheng.trimmed().isEmpty())
        return {QStringLiteral("提成比例不能为空！"), QStringLiteral("TiCheng")};
    if (edited.JiFen.trimmed().isEmpty())
        return {QStringLiteral("积分比例不能为空！"), QStringLiteral("JiFen")};
    bool ok = false;
    // Only whether the text parses matters; the setting is stored as the text typed, not as the
    // number.
    edited.TiCheng.trimmed().toDouble(&ok);
    if (!ok)
        return {QStringLiteral("请输入数字！"), QStringLiteral("TiCheng")};
    edited.JiFen.trimmed().toDouble(&ok);
    if (!ok)
        return {QStringLiteral("请输入数字！"), QStringLiteral("JiFen")};
    const QString smsProblem = SmsGatewayUrlProblem(edited.SmsGatewayUrl);
    if (!smsProblem.isEmpty())
        return {smsProblem, QStringLiteral("SmsGatewayUrl")};

    TMyDataModule *dm = MyDataModule();
    try {
        WriteGuard write;
        // Writes a text setting only when it differs from the loaded value, so unchanged settings
        // are not rewritten.
        const auto text = [&](const QString &key, const QString &before, const QString &after, int shared) {
            if (before != after)
                dm->SetConfigStr(key, after, shared);
        };
        if (loaded.AutoRun != edited.AutoRun)
            dm->SetConfigBool(QStringLiteral("AutoRun"), edited.AutoRun, PerUser);
        if (loaded.AutoOpenShangPinManager != edited.AutoOpenShangPinManager)
            dm->SetConfigBool(QStringLiteral("CheckBox_AutoOpenShangPinManager"), edited.AutoOpenShangPinManager,
                              PerUser);
        text(QStringLiteral("LabeledEdit_Title"), loaded.Title, edited.Title, ShopWide);
        text(QStringLiteral("LabeledEdit_TiCheng"), loaded.TiCheng, edited.TiCheng, ShopWide);
        text(QStringLiteral("LabeledEdit_JiFen"), loaded.JiFen, edited.JiFen, ShopWide);
        // BGPIC is per user, like AutoRun and the auto-open flag; the other text settings here are
        // shop-wide.
        text(QStringLiteral("BGPIC"), loaded.BGPIC, edited.BGPIC, PerUser);
        text(QStringLiteral("ComboBox_Type"), loaded.Edition, edited.Edition, ShopWide);
        text(QStringLiteral("LabeledEdit_PiaoTitle"), loaded.PiaoTitle, edited.PiaoTitle, ShopWide);
        if (loaded.TiaoMaMuBanIndex != edited.TiaoMaMuBanIndex)
            dm->SetConfigInt(QStringLiteral("ComboBox_TiaoMaMuBanIndex"), edited.TiaoMaMuBanIndex, ShopWide);
        text(QStringLiteral("LabeledEdit_PiaoWei"), loaded.PiaoWei, edited.PiaoWei, ShopWide);
        text(QStringLiteral("ComboBox_TiaoMaPrinterName"), loaded.TiaoMaPrinterName, edited.TiaoMaPrinterName, ShopWide);
        text(QStringLiteral("ComboBox_BaoBiaoPrinterName"), loaded.BaoBiaoPrinterName, edited.BaoBiaoPrinterName,
             ShopWide);
        text(QStringLiteral("ColorBox_GridTitleFontColor"), loaded.GridTitleFontColor, edited.GridTitleFontColor,
             ShopWide);
        // The address is stored trimmed, in the form SmsGatewayUrlProblem checked; one that
        // differs from the loaded value only by surrounding spaces is not rewritten.
        text(QStringLiteral("SmsGatewayUrl"), loaded.SmsGatewayUrl, edited.SmsGatewayUrl.trimmed(), ShopWide);
        text(QStringLiteral("SmsEncoding"), loaded.SmsEncoding, edited.SmsEncoding, ShopWide);
        write.commit();
    } catch (const DbError &error) {
        qCWarning(lcCore).noquote() << "settings:" << error.text();
        // The database message is returned with no field to focus; the ini value and the autostart
        // entry are not touched.
        return {error.text(), QString()};
    }
    // The ini write comes after the database commit and is not part of it; sync writes it to disk
    // at once.
    if (loaded.SaveLastUID != edited.SaveLastUID) {
        dm->IniFile().setValue(IniSaveLastUID, edited.SaveLastUID);
        dm->IniFile().sync();
    }
    // The entry follows the box at every save (an entry left from elsewhere goes too).
    const QString failure = Autostart::SetEnabled(edited.AutoRun, program);
    // A failed autostart update is only logged; Save still returns an empty result.
    if (!failure.isEmpty())
        qCWarning(lcCore).noquote() << "autostart entry:" << failure;
    return {};
}

QString SystemConfig::SmsGatewayUrlProblem(const QString &url)
{
    if (url.trimmed().isEmpty())
        return QString();
    // StrictMode makes an address with characters a URL may not hold, such as a space, come out
    // invalid.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("短信网关地址无效，请填写以 http:// 或 https:// 开头的地址！");
    // A password in the address would be stored with the settings in clear text.
    if (!parsed.userInfo().isEmpty())
        return QStringLiteral("短信网关地址中不能含有账号或密码，账号和密码在发送时填写！");
    return QString();
}
