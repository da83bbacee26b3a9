/*
 * Maps each counter setting to its config key and default, and reads or writes it through the data
 * module with the per-user scope. The typed descriptors choose the matching read or write
 * overload, so a key's text and its fallback live in one constant. Load fills a PosSettings from
 * every key, and Save writes them back inside one WriteGuard. The static helpers read or write a
 * single key at the moment they are called. PosPanelSizes keeps only the two sizes of the chosen
 * layout.
 */
#include "PosSettings.h"

#include "AppGlobals.h"
#include "Database.h"
#include "MyDataModule.h"
#include "ReceiptPrinter.h"
#include "SystemSettings.h"

namespace {

// This is passed as the last argument of every read and write in this file, so each row belongs to
// the current user.
constexpr int PerUser = 0;

// Keys and defaults. Keys made from the dialog's name start with Form_PosConfig_.
struct TextSetting
{
    const char *key;
    const char *defaultText;
    // Keys and defaults are UTF-8 literals, converted to QString on each call.
    QString name() const { return QString::fromUtf8(key); }
    QString fallback() const { return QString::fromUtf8(defaultText); }
};
struct BoolSetting
{
    const char *key;
    bool fallback;
    QString name() const { return QString::fromUtf8(key); }
};
struct IntSetting
{
    const char *key;
    int fallback;
    QString name() const { return QString::fromUtf8(key); }
};

constexpr TextSetting PrinterNameKey{"ComboBox_XiaoPiaoPrinterName", ""};
constexpr BoolSetting PrintOnSellKey{"CheckBox_PrintOnSell", false};
// Copies and feed lines are stored as text, as typed, and become numbers only through readInt or
// FeedLines.
constexpr TextSetting CopiesKey{"LabeledEdit_XiaoPiaoShuLiang", "1"};
constexpr TextSetting FeedLinesKey{"Form_PosConfig_LabeledEdit_JinZhi", "2"};
constexpr TextSetting PrinterPortKey{"Form_PosConfig_LabeledEdit_BingKouPort", "/dev/usb/lp0"};
constexpr TextSetting ReceiptPictureKey{"LabeledEdit_XiaoPiaoPIC", ""};
// Panel sizes and the picture offset are stored as integers, so no text parsing is involved.
constexpr IntSetting ReceiptPictureLeftKey{"LabeledEdit_XiaoPiaoPianYi", 50};
constexpr BoolSetting DisplayKey{"Form_PosConfig_CheckBox_KeXian", false};
constexpr BoolSetting QueryOnChangeKey{"Form_PosConfig_CheckBox_QueryOnChange", true};
constexpr BoolSetting KeySoundKey{"Form_PosConfig_CheckBox_AnJianShengYin", false};
constexpr BoolSetting TouchScreenKey{"Form_PosConfig_CheckBox_ChuMoPing", true};
constexpr BoolSetting FullScreenKey{"Form_PosConfig_CheckBox_QuanPing", false};
constexpr TextSetting TopTitleKey{"Form_PosConfig_LabeledEdit_PosTopTxt", ""};
// The heading earlier versions stored as the default the first time the till was
// opened: not typed by anybody, so it stands for the shop's title as well.
constexpr char FormerDefaultTopTitle[] = "沐岚川奶茶店收银系统";

constexpr IntSetting ShangPinWidthKey{"Form_POS_Panel_ShangPin_Width", 430};
constexpr IntSetting CaoZuoHeightKey{"Form_POS_Panel_CaoZuo_Heigt", 310};
constexpr IntSetting ListBottomHeightKey{"Form_POS_Panel_ListBottom_Heigt", 230};
constexpr IntSetting AnNiuWidthKey{"Form_POS_Panel_AnNiu_Width", 450};

QString read(const TextSetting &setting)
{
    return MyDataModule()->GetConfigStr(setting.name(), setting.fallback(), PerUser);
}

bool read(const BoolSetting &setting)
{
    return MyDataModule()->GetConfigBool(setting.name(), setting.fallback, PerUser);
}

int read(const IntSetting &setting)
{
    return MyDataModule()->GetConfigInt(setting.name(), setting.fallback, PerUser);
}

int readInt(const TextSetting &setting)
{
    // ConfigIntValue parses the stored text, so a copies value that is not a number surfaces here,
    // when the setting is used, rather than on Save.
    return TMyDataModule::ConfigIntValue(read(setting));
}

void write(const TextSetting &setting, const QString &value)
{
    MyDataModule()->SetConfigStr(setting.name(), value, PerUser);
}

void write(const BoolSetting &setting, bool value)
{
    MyDataModule()->SetConfigBool(setting.name(), value, PerUser);
}

void write(const IntSetting &setting, int value)
{
    MyDataModule()->SetConfigInt(setting.name(), value, PerUser);
}

} // namespace

