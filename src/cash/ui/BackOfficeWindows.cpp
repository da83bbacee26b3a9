#include "BackOfficeWindows.h"

#include "Unit_Main.h"
#include "Unit_RiZhi.h"
#include "Unit_YuanGongManager.h"
#include "Unit_YueJie.h"
#include "Unit_ZhangWuManager.h"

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
}
