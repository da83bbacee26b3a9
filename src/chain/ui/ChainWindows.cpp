/*
 * Registers the chain-store commands and hooks with the main window. Each Provide binds a menu or
 * status object name to a lambda that opens a modal window or runs a task. The hooks pass suspend,
 * resume and stop straight to Synchroniser, and they start the upload only in the chain edition
 * with a non-empty store number. A connection test that ends with ResultOK also starts the upload.
 * Every start goes through startUpload, so a restored database is asked about first.
 */
#include "ChainWindows.h"

#include "AppGlobals.h"
#include "GoodsDownload.h"
#include "HeadOfficeLink.h"
#include "Logging.h"
#include "Messages.h"
#include "SystemSettings.h"
#include "ThreadQuery.h"
#include "Unit_Main.h"
#include "Unit_NetTest.h"
#include "Unit_PeiHuoShenQing.h"
#include "Unit_SyncHealth.h"
#include "Unit_TiJiaoShenQing.h"

#include <QApplication>

namespace {

// Starts the upload; on a restored database the user first decides whether everything
// is uploaded again (cancelled: the upload stays held and the status line says so).
void startUpload()
{
    // A database that is not held after a restore starts or resumes the upload at once, with no
    // question.
    if (!Synchroniser::HeldAfterRestore()) {
        Synchroniser::StartOrResume();
        return;
    }
    const int answer = AskMsg(QString::fromUtf8(AskAfterRestoreText), 2, 1);
    // Answer 6 passes true to DecideAfterRestore and 7 passes false; any other answer leaves the
    // upload held.
    if (answer == 6 || answer == 7)
        Synchroniser::DecideAfterRestore(answer == 6);
    else
        SyncState::SetStatusText(QString::fromUtf8(UploadHeldText));
}

} // namespace

void RegisterChainWindows()
{
    TForm_Main::Provide(QStringLiteral("MenuItem_NetTest"), [](TForm_Main *main) {
        TForm_NetTest form(main);
        if (form.exec() == TForm_DialogTemplate::ResultOK)
            startUpload();
    });
    TForm_Main::Provide(QStringLiteral("MenuItem_TiJiaoShenQing"), [](TForm_Main *main) {
        TForm_TiJiaoShenQing form(main);
        form.exec();
    });
    TForm_Main::Provide(QStringLiteral("MenuItem_PeiHuoShenQing"), [](TForm_Main *main) {
        TForm_PeiHuoShenQing form(main);
        form.exec();
    });
    TForm_Main::Provide(QStringLiteral("MenuItem_GoodsDownload"), [](TForm_Main *) {
        // Run returns only when its outcome is ready, so the wait cursor covers the whole
        // download. The cursor is restored before any message box appears.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const GoodsDownload::Outcome outcome =
            GoodsDownload::Run(App().StoreNumber, HeadOfficeLink::SessionSpec(), Db::localDatabaseSpec());
        QApplication::restoreOverrideCursor();
        // The error detail goes only to the log. The user sees the outcome's message whether or
        // not there was an error.
        if (!outcome.error.isEmpty())
            qCWarning(lcChain).noquote() << "goods download:" << outcome.error;
        ShowMsg(outcome.message);
    });
    TForm_Main::Provide(QStringLiteral("MenuItem_ReUpload"), [](TForm_Main *) { Synchroniser::RequestReUpload(); });
    TForm_Main::Provide(QStringLiteral("Status_SyncHealth"), [](TForm_Main *main) {
        TForm_SyncHealth form(main);
        form.exec();
    });
    TForm_Main::hooks().suspendUpload = [] { Synchroniser::Suspend(); };
    TForm_Main::hooks().resumeUpload = [] { Synchroniser::Resume(); };
    TForm_Main::hooks().stopUpload = [] { Synchroniser::Stop(); };
    TForm_Main::hooks().startUpload = [](TForm_Main *) {
        if (SystemSettings::ChainEdition() && !App().StoreNumber.trimmed().isEmpty())
            startUpload();
    };
    TForm_Main::hooks().mainShown = [](TForm_Main *main) {
        // A throw from loading the link skips startUpload and shows the error text. The
        // stop-on-destroy connection below is still made.
        try {
            // The counter and the member windows find the chain's members at head office.
            if (SystemSettings::ChainEdition())
                HeadOfficeLink::UseForMembers(HeadOfficeLink::Load());
            if (SystemSettings::ChainEdition() && !App().StoreNumber.trimmed().isEmpty())
                startUpload();
        } catch (const std::exception &error) {
            ShowMsgIcon(QString::fromUtf8(error.what()), 2);
        }
        // The upload ends with the main window.
        QObject::connect(main, &QObject::destroyed, [] { Synchroniser::Stop(); });
    };
}
