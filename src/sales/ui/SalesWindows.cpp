#include "SalesWindows.h"

#include "Messages.h"
#include "PictureReceiptPrinter.h"
#include "ReceiptPrinter.h"
#include "Unit_Main.h"

void RegisterSalesWindows()
{
    // Receipts with a picture print through the printer driver.
    static PictureReceiptPrinter picturePrinter;
    SetReceiptPicturePrinter(&picturePrinter);

    // "打开钱箱" (and F5 in the main window).
    TForm_Main::Provide(QStringLiteral("MenuItem_OpenCashDrawer"), [](TForm_Main *) {
        const DeviceResult opened = OpenCashDrawer();
        if (!opened.ok)
            ShowMsg(opened.message);
    });
}
