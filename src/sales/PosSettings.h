#pragma once

#include <QString>

// The counter settings of the current user (all per user, Shared 0), as the
// settings dialog edits them and the counter reads them.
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
    QString PosTopTxt = QStringLiteral("沐岚川奶茶店收银系统"); // Form_PosConfig_LabeledEdit_PosTopTxt

    // Reads every key with its default (a missing row is stored with it). Throws DbError.
    static PosSettings Load();
    // Writes every key in the dialog's order; the feed lines and the ports
    // trimmed, the copies as typed; all in one transaction. Throws DbError.
    void Save() const;
};
