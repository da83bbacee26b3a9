/*
 * Registers the top-up, top-up record and points exchange menu items, and the checkout's
 * stored-value hook, which runs TForm_ChuZhiKa and turns its result into a CardChoice.
 */
#include "StoredValueWindows.h"

#include "Unit_ChongZhi.h"
#include "Unit_ChongZhiRecord.h"
#include "Unit_ChuZhiKa.h"
#include "Unit_JiFenDuiHuan.h"
#include "Unit_Main.h"
#include "Unit_SellMessage.h"

void RegisterStoredValueWindows()
{
    TForm_Main::Provide(QStringLiteral("MenuItem_ChongZhi"), [](TForm_Main *main) {
        TForm_ChongZhi form(QString(), main);
        form.exec();
    });
    TForm_Main::Provide(QStringLiteral("MenuItem_ChongZhiRecord"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_ChongZhiRecord>(); });
    TForm_Main::Provide(QStringLiteral("MenuItem_JiFenDuiHuan"), [](TForm_Main *main) {
        TForm_JiFenDuiHuan form(main);
        form.exec();
    });

    // The checkout's "储值卡": the card, its password and the amount to take from it.
    TForm_SellMessage::hooks().storedValue = [](QWidget *parent, const QString &card, Money due) {
        TForm_ChuZhiKa form(card, due, parent);
        const int result = form.exec();
        TForm_SellMessage::CardChoice choice;
        // ResultOK counts only when a member was found. Any other result, such as ResultClose from
        // 关闭 or Esc, returns the choice as it was constructed.
        if (result == TForm_DialogTemplate::ResultOK && form.member()) {
            const MemberCard &member = *form.member();
            choice.outcome = ChoiceOutcome::Chosen;
            // The card fields are copied from the member the dialog loaded, not from the card
            // passed in, since the user may have typed another card.
            choice.HuiYuanKaHao = member.CID;
            choice.JiFen = member.JiFen;
            choice.HuiYuanLeiBie = member.LeiBie;
            choice.HuiYuanName = member.Name;
            choice.amount = form.amount();
        } else if (result == TForm_DialogTemplate::ResultCancel) {
            // 取消 tells the checkout to remove the card payment.
            choice.outcome = ChoiceOutcome::Removed;
        }
        return choice;
    };
}
