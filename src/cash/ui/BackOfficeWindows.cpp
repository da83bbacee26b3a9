#include "BackOfficeWindows.h"

#include "CupsPrinters.h"
#include "Database.h"
#include "LabelPrinting.h"
#include "Messages.h"
#include "MyDataModule.h"
#include "SystemSettings.h"
#include "Unit_Config.h"
#include "Unit_Main.h"
#include "Unit_RiZhi.h"
#include "Unit_YuanGongManager.h"
#include "Unit_YueJie.h"
#include "Unit_ZhangWuManager.h"

#include <QFileInfo>
#include <QPixmap>

void RegisterBackOfficeWindows()
{
    // "帐务管理".
    TForm_Main::Provide(QStringLiteral("MenuItem_ZhangWuManager"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_ZhangWuManager>(); });
    // "月结统计".
    TForm_Main::Provide(QStringLiteral("MenuItem_YueJie"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_YueJie>(); });
    // "操作日志查询".
    TForm_Main::Provide(QStringLiteral("MenuItem_RiZhi"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_RiZhi>(); });
    // "员工管理": modal.
    TForm_Main::Provide(QStringLiteral("MenuItem_YuanGongManager"), [](TForm_Main *main) {
        TForm_YuanGongManager form(main);
        form.exec();
    });

    // "系统配置" (also the navigation item "系统设置"): the printers come from the print
    // system, "设计模版" opens the label designer; after a save the main window shows
    // the background picture and uses the points rate just stored.
    TForm_Config::hooks().printerNames = [] { return CupsPrinters::InstalledPrinters(); };
    TForm_Config::hooks().editLabelTemplate = [](int templateIndex, QWidget *owner) {
        EditBarcodeTemplate(templateIndex == 1, owner);
    };
    TForm_Main::Provide(QStringLiteral("MenuItem_Config"), [](TForm_Main *main) {
        TForm_Config form(main);
        if (form.exec() != TForm_DialogTemplate::ResultOK)
            return;
        try {
            MyDataModule()->LoadDisplaySettings();
            if (auto *background = qobject_cast<MainBackground *>(main->mdiArea())) {
                const QString file = SystemSettings::BackgroundPicture();
                background->setPicture(QFileInfo::exists(file) ? QPixmap(file) : QPixmap());
            }
        } catch (const DbError &error) {
            ShowMsg(error.text());
        }
    });
}
