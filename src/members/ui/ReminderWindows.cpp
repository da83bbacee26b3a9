#include "ReminderWindows.h"

#include "Unit_Main.h"
#include "Unit_TiXing.h"

void RegisterReminderWindows()
{
    TForm_Main::hooks().dailyReminder = [](QWidget *main) { DailyReminderCheck(main); };
}
