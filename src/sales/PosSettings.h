#pragma once

#include <QString>

struct ReceiptPrinterSettings;

// The counter settings of the current user (all per user, Shared 0), as the
// settings dialog edits them and the counter, checkout, receipt and devices
// read them. This is the only code that names the counter's setting keys and
// their defaults (the display port's key lives with the data module, which
// opens the port at login: SystemSettings::DisplayPort). Every read goes through
// the settings store, so a missing row is stored with its default; every read
// and write throws DbError.
struct PosSettings
{
    // "小票设置"
    QString XiaoPiaoPrinterName;                          // ComboBox_XiaoPiaoPrinterName
    bool PrintOnSell = false;                             // CheckBox_PrintOnSell
    QString XiaoPiaoShuLiang = QStringLiteral("1");       // LabeledEdit_XiaoPiaoShuLiang (as typed)
    QString JinZhi = QStringLiteral("2");                 // Form_PosConfig_LabeledEdit_JinZhi
    QString BingKouPort = QStringLiteral("/dev/usb/lp0"); // Form_PosConfig_LabeledEdit_BingKouPort
    // "客显设置"
    QString KeXianPort = QStringLiteral("COM1");          // Form_PosConfig_LabeledEdit_KeXianPort
    bool KeXian = false;                                  // Form_PosConfig_CheckBox_KeXian
    // "其它设置"
    bool QueryOnChange = true;                            // Form_PosConfig_CheckBox_QueryOnChange
    bool AnJianShengYin = false;                          // Form_PosConfig_CheckBox_AnJianShengYin
    bool ChuMoPing = true;                                // Form_PosConfig_CheckBox_ChuMoPing
    bool QuanPing = false;                                // Form_PosConfig_CheckBox_QuanPing
    QString PosTopTxt;                                    // Form_PosConfig_LabeledEdit_PosTopTxt (empty: the shop's title)

    // The till's heading: the user's own text, else the shop's title (SystemTitle).
    QString TopTitle() const;

    // The feed lines as a number, read like any integer setting; DbError when
    // the stored text is no number.
    int FeedLines() const;

    // Reads every key with its default.
    static PosSettings Load();
    // Writes every key in the dialog's order; the feed lines and the ports
    // trimmed, the copies as typed; all in one transaction.
    void Save() const;

    // Single values for the code that needs one of them on its own.
    static bool FullScreen();                       // CheckBox_QuanPing
    static int Copies();                            // receipts per sale
    static int StoredFeedLines();                   // feed lines as stored now
    static void StorePrinterName(const QString &name);
    // The receipt printer as stored now: printer, device file, receipt picture
    // (LabeledEdit_XiaoPiaoPIC, none unless set) and its left offset
    // (LabeledEdit_XiaoPiaoPianYi, 50); the feed lines are App().FeedLines.
    static ReceiptPrinterSettings ReceiptPrinter();
};

// The counter window's panel sizes (per user), kept from one session to the
// next. The touch-screen layout keeps the goods panel's width and the button
// panel's height, the list layout the bottom panel's height and the button
// panel's width.
struct PosPanelSizes
{
    int ShangPinWidth = 430;      // Form_POS_Panel_ShangPin_Width
    int CaoZuoHeight = 310;       // Form_POS_Panel_CaoZuo_Heigt
    int ListBottomHeight = 230;   // Form_POS_Panel_ListBottom_Heigt
    int AnNiuWidth = 450;         // Form_POS_Panel_AnNiu_Width

    // Reads the two sizes of the layout; the others keep their defaults.
    static PosPanelSizes Load(bool touch);
    // Writes the two sizes of the layout.
    void Save(bool touch) const;
};
