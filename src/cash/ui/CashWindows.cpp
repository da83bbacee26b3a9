#include "CashWindows.h"

#include "BackOfficeWindows.h"
#include "Unit_BeiYongJin.h"
#include "Unit_JiaoBan.h"
#include "Unit_JiaoBanJiLuQuery.h"
#include "Unit_Main.h"
#include "Unit_POS.h"
#include "Unit_PosQuery.h"

void RegisterCashWindows()
{
    RegisterBackOfficeWindows();

    // "交班记录查询".
    TForm_Main::Provide(QStringLiteral("MenuItem_JiaoBanJiLuQuery"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_JiaoBanJiLuQuery>(); });

    // The till entry check: no open shift on this workstation, so the petty cash is counted first.
    TForm_Main::hooks().openShift = [](QWidget *parent) {
        TForm_BeiYongJin form(parent);
        return form.exec() == TForm_DialogTemplate::ResultOK;
    };

    // The counter's "交班": true after the handover, the counter then restarts the program.
    TForm_POS::hooks().handover = [](TForm_POS *pos) {
        TForm_JiaoBan form(pos);
        return form.exec() == TForm_DialogTemplate::ResultOK;
    };

    // The counter's "查询".
    TForm_POS::hooks().query = [](TForm_POS *pos) {
        TForm_PosQuery form(pos);
        form.exec();
    };
}
