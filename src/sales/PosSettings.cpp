#include "PosSettings.h"

#include "Database.h"
#include "MyDataModule.h"
#include "ReceiptPrinter.h"

namespace {

QString form(const char *suffix)
{
    return QStringLiteral("Form_PosConfig_") + QLatin1String(suffix);
}

} // namespace

PosSettings PosSettings::Load()
{
    TMyDataModule *dm = MyDataModule();
    PosSettings s;
    s.XiaoPiaoPrinterName = dm->GetConfigStr(QLatin1String(ReceiptKeys::PrinterName), QString(), 0);
    s.PrintOnSell = dm->GetConfigBool(QStringLiteral("CheckBox_PrintOnSell"), false, 0);
    s.XiaoPiaoShuLiang = dm->GetConfigStr(QStringLiteral("LabeledEdit_XiaoPiaoShuLiang"), QStringLiteral("1"), 0);
    s.JinZhi = dm->GetConfigStr(form("LabeledEdit_JinZhi"), QStringLiteral("2"), 0);
    s.BingKouPort = dm->GetConfigStr(QLatin1String(ReceiptKeys::PortPath), QLatin1String(ReceiptKeys::PortPathDefault), 0);
    s.KeXianPort = dm->GetConfigStr(form("LabeledEdit_KeXianPort"), QStringLiteral("COM1"), 0);
    s.KeXian = dm->GetConfigBool(form("CheckBox_KeXian"), false, 0);
    s.QueryOnChange = dm->GetConfigBool(form("CheckBox_QueryOnChange"), true, 0);
    s.AnJianShengYin = dm->GetConfigBool(form("CheckBox_AnJianShengYin"), false, 0);
    s.ChuMoPing = dm->GetConfigBool(form("CheckBox_ChuMoPing"), true, 0);
    s.QuanPing = dm->GetConfigBool(form("CheckBox_QuanPing"), false, 0);
    s.PosTopTxt = dm->GetConfigStr(form("LabeledEdit_PosTopTxt"), QStringLiteral("沐岚川奶茶店收银系统"), 0);
    return s;
}

void PosSettings::Save() const
{
    TMyDataModule *dm = MyDataModule();
    WriteGuard transaction;   // all of the user's counter settings or none
    dm->SetConfigStr(QLatin1String(ReceiptKeys::PrinterName), XiaoPiaoPrinterName, 0);
    dm->SetConfigBool(QStringLiteral("CheckBox_PrintOnSell"), PrintOnSell, 0);
    dm->SetConfigStr(QStringLiteral("LabeledEdit_XiaoPiaoShuLiang"), XiaoPiaoShuLiang, 0);
    dm->SetConfigStr(form("LabeledEdit_JinZhi"), JinZhi.trimmed(), 0);
    dm->SetConfigStr(QLatin1String(ReceiptKeys::PortPath), BingKouPort.trimmed(), 0);
    dm->SetConfigStr(form("LabeledEdit_KeXianPort"), KeXianPort.trimmed(), 0);
    dm->SetConfigBool(form("CheckBox_KeXian"), KeXian, 0);
    dm->SetConfigBool(form("CheckBox_QueryOnChange"), QueryOnChange, 0);
    dm->SetConfigBool(form("CheckBox_AnJianShengYin"), AnJianShengYin, 0);
    dm->SetConfigBool(form("CheckBox_ChuMoPing"), ChuMoPing, 0);
    dm->SetConfigBool(form("CheckBox_QuanPing"), QuanPing, 0);
    dm->SetConfigStr(form("LabeledEdit_PosTopTxt"), PosTopTxt, 0);
    transaction.commit();
}