QString PosSettings::TopTitle() const
{
    const QString own = PosTopTxt.trimmed();
    // Example: a PosTopTxt of only blanks trims to empty, so App().SystemTitle is shown.
    return own.isEmpty() ? App().SystemTitle : own;
}

int PosSettings::FeedLines() const
{
    return TMyDataModule::ConfigIntValue(JinZhi);
}

PosSettings PosSettings::Load()
{
    PosSettings s;
    s.XiaoPiaoPrinterName = read(PrinterNameKey);
    s.PrintOnSell = read(PrintOnSellKey);
    s.XiaoPiaoShuLiang = read(CopiesKey);
    s.JinZhi = read(FeedLinesKey);
    s.BingKouPort = read(PrinterPortKey);
    // The display port comes from SystemSettings, not from a key defined here.
    s.KeXianPort = SystemSettings::DisplayPort();
    s.KeXian = read(DisplayKey);
    s.QueryOnChange = read(QueryOnChangeKey);
    s.AnJianShengYin = read(KeySoundKey);
    s.ChuMoPing = read(TouchScreenKey);
    s.QuanPing = read(FullScreenKey);
    s.PosTopTxt = read(TopTitleKey);
    // After clearing, TopTitle falls back to SystemTitle, and the next Save stores the empty text
    // in place of the old one.
    if (s.PosTopTxt == QString::fromUtf8(FormerDefaultTopTitle))
        s.PosTopTxt.clear();
    return s;
}

void PosSettings::Save() const
{
    WriteGuard transaction;   // all of the user's counter settings or none
    write(PrinterNameKey, XiaoPiaoPrinterName);
    write(PrintOnSellKey, PrintOnSell);
    write(CopiesKey, XiaoPiaoShuLiang);
    // Feed lines and both ports are trimmed before storing, while XiaoPiaoShuLiang and PosTopTxt
    // are stored as typed.
    write(FeedLinesKey, JinZhi.trimmed());
    write(PrinterPortKey, BingKouPort.trimmed());
    SystemSettings::SetDisplayPort(KeXianPort.trimmed());
    write(DisplayKey, KeXian);
    write(QueryOnChangeKey, QueryOnChange);
    write(KeySoundKey, AnJianShengYin);
    write(TouchScreenKey, ChuMoPing);
    write(FullScreenKey, QuanPing);
    write(TopTitleKey, PosTopTxt);
    // An exception from any write above skips this commit.
    transaction.commit();
}

bool PosSettings::FullScreen()
{
    return read(FullScreenKey);
}

int PosSettings::Copies()
{
    return readInt(CopiesKey);
}

int PosSettings::StoredFeedLines()
{
    return readInt(FeedLinesKey);
}

void PosSettings::StorePrinterName(const QString &name)
{
    write(PrinterNameKey, name);
}

ReceiptPrinterSettings PosSettings::ReceiptPrinter()
{
    ReceiptPrinterSettings settings;
    settings.printerName = read(PrinterNameKey);
    // The port is trimmed on read as well, so blanks stored around it never reach the device path.
    settings.portPath = read(PrinterPortKey).trimmed();
    settings.picturePath = read(ReceiptPictureKey);
    settings.pictureLeft = read(ReceiptPictureLeftKey);
    // feedLines comes from App().FeedLines, not from the stored key, which only StoredFeedLines
    // reads.
    settings.feedLines = App().FeedLines;
    return settings;
}

PosPanelSizes PosPanelSizes::Load(bool touch)
{
    PosPanelSizes sizes;
    // Only the active layout's two keys are read. With touch, ListBottomHeight stays 230 and
    // AnNiuWidth 450; without it, ShangPinWidth stays 430 and CaoZuoHeight 310.
    if (touch) {
        sizes.ShangPinWidth = read(ShangPinWidthKey);
        sizes.CaoZuoHeight = read(CaoZuoHeightKey);
    } else {
        sizes.ListBottomHeight = read(ListBottomHeightKey);
        sizes.AnNiuWidth = read(AnNiuWidthKey);
    }
    return sizes;
}

void PosPanelSizes::Save(bool touch) const
{
    // There is no WriteGuard here, so each of the two writes commits on its own.
    if (touch) {
        write(ShangPinWidthKey, ShangPinWidth);
        write(CaoZuoHeightKey, CaoZuoHeight);
    } else {
        write(AnNiuWidthKey, AnNiuWidth);
        write(ListBottomHeightKey, ListBottomHeight);
    }
}
