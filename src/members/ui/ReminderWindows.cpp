#include "ReminderWindows.h"

#include "Unit_Main.h"
#include "Unit_SendMsg.h"
#include "Unit_TiXing.h"

void RegisterReminderWindows()
{
    TForm_Main::hooks().dailyReminder = [](QWidget *main) { DailyReminderCheck(main); };
    TForm_TiXing::openGreetings() = [](QWidget *owner) { TForm_SendMsg::Open(owner, TForm_SendMsg::Mode::Birthday); };
    TForm_Main::Provide(QStringLiteral("MenuItem_GreetingSms"),
                        [](TForm_Main *main) { TForm_SendMsg::Open(main, TForm_SendMsg::Mode::Birthday); });
    TForm_Main::Provide(QStringLiteral("MenuItem_AdSms"),
                        [](TForm_Main *main) { TForm_SendMsg::Open(main, TForm_SendMsg::Mode::Advertising); });
}
