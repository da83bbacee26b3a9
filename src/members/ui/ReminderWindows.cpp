/*
 * Connects the settings window's SMS balance test, the daily reminder check and the two
 * text-message menu items to their windows through hooks and TForm_Main::Provide. The balance
 * query keeps the gateway's last page text in a shared string that both connected lambdas capture.
 * The finished handler turns a failure, an empty text or that text into the one answer passed to
 * done.
 */
#include "ReminderWindows.h"

#include "SmsGateway.h"
#include "Unit_Config.h"
#include "Unit_Main.h"
#include "Unit_SendMsg.h"
#include "Unit_TiXing.h"

#include <memory>

void RegisterSmsGatewayTest()
{
    TForm_Config::hooks().querySmsBalance = [](const TForm_Config::SmsBalanceQuery &query, QObject *context,
                                               std::function<void(const QString &)> done) {
        // Owned by the window that asked: closing it ends the query without an answer.
        auto *gateway = new SmsGateway(SmsGateway::SettingsFor(query.gatewayUrl, query.encoding), context);
        // Shared by both lambdas: pageLoaded overwrites it, so finished sees only the last page's
        // text.
        auto status = std::make_shared<QString>();
        QObject::connect(gateway, &SmsGateway::pageLoaded, gateway,
                         [status](const QString &, const QString &text) { *status = text; });
        QObject::connect(gateway, &SmsGateway::finished, gateway,
                         [gateway, status, done = std::move(done)](const QString &failure) {
                             // deleteLater rather than delete, because the gateway is still
                             // emitting finished when this runs.
                             gateway->deleteLater();
                             if (!failure.isEmpty())
                                 done(failure);
                             else if (status->isEmpty())
                                 done(QStringLiteral("短信网关已应答，但返回的内容中没有帐户余额"));
                             else
                                 done(*status);
                         });
        // The query starts only after both connections exist.
        gateway->queryBalance(query.account, query.password);
    };
}

void RegisterReminderWindows()
{
    RegisterSmsGatewayTest();
    TForm_Main::hooks().dailyReminder = [](QWidget *main) { DailyReminderCheck(main); };
    // The reminder window's greetings entry opens the same birthday sender as the 祝福短信 menu item.
    TForm_TiXing::openGreetings() = [](QWidget *owner) { TForm_SendMsg::Open(owner, TForm_SendMsg::Mode::Birthday); };
    TForm_Main::Provide(QStringLiteral("MenuItem_GreetingSms"),
                        [](TForm_Main *main) { TForm_SendMsg::Open(main, TForm_SendMsg::Mode::Birthday); });
    TForm_Main::Provide(QStringLiteral("MenuItem_AdSms"),
                        [](TForm_Main *main) { TForm_SendMsg::Open(main, TForm_SendMsg::Mode::Advertising); });
}
