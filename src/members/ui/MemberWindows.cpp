#include "MemberWindows.h"
#include "Clock.h"
#include "Database.h"
#include "Logging.h"
#include "MemberRequests.h"
#include "MyDataModule.h"

#include "MemberSpreadsheetsMenu.h"
#include "ReminderWindows.h"
#include "StoredValueWindows.h"
#include "Unit_ChongZhi.h"
#include "Unit_DaiJinQuanManager.h"
#include "Unit_FaXinKa.h"
#include "Unit_HuiYuanInfo.h"
#include "Unit_HuiYuanManager.h"
#include "Unit_Main.h"
#include "Unit_POS.h"

namespace {

// Top-ups and points exchanges asked of head office that the program left
// unfinished when it stopped are finished (recorded, or settled as never made).
// Head office out of reach: they wait for the next member action.
void finishMemberRequestsLeft()
{
    try {
        if (!MemberDataAtHeadOffice() || !MemberRequests::AnyLeft(Db::connection()))
            return;
    } catch (const std::exception &error) {
        qCWarning(lcMembers).noquote() << "member requests left:" << QString::fromUtf8(error.what());
        return;
    }
    const QString failure = RunOnMemberConnection([](const QSqlDatabase &members) {
        MemberRequests::FinishLeft(members, Db::connection(), Clock::now());
    });
    if (!failure.isEmpty())
        qCWarning(lcMembers).noquote() << "member requests left:" << failure;
}

} // namespace

void RegisterMemberWindows()
{
    // After the chain's link is set up at start (it hands member work to head office).
    TForm_Main::hooks().memberWorkReady = [](TForm_Main *) { finishMemberRequestsLeft(); };
    RegisterStoredValueWindows();
    RegisterReminderWindows();
    RegisterVoucherWindows();
    RegisterMemberSpreadsheetMenus();
    // "会员管理".
    TForm_Main::Provide(QStringLiteral("MenuItem_HuiYuanManager"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_HuiYuanManager>(); });

    // "发新卡": an open member list hears of every card through the refresh notice.
    TForm_Main::Provide(QStringLiteral("MenuItem_FaXinKa"), [](TForm_Main *main) {
        TForm_FaXinKa form(-1, QString(), main);
        form.exec();
    });

    // The counter's "会员积分": attach, remove or keep the ticket's member card.
    TForm_POS::hooks().member = [](TForm_POS *pos, const QString &card) {
        TForm_HuiYuanInfo form(pos);
        form.setCard(card);
        const int result = form.exec();
        MemberChoice choice;
        if (result == TForm_DialogTemplate::ResultOK) {
            choice.outcome = ChoiceOutcome::Chosen;
            choice.HuiYuanKaHao = form.card();
            choice.HuiYuanName = form.memberName();
        } else if (result == TForm_DialogTemplate::ResultCancel) {
            choice.outcome = ChoiceOutcome::Removed;
        }
        return choice;
    };

    // The member list's "充值" opens the top-up for the chosen card.
    TForm_HuiYuanManager::hooks().topUp = [](QWidget *parent, const QString &card) {
        TForm_ChongZhi form(card, parent);
        form.exec();
    };
}
