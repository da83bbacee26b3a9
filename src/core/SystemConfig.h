#pragma once

#include <QString>

// The shop's general settings as the settings dialog edits them.
struct ConfigValues
{
    bool AutoRun = false;                     // AutoRun (per user) and the desktop's autostart entry
    bool SaveLastUID = true;                  // ini [Config] SaveLastUID
    bool AutoOpenShangPinManager = false;     // CheckBox_AutoOpenShangPinManager (per user)
    QString Title;                            // LabeledEdit_Title
    QString TiCheng = QStringLiteral("2");    // LabeledEdit_TiCheng
    QString JiFen = QStringLiteral("1.0");    // LabeledEdit_JiFen
    QString BGPIC;                            // background picture (per user), empty for none
    QString Edition;                          // ComboBox_Type
    QString PiaoTitle;                        // LabeledEdit_PiaoTitle
    QString PiaoWei;                          // LabeledEdit_PiaoWei (lines joined by "\n")
    int TiaoMaMuBanIndex = 0;                 // ComboBox_TiaoMaMuBanIndex
    QString TiaoMaPrinterName;                // ComboBox_TiaoMaPrinterName
    QString BaoBiaoPrinterName;               // ComboBox_BaoBiaoPrinterName
    QString GridTitleFontColor = QStringLiteral("0");   // ColorBox_GridTitleFontColor, colour number as text
    QString SmsGatewayUrl;                    // SmsGatewayUrl: the SMS gateway's address, empty: not set up
    QString SmsEncoding = QStringLiteral("UTF-8");      // SmsEncoding: "UTF-8" or "GBK"

    bool operator==(const ConfigValues &) const = default;
};

class SystemConfig
{
public:
    // Every value with its default (a missing setting is stored with it).
    static ConfigValues Load();

    // Stores the values that differ from loaded, in one write: a failure leaves
    // every setting as it was. Then the ini value and the autostart entry for
    // program (written when checked, removed when not). Empty on success, else the
    // message to show; focus names the field to focus ("TiCheng", "JiFen",
    // "SmsGatewayUrl").
    struct SaveResult
    {
        QString message;
        QString focus;
        bool ok() const { return message.isEmpty(); }
    };
    static SaveResult Save(const ConfigValues &loaded, const ConfigValues &edited, const QString &program);

    // Empty when url may be stored as the SMS gateway's address (empty, or an
    // http:// or https:// address with a host and no user name or password in
    // it); else the message to show.
    static QString SmsGatewayUrlProblem(const QString &url);
};
