/*
 * Registers the two order list windows under their menu item names. It also installs the payment
 * dialog's deposit hook, which runs the deposit dialog modally and turns the dialog's result into
 * a DepositChoice.
 */
#include "OrdersWindows.h"

#include "Unit_DanGaoPeiManager.h"
#include "Unit_DingJinPeiSong.h"
#include "Unit_Main.h"
#include "Unit_PeiSongManager.h"
#include "Unit_SellMessage.h"

#include "Money.h"

void RegisterOrdersWindows()
{
    TForm_Main::Provide(QStringLiteral("MenuItem_PeiSongManager"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_PeiSongManager>(); });
    TForm_Main::Provide(QStringLiteral("MenuItem_DanGaoPeiManager"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_DanGaoPeiManager>(); });

    // The payment dialog's "订金、配送".
    TForm_SellMessage::hooks().deposit = [](QWidget *owner, const QString &sellNum, const QString &card,
                                            const QString &peiSongNum) {
        TForm_DingJinPeiSong dialog(sellNum, card, peiSongNum, owner);
        const int result = dialog.exec();
        TForm_SellMessage::DepositChoice choice;
        // OK passes the order number and its total; a total that does not parse becomes a default
        // Money. Cancel reports the order removed. Any other result keeps the choice's default
        // outcome.
        if (result == TForm_DingJinPeiSong::ResultOK) {
            choice.outcome = ChoiceOutcome::Chosen;
            choice.PeiSongNum = dialog.PeiSongNum();
            choice.total = Money::parse(dialog.DingJinZongJinE()).value_or(Money());
        } else if (result == TForm_DingJinPeiSong::ResultCancel) {
            choice.outcome = ChoiceOutcome::Removed;
        }
        return choice;
    };
}
