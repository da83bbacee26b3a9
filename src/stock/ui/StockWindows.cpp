#include "StockWindows.h"

#include "Unit_DaYinTiaoMa.h"
#include "Unit_Main.h"

void RegisterStockWindows()
{
    // "条码打印": a new label window each time, not modal.
    TForm_Main::Provide(QStringLiteral("Nav_TiaoMa"), [](TForm_Main *main) { TForm_DaYinTiaoMa::Open(main); });
}
