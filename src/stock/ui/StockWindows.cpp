/*
 * Binds stock-related menu and navigation actions of the main window, by their object names, to
 * callbacks that open the matching window. The code shows three ways of opening: list windows
 * through OpenListWindow, modal dialogs built on the stack and run with exec, and the label window
 * and quick stock dialogs through their own opener functions.
 */
#include "StockWindows.h"

#include "Unit_DaYinTiaoMa.h"
#include "Unit_EditWuPinCount.h"
#include "Unit_Main.h"
#include "Unit_PanDian.h"
#include "Unit_PanDianQuery.h"
#include "Unit_ShangHuoCheHuoQuery.h"
#include "Unit_ShangPinManager.h"
#include "Unit_TeShuYaoQiuManager.h"

void RegisterStockWindows()
{
    // "条码打印": a new label window each time, not modal.
    TForm_Main::Provide(QStringLiteral("Nav_TiaoMa"), [](TForm_Main *main) { TForm_DaYinTiaoMa::Open(main); });
    TForm_Main::Provide(QStringLiteral("MenuItem_ShangPinManager"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_ShangPinManager>(); });
    TForm_Main::Provide(QStringLiteral("MenuItem_ShangHuoCheHuoQuery"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_ShangHuoCheHuoQuery>(); });
    TForm_Main::Provide(QStringLiteral("MenuItem_TeShuYaoQiu"), [](TForm_Main *main) {
        // The dialog lives on the stack, and exec blocks until it closes, so the dialog is
        // destroyed when the lambda returns.
        TForm_TeShuYaoQiuManager dialog(main);
        dialog.exec();
    });
    TForm_Main::Provide(QStringLiteral("MenuItem_PanDian"), [](TForm_Main *main) {
        TForm_PanDian dialog(main);
        dialog.exec();
    });
    TForm_Main::Provide(QStringLiteral("MenuItem_PanDianQuery"),
                        [](TForm_Main *main) { main->OpenListWindow<TForm_PanDianQuery>(); });
    // Both quick stock actions share one opener and differ only in the StockDirection passed.
    TForm_Main::Provide(QStringLiteral("Nav_QuickStockIn"),
                        [](TForm_Main *main) { OpenQuickStockDialog(StockDirection::StockIn, main); });
    TForm_Main::Provide(QStringLiteral("Nav_QuickStockOut"),
                        [](TForm_Main *main) { OpenQuickStockDialog(StockDirection::Withdrawal, main); });
}
